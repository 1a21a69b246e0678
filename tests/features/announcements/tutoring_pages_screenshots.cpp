// Renders the finance and teacher reports, the training page and the announcements page (with
// the celebration overlay) and their dialogs from the demo workspace, served by the platform
// simulator in-process:
//   QT_QPA_PLATFORM=offscreen tutoring_pages_screenshots <folder>

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "features/announcements/announcement_list.h"
#include "features/announcements/announcements_workspace_page.h"
#include "features/subject_planning/subject_planning_reports_page.h"
#include "features/training/training_workspace_page.h"
#include "demo_loader.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QDialog>

using namespace taliro;

// Serves the demo workspace in-process, signs in once with the first demo account and shares the
// resulting read-only document among the pages, so that the pictures come from the same data. Each
// page lives in its own scope: it is sized and shown, given its inputs, then saved under a fixed
// name. Dialogs are caught through the page's dialogOpened signal, which must be connected before
// the call that opens one; each is saved and then rejected. The announcements page goes last and
// ends with a publish, whose overlay is saved once it is opaque.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots = testing::ScreenshotHarness::forProgram(
        argc, argv, QStringLiteral("tutoring-screenshots"));

    const testing::DemoServer demo = testing::serveDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    ApiClient api(demo.simulator->baseUrl());
    // front() needs at least one demo account. The shared pointer to const lets several pages hold
    // one document without copying it or changing it for the next page.
    const auto document = std::make_shared<const SectionedDocument>(
        testing::signInToDemo(api, demo.accounts.front()));
    const PageOperations ops = api.pageOperations();
    testing::RecordingToasts toasts{testing::RecordingToasts::Echo::Yes};

    for (const auto view :
         {SubjectPlanningReportsView::finance, SubjectPlanningReportsView::reports}) {
        // The view is given twice, to the constructor and with the inputs; both must name the same
        // report, as must the file name chosen below.
        subject_planning::SubjectPlanningReportsPage page(view);
        page.resize(1180, 760);
        page.show();
        page.setInputs({document, view});
        shots.save(&page,
                   view == SubjectPlanningReportsView::finance
                       ? QStringLiteral("page_subject_planning_finance")
                       : QStringLiteral("page_subject_planning_reports"));
    }

    {
        training::TrainingWorkspacePage page(&toasts);
        page.resize(1180, 760);
        page.show();
        page.setInputs({document, ops.post, ops.put, {}});
        shots.save(&page, QStringLiteral("page_subject_planning_training"));
        // Stays null until the signal arrives. The check follows the call directly, so the page
        // has to emit dialogOpened before openCreate() returns; otherwise the picture is skipped
        // without an error.
        QDialog* dialog = nullptr;
        QObject::connect(&page, &training::TrainingWorkspacePage::dialogOpened,
                         [&dialog](QDialog* d) { dialog = d; });
        page.openCreate();
        if (dialog) {
            shots.save(dialog, QStringLiteral("dialog_training_create"));
            dialog->reject();
        }
        page.openEdit(0);
        if (dialog) {
            shots.save(dialog, QStringLiteral("dialog_training_edit"));
            dialog->reject();
        }
    }

    {
        announcements::AnnouncementsWorkspacePage page(&toasts);
        page.resize(1180, 820);
        page.show();
        page.setInputs({document, ops.post, ops.put, ops.del, {}});
        shots.save(&page, QStringLiteral("page_announcements"));
        QDialog* dialog = nullptr;
        QObject::connect(&page, &announcements::AnnouncementsWorkspacePage::dialogOpened,
                         [&dialog](QDialog* d) { dialog = d; });
        // A row without a card gives an empty id instead of dereferencing null, so a shorter demo
        // list does not crash the lookup.
        const auto idAt = [&page](int row) {
            const announcements::ManagementCard* card = page.model()->cardAt(row);
            return card ? card->id : QString();
        };
        page.openEditor(idAt(0));
        if (dialog) {
            shots.save(dialog, QStringLiteral("dialog_announcement_edit"));
            dialog->reject();
        }
        // Cleared so that a remove which opens no dialog is skipped, not saved as the editor's
        // dialog under the delete name.
        dialog = nullptr;
        page.runAction(idAt(0), announcements::AnnouncementAction::remove);
        if (dialog) {
            shots.save(dialog, QStringLiteral("dialog_announcement_delete"));
            dialog->reject();
        }
        // A publish plays the overlay.
        page.runAction(idAt(3), announcements::AnnouncementAction::publish);
        // The picture is taken after the opacity has reached 1.0, since an earlier one would catch
        // the overlay half faded. The wait is bounded at 3000 ms.
        testing::ScreenshotHarness::waitFor([&page] { return page.overlayOpacity() >= 1.0; },
                                            "the overlay's fade", 3000);
        shots.saveNow(&page, QStringLiteral("page_announcements_overlay"));
    }
    return 0;
}
