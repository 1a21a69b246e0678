// The delivery view against the platform simulator, as a planner, finance and the dispatcher use
// it one after the other: a payment batch, its finance confirmation, the order's scheduling and
// the rescheduling of the new lesson, each followed by a refresh of the bootstrap document.

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "fake_date_time_picker.h"
#include "features/subject_planning/lesson_schedule_dialog.h"
#include "features/subject_planning/line_list_model.h"
#include "features/subject_planning/line_list_view.h"
#include "features/subject_planning/order_schedule_dialog.h"
#include "features/subject_planning/payment_batch_dialog.h"
#include "features/subject_planning/subject_planning_workbench_page.h"
#include "core/ports/attachment_picker.h"
#include "demo_simulator.h"
#include "recording_toasts.h"
#include "wait_for.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::subject_planning;

namespace {

// Hands out the one file given at construction. The list is built from a copy, so the picker can
// be asked again.
class ProofPicker : public AttachmentPicker
{
public:
    explicit ProofPicker(PickedAttachment file) : m_file(std::move(file)) { }
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions) override
    {
        co_return QList<PickedAttachment>{m_file};
    }

private:
    PickedAttachment m_file;
};

// Ties the page to the simulator for one test. `api` and `page` are borrowed from the test's
// locals, and the refresh callback keeps a pointer to this object, so it must stay in place while
// a refresh can run.
struct Harness
{
    ApiClient* api = nullptr;
    SubjectPlanningWorkbenchPage* page = nullptr;
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    std::optional<QString> focused;
    std::shared_ptr<AttachmentPicker> picker;
    SubjectPlanningWorkbenchInputs inputs(WorkspaceDocument document);
};

// Fetches the bootstrap document, normalizes it and gives the page fresh inputs. Those inputs
// carry a callback to this same function, so each write can be followed by another reload.
QCoro::Task<void> reload(Harness* harness)
{
    const JsonObject raw = co_await harness->api->get(QStringLiteral("/api/bootstrap"));
    harness->page->setInputs(harness->inputs(
        std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(raw))));
}

// Defined after reload() because its refresh lambda calls it. The focused plan id is passed again
// on each reload, as a client that keeps its focus would do.
SubjectPlanningWorkbenchInputs Harness::inputs(WorkspaceDocument document)
{
    ApiClient* client = api;
    Harness* self = this;
    return SubjectPlanningWorkbenchInputs{
        {std::move(document),
         [client](QString path, JsonObject body) { return client->post(path, body); },
         [client](QString path, JsonObject body) { return client->put(path, body); },
         [self] { return reload(self); }, focused},
        SubjectPlanningView::delivery,
        fetcher,
        picker};
}

// Removes the newest recorded dialog and casts it. The result is null when nothing was opened or
// the dialog has another type, which the tests catch with QVERIFY. The record is consumed in both
// cases.
template<typename Dialog>
Dialog* lastDialog(QSignalSpy& opened)
{
    return opened.isEmpty() ? nullptr
                            : qobject_cast<Dialog*>(opened.takeLast().at(0).value<QDialog*>());
}

}  // namespace

class SubjectPlanningDemoTest : public QObject
{
    Q_OBJECT

private slots:
    void batchFinanceScheduleReschedule();
};

void SubjectPlanningDemoTest::batchFinanceScheduleReschedule()
{
    platformsim::DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // Copied before the workspace is moved into the simulator on the next line; a reference into
    // it would not be usable afterwards.
    const platformsim::DemoAccount account = workspace.accounts.front();
    platformsim::PlatformSimulator simulator(std::move(workspace));
    ApiClient api(simulator.baseUrl());
    const JsonObject login{{"account", fromQString(account.account)},
                           {"password", fromQString(account.password)}};
    testing::waitForTask(api.post(QStringLiteral("/api/login"), login));

    QTemporaryDir dir;
    QFile proof(dir.filePath(QStringLiteral("收款截图.png")));
    // The text is 9 bytes long, the size stated in the PickedAttachment below. Closing the file
    // puts the bytes on disk before the upload reads them.
    QVERIFY(proof.open(QIODevice::WriteOnly) && proof.write("png bytes") > 0);
    proof.close();
    const auto proofPicker = std::make_shared<ProofPicker>(
        PickedAttachment{QStringLiteral("收款截图.png"), proof.fileName(), 9});
    auto picker = std::make_shared<testing::FakeDateTimePicker>();
    picker->answer = QDateTime(QDate(2026, 12, 20), QTime(10, 0));
    // The installed picker is global. Calendar buttons clicked from here on get `answer` without a
    // picker window, until it is removed at the end.
    ui::DateTimePicker::install(picker);

    testing::RecordingToasts toasts;
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &toasts);
    Harness harness{&api, &page, std::make_shared<AuthenticatedFetcher>(&api),
                    QStringLiteral("plan-3003"), proofPicker};
    // The page has no document before this reload, and the next line dereferences the selected
    // plan.
    testing::waitForTask(reload(&harness));
    QCOMPARE(page.controller()->selectedPlan()->studentName, QStringLiteral("王雨桐"));
    // The plan starts without orders, which is why row 0 can stand for the new order in the steps
    // below.
    QVERIFY(page.orderList()->isHidden());
    QSignalSpy opened(&page, &SubjectPlanningWorkbenchPage::dialogOpened);

    // The planner submits the batch.
    page.batchButton()->click();
    auto* batch = lastDialog<PaymentBatchDialog>(opened);
    QVERIFY(batch);
    // findText gives -1 for a missing name, which would clear the box. The step therefore depends
    // on the demo data offering this subject.
    batch->subjectBox(0)->setCurrentIndex(batch->subjectBox(0)->findText(QStringLiteral("语文")));
    batch->lessonCountEdit(0)->setText(QStringLiteral("20"));
    batch->amountEdit(0)->setText(QStringLiteral("5600"));
    batch->methodBox()->setCurrentIndex(0);
    batch->proofButton()->click();
    // Picking is a coroutine, so the button's text is awaited before submitting; otherwise the
    // batch could go out without its proof.
    QTRY_COMPARE(batch->proofButton()->text(), QStringLiteral("收款截图.png"));
    batch->submitButton()->click();
    // value(0) yields an empty string while no toast exists, so polling is harmless. The rows are
    // compared right after without waiting, so the refreshed document must have reached the page
    // by the time the toast appears.
    QTRY_COMPARE(toasts.texts.value(0), QStringLiteral("已一次提交 1 个学科，等待财务确认"));
    QCOMPARE(page.orderList()->lineModel()->rows().size(), size_t(1));
    QCOMPARE(page.orderList()->lineModel()->rows()[0].subtitle,
             QStringLiteral("¥5600 · 待财务确认 · 微信企业收款码"));

    // Finance confirms the money.
    page.openOrderAction(page.orderList()->lineModel()->rows()[0].key);
    auto* confirm = opened.takeLast().at(0).value<QDialog*>();
    confirm->findChild<QPushButton*>(QStringLiteral("dialog-confirm"))->click();
    QTRY_COMPARE(toasts.texts.value(1), QStringLiteral("财务已确认，订单已转给大管家排课"));
    QCOMPARE(page.orderList()->lineModel()->rows()[0].actionText, QStringLiteral("安排正课"));

    // The dispatcher schedules the order.
    page.openOrderAction(page.orderList()->lineModel()->rows()[0].key);
    auto* schedule = lastDialog<OrderScheduleDialog>(opened);
    QVERIFY(schedule);
    schedule->teacherBox()->setCurrentIndex(
        schedule->teacherBox()->findText(QStringLiteral("李欣然")));
    // The click takes the installed answer, 2026-12-20 at 10:00, which appears in the new lesson's
    // row as 2026-12-20T10:00.
    schedule->timeField()->calendarButton()->click();
    schedule->submitButton()->click();
    QTRY_COMPARE(toasts.texts.value(2), QStringLiteral("语文已排课，老师将通过实时通知收到安排"));
    QCOMPARE(page.orderList()->lineModel()->rows()[0].actionText, QStringLiteral("已排课"));
    // This reference is used until the lesson dialog is opened. The check after the next refresh
    // reads the rows from the model again.
    const auto& lessons = page.lessonList()->lineModel()->rows();
    QCOMPARE(lessons.back().subtitle, QStringLiteral("李欣然 · 2026-12-20T10:00 · 待上课"));

    // And moves the new lesson to another teacher and time.
    picker->answer = QDateTime(QDate(2026, 12, 27), QTime(9, 30));
    page.openLessonSchedule(lessons.back().key);
    auto* lesson = lastDialog<LessonScheduleDialog>(opened);
    QVERIFY(lesson);
    lesson->teacherBox()->setCurrentIndex(lesson->teacherBox()->findText(QStringLiteral("孙浩然")));
    lesson->timeField()->calendarButton()->click();
    lesson->saveButton()->click();
    QTRY_COMPARE(toasts.texts.value(3), QStringLiteral("排课已保存，相关端将通过实时事件同步"));
    QCOMPARE(page.lessonList()->lineModel()->rows().back().subtitle,
             QStringLiteral("孙浩然 · 2026-12-27T09:30 · 待上课"));
    // Four writes give exactly four toasts, so no step reported an additional message.
    QCOMPARE(toasts.texts.size(), 4);

    ui::DateTimePicker::install(nullptr);
}

QTEST_MAIN(SubjectPlanningDemoTest)
#include "subject_planning_demo_test.moc"
