// Pictures of what a person sees in the real client on the screen it runs on: signed in through
// the sign-in screen against the platform simulator with the demo workspace, every page of the
// rail (or the bottom bar) and the main dialogs opened through their pages. Each picture is the
// whole screen (the window manager's frames included). Run by hand on a screen of the size to
// look at, e.g.
//   QT_QPA_PLATFORM=xcb tools/with-own-xvfb --wm -screen 0 1024x768x24 -- client_screenshots
//   <folder>

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/ai/ai_assistant_controller.h"
#include "demo_simulator.h"
#include "features/ai/ai_workspace_page.h"
#include "screenshot_harness.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "signed_in_client.h"
#include "temporary_profile.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace taliro;

namespace {

struct DialogPath
{
    const char* name;
    const char* moduleId;
    // Object names clicked in turn; "row:NAME" chooses the first row of the list NAME.
    QStringList clicks;
};

const DialogPath kDialogs[] = {
    {"announcement-create", "announcements", {"announcement-create-button"}},
    {"training-create", "subject_planning.training", {"training-create-button"}},
    {"resource-categories", "subject_planning.resources", {"resource-category-button"}},
    {"payment-batch", "subject_planning.delivery", {"payment-batch-button"}},
    {"assignment",
     "subject_planning.classroom",
     {"classroom-tab-1", "row:classroom-plan-list", "classroom-publish"}},
    {"position-create", "organization", {"architecture-create-position"}},
    {"member-management", "organization", {"architecture-member-management"}},
    {"identity-labels", "organization", {"architecture-identity-labels"}},
    {"version-history", "organization", {"architecture-version-history"}},
    {"ai-rename", "ai_workspace", {"ai-rename-button"}},
    {"ai-management", "ai_workspace", {"ai-management-button"}},
    {"chat-invite", "messages", {"chat-members-invite-button"}},
    {"task", "tasks", {"row:workspace-list"}},
};

// The whole screen, as the display shows it.
bool saveScreen(const testing::ScreenshotHarness& shots, QWidget* settleFirst, const QString& name)
{
    testing::ScreenshotHarness::settle(settleFirst);
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool saved = shots.savePicture(screen->grabWindow(0), name);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(shots.path(name)));
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    testing::useTemporaryProfile(home.path());
    QApplication application(argc, argv);
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(application);
    const testing::ScreenshotHarness shots
        = testing::ScreenshotHarness::forProgram(argc, argv, QStringLiteral("client-screenshots"));

    auto simulator = testing::startDemoSimulator(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    auto app = testing::signInThroughTheScreen(simulator->baseUrl());
    if (!app) {
        std::fprintf(stderr, "client_screenshots: the client did not sign in\n");
        return 1;
    }
    app->activateWindow();
    (void)QTest::qWaitForWindowActive(app.get());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QString size = QStringLiteral("%1x%2-").arg(screen.width()).arg(screen.height());
    int failures = 0;

    for (const QString& id : app->view()->shell()->visibleModuleIds()) {
        QWidget* page = testing::showPage(*app, id);
        if (!page) {
            std::printf("FAILED page %s\n", qPrintable(id));
            ++failures;
            continue;
        }
        // NuviAI shows its conversation once it has loaded it.
        if (auto* assistant = qobject_cast<ai::AiWorkspacePage*>(page)) {
            const AiAssistantController* controller = assistant->controller();
            (void)QTest::qWaitFor(
                [controller] {
                    return !controller->loading()
                        && (controller->conversations().empty()
                            || (controller->selected()
                                && !controller->selected()->messages.empty()));
                },
                20000);
        }
        testing::drainPostedEvents();
        if (!saveScreen(shots, app.get(), size + QStringLiteral("page-") + id))
            ++failures;
    }
    for (const DialogPath& path : kDialogs) {
        QWidget* page = testing::showPage(*app, QString::fromLatin1(path.moduleId));
        bool opened = page != nullptr;
        for (const QString& what : path.clicks)
            opened = opened && testing::clickOn(page, what);
        opened = opened && QTest::qWaitFor([] { return testing::openDialog() != nullptr; });
        if (!opened) {
            std::printf("FAILED dialog %s\n", path.name);
            ++failures;
            continue;
        }
        QDialog* dialog = testing::openDialog();
        (void)QTest::qWaitForWindowExposed(dialog);
        if (!saveScreen(shots, dialog, size + QStringLiteral("dialog-") + QLatin1String(path.name)))
            ++failures;
        dialog->reject();
        (void)QTest::qWaitFor([] { return testing::openDialog() == nullptr; });
        app->activateWindow();
        (void)QTest::qWaitForWindowActive(app.get());
    }
    return failures == 0 ? 0 : 1;
}
