#pragma once

// Screens of chosen sizes for a test process on Qt's offscreen platform, for what depends on the
// screen (a dialog that must fit a laptop screen). Call before the QApplication is made:
//
//     taliro::testing::useOffscreenScreens({QSize(1280, 800), QSize(1366, 768)});
//     QApplication app(argc, argv);
//
// The screens lie side by side from (0, 0), the first is the primary one; each is named
// "<width>x<height>". The platform reads them from a configuration file written into the test's
// folder (TALIRO_TEST_TMP, else the temporary folder).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace taliro::testing {

inline void useOffscreenScreens(const QList<QSize>& sizes)
{
    QStringList screens;
    int x = 0;
    for (const QSize& size : sizes) {
        screens
            << QStringLiteral(
                   R"({"name": "%1x%2", "x": %3, "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "dpr": 1})")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(x);
        x += size.width();
    }
    const QString folder = qEnvironmentVariable("TALIRO_TEST_TMP", QDir::tempPath());
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("offscreen-screens.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
        return;
    }
    file.write(
        (QStringLiteral(R"({"screens": [)") + screens.join(u',') + QStringLiteral("]}")).toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

// For a test that measures the screen it runs on: on the offscreen platform (the default), one
// screen of the size TALIRO_TEST_SCREEN names ("1366x768"), else of `fallback`; on another platform
// (xcb under Xvfb) the screen it is given. Call before the QApplication is made.
inline void useTheTestScreen(const QSize& fallback = QSize(1920, 1080))
{
    if (!qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))
             .startsWith(QLatin1String("offscreen")))
        return;
    const QStringList size = qEnvironmentVariable("TALIRO_TEST_SCREEN").split(u'x');
    const QSize named = size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize();
    useOffscreenScreens({named.isValid() && !named.isEmpty() ? named : fallback});
}

}  // namespace taliro::testing
