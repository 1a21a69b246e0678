// The client started without a display (no DISPLAY, no WAYLAND_DISPLAY, Qt's platform left to
// its default or set to xcb): it says so in one line and exits with status 1, where Qt alone
// aborts with a core and a hint to reinstall the application.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ClientWithoutDisplayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saysWhyInOneLineAndExits_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("platform left to Qt") << QString();
        QTest::newRow("xcb") << QStringLiteral("xcb");
    }

    void saysWhyInOneLineAndExits()
    {
        QFETCH(QString, platform);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // A profile of its own, should it get as far as touching one.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("appdata")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           home.filePath(QStringLiteral("cache")));

        QProcess client;
        client.setProcessEnvironment(environment);
        client.setWorkingDirectory(home.path());
        client.start(QStringLiteral(TALIRO_CLIENT_EXECUTABLE), QStringList());
        QVERIFY2(client.waitForStarted(), qPrintable(client.errorString()));
        QVERIFY(client.waitForFinished(120000));

        const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
        // Ended by itself, not by a signal (an abort is a crash exit).
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 1);
        QCOMPARE(errors,
                 QStringLiteral("taliro: cannot open its window: no display (DISPLAY and "
                                "WAYLAND_DISPLAY are unset); run it in a desktop session or on "
                                "a virtual screen (xvfb-run)\n"));
        QCOMPARE(client.readAllStandardOutput(), QByteArray());
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("core"))));
    }
};

QTEST_GUILESS_MAIN(ClientWithoutDisplayTest)
#include "client_without_display_test.moc"
