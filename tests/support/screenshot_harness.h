#pragma once

// Screenshots a person looks at, for tests and for the *_screenshots programs run by hand: where
// they go, waiting until what is shown has settled, grabbing and saving.
//
//     ScreenshotHarness shots = ScreenshotHarness::forTest();        // a test
//     ScreenshotHarness shots = ScreenshotHarness::forProgram(argc, argv, "plans-screenshots");
//     QVERIFY(shots.save(&page, QStringLiteral("page_plans")));      // "page_plans.png"
//
// save() first settles the widget's window: shown windows exposed, every posted event delivered
// (layouts, paints, queued calls) and every animation with an end finished. The screens of a
// program are chosen with useOffscreenScreens before its QApplication is made.

#include "offscreen_screens.h"
#include "wait_for.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

#include <optional>

namespace taliro::testing {

// Where a test writes its screenshots: TALIRO_SCREENSHOT_DIR when set, else "screenshots" in the
// test's scratch folder; made when missing.
inline QString screenshotDir()
{
    QString dir = qEnvironmentVariable("TALIRO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TALIRO_TEST_TMP", QDir::tempPath())
            + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// True while a network reply owned by `root` (or its children) is still running: a picture or a
// file that is still loading.
inline bool networkBusy(const QObject* root)
{
    for (const QNetworkReply* reply : root->findChildren<QNetworkReply*>())
        if (reply->isRunning())
            return true;
    return false;
}

class ScreenshotHarness
{
public:
    // Pictures go into `folder`, made when missing. An empty folder takes none: saving then
    // writes nothing and succeeds (a test that writes pictures only when asked).
    explicit ScreenshotHarness(QString folder) : m_folder(std::move(folder))
    {
        if (!m_folder.isEmpty())
            QDir().mkpath(m_folder);
    }

    // A test's pictures: TALIRO_SCREENSHOT_DIR when set, else its scratch folder's "screenshots".
    static ScreenshotHarness forTest() { return ScreenshotHarness(screenshotDir()); }

    // Pictures only when `variable` names a folder.
    static ScreenshotHarness whenAsked(const char* variable = "TALIRO_SCREENSHOT_DIR")
    {
        return ScreenshotHarness(qEnvironmentVariable(variable));
    }

    // The test's scratch folder itself (TALIRO_TEST_TMP, else the temporary folder).
    static ScreenshotHarness inScratchFolder()
    {
        return ScreenshotHarness(qEnvironmentVariable("TALIRO_TEST_TMP", QDir::tempPath()));
    }

    // A program run by hand: the folder its command line names first, else `fallback`.
    static ScreenshotHarness forProgram(int argc, char** argv, const QString& fallback)
    {
        return ScreenshotHarness(argc > 1 ? QString::fromLocal8Bit(argv[1]) : fallback);
    }

    bool enabled() const { return !m_folder.isEmpty(); }
    QString folder() const { return m_folder; }

    // The file a picture called `name` goes to; ".png" is added unless the name ends with it.
    QString path(const QString& name) const
    {
        const QString file = name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
            ? name
            : name + QStringLiteral(".png");
        return QDir(m_folder).filePath(file);
    }

    // Waits until `widget`'s window shows what it is going to show (see above). False when that
    // did not happen within `timeoutMs`.
    static bool settle(QWidget* widget, int timeoutMs = 10000)
    {
        QWidget* window = widget->window();
        const QDeadlineTimer deadline(timeoutMs);
        if (window->isVisible()
            && !QTest::qWaitForWindowExposed(window, int(deadline.remainingTime())))
            return false;
        drainPostedEvents();
        const bool quiet = QTest::qWaitFor([window] { return animationsSettled(window); },
                                           int(deadline.remainingTime()));
        drainPostedEvents();
        return quiet;
    }

    // Waits until `condition` holds (what the picture is to show); false, with `what` in the log,
    // when it did not within `timeoutMs`.
    template<typename Condition>
    static bool waitFor(Condition condition, const char* what, int timeoutMs = 10000)
    {
        if (QTest::qWaitFor(condition, timeoutMs))
            return true;
        qWarning("%s: not within %d ms", what, timeoutMs);
        return false;
    }

    // Settles `widget`'s window, then saves what `widget` shows. False (with the reason in the log)
    // when the window did not settle or the file could not be written.
    bool save(QWidget* widget, const QString& name) const
    {
        const bool settled = settle(widget);
        if (!settled)
            qWarning() << "not settled before the screenshot" << name;
        return saveNow(widget, name) && settled;
    }

    // Saves what `widget` shows now, without waiting: a picture of a moment (a reply streaming in,
    // a fade at its height) whose condition the caller has waited for, or one taken in the middle
    // of a test that must not run the event loop.
    bool saveNow(QWidget* widget, const QString& name) const
    {
        return savePicture(widget->grab(), name);
    }

    bool savePicture(const QPixmap& picture, const QString& name) const
    {
        if (!enabled())
            return true;
        const QString file = path(name);
        if (!picture.save(file)) {
            qWarning() << "cannot write" << file;
            return false;
        }
        return true;
    }

    // `window` with `popup` (a menu or a dialog, windows of their own) painted over it at `at`,
    // else where it is shown, else centred when the offscreen platform put it elsewhere.
    bool saveWith(QWidget* window, QWidget* popup, const QString& name,
                  std::optional<QPoint> at = {}) const
    {
        const bool settled = settle(window) && settle(popup);
        if (!settled)
            qWarning() << "not settled before the screenshot" << name;
        QPixmap shot = window->grab();
        QPoint where = at.value_or(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))));
        if (!at
            && !QRect(QPoint(0, 0), shot.size() / shot.devicePixelRatio())
                    .contains(QRect(where, popup->size())))
            where = QPoint((window->width() - popup->width()) / 2,
                           (window->height() - popup->height()) / 2);
        QPainter painter(&shot);
        painter.drawPixmap(where, popup->grab());
        painter.end();
        return savePicture(shot, name) && settled;
    }

    // What `screen` shows: `window` and, when given, `dialog` (outlined) where they are placed,
    // the rest of the screen black.
    bool saveAsScreen(QScreen* screen, QWidget* window, QWidget* dialog, const QString& name) const
    {
        const bool settled = settle(window) && (!dialog || settle(dialog));
        if (!settled)
            qWarning() << "not settled before the screenshot" << name;
        const QRect area = screen->geometry();
        QPixmap whole(area.size());
        whole.fill(Qt::black);
        QPainter painter(&whole);
        painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
        if (dialog) {
            const QRect frame = dialog->frameGeometry().translated(-area.topLeft());
            painter.setPen(QColor(0x52, 0xDD, 0xFF));
            painter.drawRect(frame.adjusted(0, 0, -1, -1));
            painter.drawPixmap(dialog->geometry().topLeft() - area.topLeft(), dialog->grab());
        }
        painter.end();
        return savePicture(whole, name) && settled;
    }

    // The whole screen as the display server shows it, once `window` has settled (under a real X
    // server; the offscreen platform has no screen contents).
    bool saveWholeScreen(QWidget* window, const QString& name) const
    {
        const bool settled = settle(window);
        if (!settled)
            qWarning() << "not settled before the screenshot" << name;
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        return savePicture(screen->grabWindow(0), name) && settled;
    }

private:
    QString m_folder;
};

}  // namespace taliro::testing
