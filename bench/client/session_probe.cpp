// A fresh process of the client's own start-up (runTaliroClient, all that main.cpp does) signed
// in as a person does it, for the figures a warmed process hides. With no stored session the
// sign-in screen shows; once it is ready the probe types the demo account and password into it
// (key clicks) and presses the button, then prints
//   "signed-in <first paint> <shown> <cpu>"
// in ms from the press: the first paint of the shell (of any widget in it), the end of that paint
// pass (the flush of the window follows the paint), and the UI thread's CPU until that end. Once
// the chat has loaded what it loads after signing in and every page has had its feed, it selects
// the assistant ("ai_workspace") through the shell controller, as its rail button does, and
// prints
//   "ai-first-show <cpu> <wall>"
// the UI thread's CPU and the wall time from the selection to the end of the first paint pass
// that shows its conversation sidebar ("ai-sidebar"; the page shows it once its service has
// answered: the wall time holds that wait, the CPU does not), then quits. On a time-out it prints
// the step it did not get past, with the root's error, and quits with status 1.
//
// Run by client_bench growth in a scratch profile whose working folder names the simulator.

#include "client_session.h"
#include "first_paint_filter.h"
#include "ui_thread_cpu.h"

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/taliro_native_app.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace taliro;
using namespace taliro::bench;

namespace {

class Probe : public QObject
{
public:
    explicit Probe(QApplication& app) : m_app(app)
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] { step(); });
        m_poll.start();
        m_clock.start();
    }

private:
    enum class Stage { signInScreen, signingIn, settling, assistant, done };

    TaliroNativeApp* window() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* app = qobject_cast<TaliroNativeApp*>(widget))
                return app;
        }
        return nullptr;
    }

    void fail(const char* what)
    {
        TaliroNativeApp* app = window();
        const QString error
            = app && app->root()->error() ? *app->root()->error() : QStringLiteral("no error");
        std::printf("timed-out %s (%s)\n", what, qPrintable(error));
        std::fflush(stdout);
        m_stage = Stage::done;
        QCoreApplication::exit(1);
    }

    void step()
    {
        TaliroNativeApp* app = window();
        if (!app || m_stage == Stage::done)
            return;
        AppRoot* root = app->root();
        AppRootView* view = app->view();
        switch (m_stage) {
        case Stage::signInScreen: {
            if (m_clock.elapsed() > 60000)
                return fail("sign-in-screen");
            QWidget* login = view->loginScreen();
            if (!login || root->restoring() || !login->isVisible())
                return;
            auto* account = login->findChild<QLineEdit*>(QStringLiteral("login-account-field"));
            auto* password = login->findChild<QLineEdit*>(QStringLiteral("login-password-field"));
            auto* submit
                = login->findChild<QAbstractButton*>(QStringLiteral("login-submit-button"));
            if (!account || !password || !submit || !submit->isEnabled())
                return;
            account->clear();
            QTest::keyClicks(account, benchAccount());
            QTest::keyClicks(password, benchPassword());
            // The shell is painted before the widgets in it, in the same pass.
            m_shellPaint
                = std::make_unique<FirstPaintFilter>(QStringLiteral("workspace-shell"), [this] {
                      std::printf("signed-in %.3f %.3f %.3f\n",
                                  m_shellPaint->paintedAtMs() - m_pressedAt,
                                  monotonicMs() - m_pressedAt, threadCpuMs() - m_pressedCpu);
                      std::fflush(stdout);
                      m_stage = Stage::settling;
                      m_clock.restart();
                  });
            m_app.installEventFilter(m_shellPaint.get());
            m_stage = Stage::signingIn;
            m_clock.restart();
            m_pressedCpu = threadCpuMs();
            m_pressedAt = monotonicMs();
            QTest::mouseClick(submit, Qt::LeftButton);
            return;
        }
        case Stage::signingIn:
            if (m_clock.elapsed() > 180000 || (root->error() && !root->busy() && !root->signedIn()))
                return fail("shell");
            return;
        case Stage::settling: {
            if (m_clock.elapsed() > 60000)
                return fail("idle-after-sign-in");
            // What the chat loads after signing in, and the feeds the page switch defers.
            ChatController* chat = view->shell() ? chatOf(view) : nullptr;
            const bool quiet = chat && !root->busy() && clientQuiet(view, chat);
            if (!quiet) {
                m_quietSince.invalidate();
                return;
            }
            if (!m_quietSince.isValid())
                m_quietSince.start();
            if (m_quietSince.elapsed() < 1000)
                return;
            if (!view->shell()->visibleModuleIds().contains(QStringLiteral("ai_workspace"))) {
                std::printf("ai-first-show absent\n");
                m_stage = Stage::done;
                QCoreApplication::quit();
                return;
            }
            // The sidebar is painted only while it is shown.
            m_sidebarPaint
                = std::make_unique<FirstPaintFilter>(QStringLiteral("ai-sidebar"), [this] {
                      std::printf("ai-first-show %.3f %.3f\n", threadCpuMs() - m_selectedCpu,
                                  monotonicMs() - m_selectedAt);
                      std::fflush(stdout);
                      m_stage = Stage::done;
                      QCoreApplication::quit();
                  });
            m_app.installEventFilter(m_sidebarPaint.get());
            m_stage = Stage::assistant;
            m_clock.restart();
            // The poll is left out of the figure: it stops while the page is shown.
            m_poll.stop();
            m_selectedCpu = threadCpuMs();
            m_selectedAt = monotonicMs();
            root->shellController()->select(QStringLiteral("ai_workspace"));
            QTimer::singleShot(30000, this, [this] {
                if (m_stage == Stage::assistant)
                    fail("ai-sidebar");
            });
            return;
        }
        case Stage::assistant:
        case Stage::done:
            return;
        }
    }

    QApplication& m_app;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QElapsedTimer m_quietSince;
    Stage m_stage = Stage::signInScreen;
    std::unique_ptr<FirstPaintFilter> m_shellPaint;
    std::unique_ptr<FirstPaintFilter> m_sidebarPaint;
    double m_pressedAt = 0;
    double m_pressedCpu = 0;
    double m_selectedAt = 0;
    double m_selectedCpu = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    std::unique_ptr<Probe> probe;
    const int status = runTaliroClient(argc, argv, [&](StartupStep step, QApplication& app) {
        if (step == StartupStep::windowShown)
            probe = std::make_unique<Probe>(app);
    });
    probe.reset();
    return status;
}
