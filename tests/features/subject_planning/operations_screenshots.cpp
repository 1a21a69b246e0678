// Renders the resource library, the supervision alerts, their dialogs and the plan archive card
// (in a stand-in for the plan editor) from the demo workspace served by the platform simulator:
//   QT_QPA_PLATFORM=offscreen operations_screenshots <folder>

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/json/lenient.h"
#include "features/plans/plan_archive_card.h"
#include "features/subject_planning/operations_dialogs.h"
#include "features/subject_planning/resource_list_view.h"
#include "features/subject_planning/subject_planning_operations_page.h"
#include "demo_loader.h"
#include "ui/interface_locale.h"
#include "ui/layout/section_title.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFrame>
#include <QTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace taliro;
using namespace taliro::subject_planning;

namespace {

// Answers a pick with the list a caller put in `files`, so no file dialog opens and the card shows
// the same files on each run. The options are ignored.
class FixedPicker : public AttachmentPicker
{
public:
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions) override
    {
        const QList<PickedAttachment> chosen = files;  // co_return of a member moves from it
        co_return chosen;
    }
    QList<PickedAttachment> files;
};

}  // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before the locale, the client set-up and the widgets
    // below.
    QApplication app(argc, argv);
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots = testing::ScreenshotHarness::forProgram(
        argc, argv, QStringLiteral("operations-screenshots"));

    // `demo` stays in scope until main returns, because the client takes its base address from
    // this simulator.
    const testing::DemoServer demo = testing::serveDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    testing::RecordingToasts toasts{testing::RecordingToasts::Echo::Yes};
    ApiClient api(demo.simulator->baseUrl());
    // One sign-in serves the whole program. Both pages and the archive card read this const
    // document, and nothing here fetches it again.
    const auto document = std::make_shared<const SectionedDocument>(
        testing::signInToDemo(api, demo.account(QLatin1String("admin"))));

    // Each view gets its own page and a wide and a narrow picture. Supervision leaves the loop
    // body early, so the dialogs below are taken from the resources page.
    for (const auto view :
         {SubjectPlanningOperationsView::resources, SubjectPlanningOperationsView::supervision}) {
        SubjectPlanningOperationsPage page(view, &toasts);
        page.setInputs(SubjectPlanningOperationsInputs{{document}, view});
        page.resize(1180, 820);
        page.show();
        const bool resources = view == SubjectPlanningOperationsView::resources;
        shots.save(&page,
                   resources ? QStringLiteral("page_subject_planning_resources")
                             : QStringLiteral("page_subject_planning_supervision"));
        if (!resources) {
            page.resize(620, 820);
            shots.save(&page, QStringLiteral("page_subject_planning_supervision_narrow"));
            continue;
        }
        // Focus and the row with index 1 are set before the narrow picture, so the list is drawn
        // with a current row.
        page.resourceList()->setFocus();
        page.resourceList()->setCurrentIndex(page.resourceList()->model()->index(1, 0));
        page.resize(700, 820);
        shots.save(&page, QStringLiteral("page_subject_planning_resources_narrow"));

        QDialog* opened = nullptr;
        // The lambda has no context object, so it runs directly inside the signal's emission.
        // `opened` therefore already points at the dialog when a call that emits the signal
        // returns.
        QObject::connect(&page, &SubjectPlanningOperationsPage::dialogOpened,
                         [&](QDialog* dialog) { opened = dialog; });
        page.openEdit(0);
        if (opened) {
            shots.save(opened, QStringLiteral("dialog_resource_edit"));
            // Rejecting closes the dialog without confirming it, so the demo data stays as it was
            // for the next picture.
            opened->reject();
        }
        page.openCategories();
        if (opened) {
            shots.save(opened, QStringLiteral("dialog_resource_categories"));
            opened->reject();
        }
        page.openRenameCategory(QStringLiteral("课件"));
        if (opened) {
            shots.save(opened, QStringLiteral("dialog_resource_category_name"));
            opened->reject();
        }
        page.confirmDelete(0);
        if (opened) {
            shots.save(opened, QStringLiteral("dialog_resource_delete"));
            opened->reject();
        }
        // This dialog is built directly rather than through the page. The three entries are only
        // names, paths and sizes; nothing here creates files at those paths.
        ResourceBatchDialog batch(page.controller()->subjects(),
                                  {PickedAttachment{"a.pdf", "/tmp/a.pdf", 10},
                                   PickedAttachment{"b.docx", "/tmp/b.docx", 10},
                                   PickedAttachment{"c.png", "/tmp/c.png", 10}},
                                  page.controller()->categories());
        batch.show();
        shots.save(&batch, QStringLiteral("dialog_resource_batch"));
    }

    // The archive card in a stand-in for the plan editor: its first card with the chips under
    // its note, then the archive card.
    JsonObject plan;
    // The loop does not stop at a match, so the last entry with this id would win. Without a match
    // `plan` stays empty, and the card would be given an empty plan and subject id.
    for (const JsonObject& entry : listOfMaps(field(*document, "plans")))
        if (textValue(field(entry, "id")) == QLatin1String("plan-3001"))
            plan = entry;
    // The picker is shared with the card. Its list is filled here, before the choose button is
    // clicked further down.
    auto picker = std::make_shared<FixedPicker>();
    const QString temp = QDir::temp().filePath(QStringLiteral("taliro-archive-shots"));
    QDir().mkpath(temp);
    for (const QString& name :
         {QStringLiteral("数学周测（第 14 周）.jpg"), QStringLiteral("错题整理.docx")}) {
        // WriteOnly truncates, so a file left by an earlier run ends at 150000 bytes again. `out`
        // is closed at the end of each pass, which puts the bytes on disk before the card is used.
        QFile out(QDir(temp).filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(150000, 'x'));
        picker->files.append(PickedAttachment{name, out.fileName(), 150000});
    }
    QWidget editor;
    // The stylesheet below selects by this object name. A rule without the name would also reach
    // the child widgets and paint their backgrounds.
    editor.setObjectName(QStringLiteral("editor-stand-in"));
    editor.setStyleSheet(QStringLiteral("QWidget#editor-stand-in { background: %1; }")
                             .arg(QLatin1String(ui::theme::kPageBackground)));
    auto* column = new QVBoxLayout(&editor);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    auto* first = new QFrame(&editor);
    first->setObjectName(QStringLiteral("editor-first-card"));
    first->setStyleSheet(
        QStringLiteral("QFrame#editor-first-card { background: white; border: 1px solid %1; "
                       "border-radius: 18px; }")
            .arg(QLatin1String(ui::theme::kOutline)));
    auto* firstColumn = new QVBoxLayout(first);
    firstColumn->setContentsMargins(18, 18, 18, 18);
    firstColumn->addWidget(new ui::SectionTitle(QStringLiteral("学生资料与目标分解"), first));
    // The card is created before the first card's layout is complete because its chips are placed
    // there. The chips move into `first`, while the card itself goes into the outer column.
    auto* card = new plans::PlanArchiveCard(&toasts, picker, &editor);
    firstColumn->addWidget(
        new QLabel(QStringLiteral("（计划编辑器的第一张卡片；已选文件显示在这里）"), first));
    firstColumn->addWidget(card->selectionChips());
    column->addWidget(first);
    column->addWidget(card);
    // The stretch takes the spare height, so both cards stay at the top of the 900 pixel window.
    column->addStretch(1);
    // The last two members are left empty for now; the upload state below replaces the first of
    // them with a post function.
    card->setInputs(plans::PlanArchiveInputs{plan, textValue(field(plan, "subjectId")), {}, {}});
    editor.resize(1000, 900);
    editor.show();
    shots.save(&editor, QStringLiteral("card_plan_archive"));
    card->chooseButton()->click();
    shots.save(&editor, QStringLiteral("card_plan_archive_selected"));
    // The upload state: a post that never answers.
    card->setInputs(plans::PlanArchiveInputs{plan,
                                             QString(),
                                             [](QString, JsonObject) -> QCoro::Task<JsonObject> {
                                                 // The timer lives in the coroutine's frame and so
                                                 // survives the wait. At 60 seconds it outlasts the
                                                 // pictures that follow. The lambda captures nothing,
                                                 // so the suspended coroutine does not depend on the
                                                 // lambda object.
                                                 QTimer timer;
                                                 timer.setSingleShot(true);
                                                 timer.start(60000);
                                                 co_await timer;
                                                 co_return JsonObject();
                                             },
                                             {}});
    // Nothing is picked again after the new inputs, so this click works with the files chosen
    // earlier.
    card->uploadButton()->click();
    shots.save(&editor, QStringLiteral("card_plan_archive_uploading"));
    // The post is still waiting here, so the narrow picture shows the upload state too.
    editor.resize(560, 1100);
    shots.save(&editor, QStringLiteral("card_plan_archive_narrow"));
    return 0;
}
