// Renders the classroom's three tabs and its four dialogs from the demo workspace served by the
// platform simulator in-process, as the admin and as a student:
//   QT_QPA_PLATFORM=offscreen classroom_screenshots <folder>

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "features/meetings/meeting_page.h"
#include "features/subject_planning/assignment_dialog.h"
#include "features/subject_planning/attachment_chips.h"
#include "features/subject_planning/classroom_lists.h"
#include "features/subject_planning/subject_planning_classroom_page.h"
#include "features/subject_planning/submission_dialog.h"
#include "demo_loader.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace taliro;
using namespace taliro::subject_planning;

// Signs in to an in-process simulator as two demo accounts in turn and saves pictures of the
// classroom page as each of them sees it. For each account one page is filled from the signed-in
// document and then moved from tab to tab through its controller. The admin's pass goes on to the
// dialogs: some are opened by the page and reach this code through its dialogOpened signal, and
// the submission dialog is built here directly.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots = testing::ScreenshotHarness::forProgram(
        argc, argv, QStringLiteral("classroom-screenshots"));

    const testing::DemoServer demo = testing::serveDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    testing::RecordingToasts toasts{testing::RecordingToasts::Echo::Yes};

    for (const auto& account : demo.accounts) {
        if (account.account != QLatin1String("admin")
            && account.account != QLatin1String("zhangzihan"))
            continue;
        ApiClient api(demo.simulator->baseUrl());
        const auto document
            = std::make_shared<const SectionedDocument>(testing::signInToDemo(api, account));
        // The callbacks below copy this pointer. It stays valid because api is declared before
        // page, so the page is destroyed first at the end of each pass.
        ApiClient* client = &api;
        auto* console = new meetings::MeetingPage;
        console->setInputs({api.pageOperations(), document, {}});
        SubjectPlanningClassroomPage page(&toasts);
        page.setMeetingConsole(console);
        page.setInputs(SubjectPlanningClassroomInputs{
            {document, [client](QString path, JsonObject body) { return client->post(path, body); },
             [client](QString path, JsonObject body) { return client->put(path, body); }}});
        page.resize(1280, 820);
        page.show();
        // Doubles as the flag for the admin's pass. The assignments picture keeps its plain name
        // for the admin and ends in "_assignments_student" for the other account, so neither pass
        // overwrites the other.
        const QString suffix
            = account.account == QLatin1String("admin") ? QString() : QStringLiteral("_student");
        if (suffix.isEmpty())
            shots.save(&page, QStringLiteral("page_subject_planning_classroom_meeting"));
        page.controller()->setTab(1);
        shots.save(&page, QStringLiteral("page_subject_planning_classroom_assignments") + suffix);
        page.controller()->setTab(2);
        shots.save(&page, QStringLiteral("page_subject_planning_classroom_feedback") + suffix);
        if (!suffix.isEmpty())
            continue;

        // The lambda writes here by reference. A connection without a context object runs inside
        // the emit, so the pointer is already set when openPublish() or openCardAction() returns.
        QDialog* opened = nullptr;
        QObject::connect(&page, &SubjectPlanningClassroomPage::dialogOpened,
                         [&](QDialog* dialog) { opened = dialog; });
        page.controller()->setTab(1);
        page.openPublish();
        // The cast yields null both for no dialog and for a dialog of another type, and the
        // picture is then skipped.
        if (auto* dialog = qobject_cast<AssignmentDialog*>(opened)) {
            dialog->titleEdit()->setText(QStringLiteral("函数单调性练习"));
            dialog->attachments()->append({PickedAttachment{"讲义.pdf", "/tmp/讲义.pdf", 10},
                                           PickedAttachment{"例题.png", "/tmp/例题.png", 10}});
            dialog->submit();  // no due date yet: the error line
            shots.save(dialog, QStringLiteral("dialog_classroom_publish"));
            dialog->reject();
        }
        // Needs at least one assignment card in the demo data, since the first one is taken
        // without a check on the list's size.
        page.openCardAction(1, page.assignmentList()->cardModel()->cards()[0].id,
                            CardAction::review);
        if (opened) {
            shots.save(opened, QStringLiteral("dialog_classroom_review"));
            opened->reject();
        }
        // Built without the page's help, so dialogOpened is not involved. WA_DeleteOnClose lets
        // reject() schedule its deletion, and the page as parent covers the time until then.
        auto* submission = new SubmissionDialog(nullptr, &page);
        submission->setAttribute(Qt::WA_DeleteOnClose);
        submission->show();
        submission->attachments()->append({PickedAttachment{"作业照片.jpg", "/tmp/a.jpg", 10}});
        shots.save(submission, QStringLiteral("dialog_classroom_submit"));
        submission->reject();
        page.controller()->setTab(2);
        page.openCardAction(2, page.lessonList()->cardModel()->cards()[0].id,
                            CardAction::editFeedback);
        if (opened) {
            shots.save(opened, QStringLiteral("dialog_classroom_feedback"));
            opened->reject();
        }
    }
    return 0;
}
