// Renders the student plans page from the demo workspace served by the platform simulator
// in-process: the page with the first plan, the editor scrolled to the scores and to the target
// rows, a trial plan, the search, and a failed save:
//   QT_QPA_PLATFORM=offscreen plans_screenshots <folder>

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/plans/plans_controller.h"
#include "features/plans/plan_editor.h"
#include "features/plans/plans_page.h"
#include "features/plans/student_score_editor.h"
#include "features/plans/target_row_editor.h"
#include "demo_loader.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace taliro;
using namespace taliro::plans;

namespace {

// Positions the scroll bar so that the target's top edge sits 12 pixels below the top of the view.
// The position is mapped into the scrolled content widget, so the result does not depend on where
// the area is scrolled now: a heading at y 300 gives 288. Qt clamps the value, so a target near
// the end stops at the bar's maximum.
void scrollTo(PlanEditor* editor, QWidget* target)
{
    QScrollArea* area = editor->scrollArea();
    area->verticalScrollBar()->setValue(target->mapTo(area->widget(), QPoint(0, 0)).y() - 12);
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before any widget, and the locale and the client's setup
    // come before the page so that it is built with them.
    QApplication app(argc, argv);
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots
        = testing::ScreenshotHarness::forProgram(argc, argv, QStringLiteral("plans-screenshots"));

    // Declared before the client that talks to it, so the simulator is still there when the client
    // is destroyed.
    const testing::DemoServer demo = testing::serveDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    testing::RecordingToasts toasts{testing::RecordingToasts::Echo::Yes};
    ApiClient api(demo.simulator->baseUrl());
    JsonObject bootstrap = testing::signInToDemo(api, demo.accounts.front());

    PlansPage page(&toasts);
    // Hands the page a document together with the operations that write to the simulator. The
    // function is held in a named variable because its own callback calls it again: sections that
    // come back from a save are merged over the document of that round and fed to the page as a
    // new one.
    std::function<void(WorkspaceDocument)> feed = [&](WorkspaceDocument document) {
        const PageOperations ops = api.pageOperations();
        page.setInputs(PlansInputs{{document, ops.post,
                                    [&feed, document](SectionedDocument next) {
                                        feed(std::make_shared<const SectionedDocument>(
                                            document->withSectionsOf(next)));
                                    }},
                                   ops.put});
    };
    // Fed before the page is shown, so the first picture already has the plans.
    feed(std::make_shared<const SectionedDocument>(std::move(bootstrap)));
    page.resize(1280, 860);
    page.show();
    shots.save(&page, QStringLiteral("page_subject_planning_students"));
    PlanEditor* editor = page.editor();
    // Filled scores and a long target: the columns keep their names, the target wraps.
    const QStringList scores[]
        = {{QStringLiteral("95-105"), QStringLiteral("108"), QStringLiteral("120")},
           {QStringLiteral("80-90"), QStringLiteral("96"), QStringLiteral("130")},
           {QStringLiteral("100"), QStringLiteral("112"), QStringLiteral("125")},
           {QStringLiteral("55-60"), QStringLiteral("62"), QStringLiteral("80")}};
    // The loop is bounded by the four rows of the table as well as by the editors found, so a plan
    // with fewer students fills only what it has. Row 2, column 1, for example, receives "112".
    const auto rows = editor->findChildren<StudentScoreEditor*>();
    for (int i = 0; i < 4 && i < rows.size(); ++i)
        for (int column = 0; column < 3; ++column)
            rows[i]->field(column)->setText(scores[i][column]);
    if (!editor->targetRowEditors().empty()) {
        if (auto* target
            = qobject_cast<QPlainTextEdit*>(editor->targetRowEditors().front()->field(1)))
            target->setPlainText(QStringLiteral("完成入学测评，确定各科提分目标与每周学习计划，并在"
                                                "两周内交付首轮专题训练和错题归档"));
    }
    scrollTo(editor, editor->scoresHeading());
    shots.save(&page, QStringLiteral("page_subject_planning_students_scores"));
    scrollTo(editor, editor->targetsHeading());
    shots.save(&page, QStringLiteral("page_subject_planning_students_targets"));

    // The earlier pictures left the editor scrolled down. The click only starts the save, so the
    // picture waits until the editor's controller is no longer saving.
    editor->scrollArea()->verticalScrollBar()->setValue(0);
    editor->saveButton()->click();
    testing::ScreenshotHarness::waitFor([editor] { return !editor->controller()->isSaving(); },
                                        "the save");
    shots.save(&page, QStringLiteral("page_subject_planning_students_saved"));

    // Creating a plan is tracked by the page's controller, not by the editor's, hence the
    // different condition.
    page.createButton()->click();
    testing::ScreenshotHarness::waitFor([&page] { return !page.controller()->isBusy(); },
                                        "the new trial plan");
    shots.save(&page, QStringLiteral("page_subject_planning_students_trial"));

    // The plan is selected by id after the search text is set, so the picture has both the search
    // and a known plan in the editor.
    page.searchField()->setText(QStringLiteral("高二"));
    page.controller()->select(QStringLiteral("plan-3002"));
    shots.save(&page, QStringLiteral("page_subject_planning_students_search"));

    // The search and the selection carry over; only the size differs from the previous picture.
    page.resize(900, 760);
    shots.save(&page, QStringLiteral("page_subject_planning_students_narrow"));
    return 0;
}
