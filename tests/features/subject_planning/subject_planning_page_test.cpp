/*
 * Checks the subject planning workbench page against a fake platform server, through its widgets,
 * the keyboard, the pointer and the accessibility tree. Each test builds a page and feeds it a
 * document through inputs(), whose callbacks send writes to the fake server and refreshes to
 * gatedRefresh(). That refresh only counts itself and may wait; it delivers no document, so a page
 * shows new data only when a test calls setInputs() again. Dialogs are caught with a signal spy
 * and then operated like a user would. init() prepares the server, client and date picker that
 * inputs() and the dialogs rely on.
 */
#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "fake_date_time_picker.h"
#include "fake_platform_server.h"
#include "ui/choice_list_view.h"
#include "features/subject_planning/lesson_schedule_dialog.h"
#include "features/subject_planning/line_list_model.h"
#include "features/subject_planning/line_list_view.h"
#include "features/subject_planning/order_schedule_dialog.h"
#include "features/subject_planning/payment_batch_dialog.h"
#include "features/subject_planning/plan_list_model.h"
#include "features/subject_planning/subject_planning_workbench_page.h"
#include "accessibility_walker.h"
#include "json_fixture.h"
#include "core/ports/attachment_picker.h"
#include "recording_toasts.h"
#include "ui/accessibility.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroSignal>

using namespace taliro;
using namespace taliro::subject_planning;
using taliro::testing::FakePlatformServer;
using taliro::testing::fixtureObject;

namespace {

// Holds the refresh open until the test releases it.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Read once, when a refresh starts. It must be set before the write whose refresh is to be
    // held, and clearing it does not release a refresh that is already waiting.
    bool held = false;
    // Counts refreshes that have started, including one that is still held.
    int refreshes = 0;
Q_SIGNALS:
    void opened();
};

// Counts first and waits second, so a test can see that the refresh has begun while it is still
// held. With the gate open it finishes at once.
QCoro::Task<void> gatedRefresh(Gate* gate)
{
    ++gate->refreshes;
    if (gate->held)
        co_await qCoro(gate, &Gate::opened);
}

// Returns one fixed file and remembers the options it was asked with, so a test can check which
// file types the page requests.
class OneFilePicker : public AttachmentPicker
{
public:
    explicit OneFilePicker(PickedAttachment file) : m_file(std::move(file)) { }
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) override
    {
        lastOptions = options;
        co_return QList<PickedAttachment>{m_file};
    }
    AttachmentPickOptions lastOptions;

private:
    PickedAttachment m_file;
};

// Builds a real 8 by 8 PNG in memory. The picture tests need bytes that decode, because a label is
// expected to say "loaded" for these and "broken" for plain text.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The shared fixture holds the edge cases: a paused subject, a lesson whose teacher t-left is not
// among the users, a lesson without a time, and orders in three states. Amounts are written as
// 12800, 9000.0 and 99.5 on purpose of the text checks. deliveryButtonsArePressedByName() edits
// this text by literal replacement, so changed spacing or key order would make its edits miss.
const char* const kWorkspace = R"({
  "availableModules": ["payment-check", "schedule"],
  "users": [{"id":"t1","name":"孙浩然","canTeach":true},{"id":"t2","displayName":"李欣然","canTeach":true}],
  "subjects": [{"id":"math","name":"数学"},{"id":"english","name":"英语","status":"paused"}],
  "plans": [
    {"id":"plan-3001","studentName":"张子涵","grade":"高三",
     "payment":{"orders":[{"id":"o1","subjectName":"数学","lessonCount":40,"amount":12800,"status":"scheduled"}]},
     "upcomingLessons":[{"id":"L1","subjectId":"math","subjectName":"数学","teacherId":"t-left","teacherName":"王老师",
                         "startsAt":"周六 09:00"},
                        {"id":"L2","subjectId":"math","subjectName":"数学","teacherId":"t1"}]},
    {"id":"plan-3002","studentName":"李明轩","grade":"高二",
     "payment":{"orders":[{"id":"o2","subjectName":"物理","lessonCount":30,"amount":9000.0,"status":"finance_pending"},
                          {"id":"o3","subjectName":"化学","lessonCount":10,"amount":99.5,"status":"dispatcher_pending"}]},
     "upcomingLessons":[]}
  ]})";

}  // namespace

class SubjectPlanningPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void viewsShowThePlan();
    void focusedPlanIsSelectedOnceAndRefreshKeepsSelection();
    void heldRefreshKeepsWritesDisabled();
    void refusedWriteShowsPrefixAndServerText();
    void oversizeProofSendsNothing();
    void lessonDialogKeepsTheUnofferedTeacher();
    void deliveryButtonsArePressedByName_data();
    void deliveryButtonsArePressedByName();
    void qrCookieGoesOnlyToThePlatform();
    void planListPaintsOnlyVisibleRows();

private:
    SubjectPlanningWorkbenchInputs inputs(SubjectPlanningView view, WorkspaceDocument document,
                                          std::optional<QString> focused = std::nullopt);
    QPushButton* confirmButtonOf(QDialog* dialog) const;

    std::unique_ptr<FakePlatformServer> m_server;
    // Made from the server's base address and borrowed by both m_fetcher and the callbacks from
    // inputs(), so a page must not write or fetch after it has been replaced.
    std::unique_ptr<ApiClient> m_api;
    std::shared_ptr<AuthenticatedFetcher> m_fetcher;
    // The gate and the toasts are the same objects for all tests, which is why init() resets them
    // instead of creating new ones.
    Gate m_gate;
    testing::RecordingToasts m_toasts;
    WorkspaceDocument m_document;
    std::shared_ptr<testing::FakeDateTimePicker> m_picker;
    std::shared_ptr<AttachmentPicker> m_files;  // the proof files the pages get
};

// Runs before each test. The new server starts without routes or recorded requests, so checks such
// as "no request was sent" are not disturbed by an earlier test.
void SubjectPlanningPageTest::init()
{
    m_server = std::make_unique<FakePlatformServer>();
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    // qrCookieGoesOnlyToThePlatform() looks for exactly this cookie in the recorded requests.
    m_api->setCookie(QStringLiteral("sid=secret"));
    m_fetcher = std::make_shared<AuthenticatedFetcher>(m_api.get());
    m_gate.held = false;
    m_gate.refreshes = 0;
    m_toasts.texts.clear();
    m_document = std::make_shared<const SectionedDocument>(fixtureObject(kWorkspace));
    m_picker = std::make_shared<testing::FakeDateTimePicker>();
    // The picker is global and has to be in place before a test clicks a calendar button.
    ui::DateTimePicker::install(m_picker);
}

// Qt Test also runs this after a failed test, so neither the global date picker nor a test's proof
// file carries over to the next one.
void SubjectPlanningPageTest::cleanup()
{
    ui::DateTimePicker::install(nullptr);
    m_files.reset();
}

// The lambdas capture plain pointers to the client and the gate, so they hold nothing alive.
// m_files is copied at this moment, so a test must set it before calling inputs().
SubjectPlanningWorkbenchInputs SubjectPlanningPageTest::inputs(SubjectPlanningView view,
                                                               WorkspaceDocument document,
                                                               std::optional<QString> focused)
{
    ApiClient* api = m_api.get();
    Gate* gate = &m_gate;
    return SubjectPlanningWorkbenchInputs{
        {std::move(document),
         [api](QString path, JsonObject body) { return api->post(path, body); },
         [api](QString path, JsonObject body) { return api->put(path, body); },
         [gate] { return gatedRefresh(gate); }, std::move(focused)},
        view,
        m_fetcher,
        m_files};
}

// Finds the button by object name, which works for dialogs whose class the tests do not name. The
// result is null if the dialog has no such child.
QPushButton* SubjectPlanningPageTest::confirmButtonOf(QDialog* dialog) const
{
    return dialog->findChild<QPushButton*>(QStringLiteral("dialog-confirm"));
}

void SubjectPlanningPageTest::viewsShowThePlan()
{
    SubjectPlanningWorkbenchPage empty(SubjectPlanningView::workbench, &m_toasts);
    // A document without any sections must give zero counts rather than fail.
    empty.setInputs(
        inputs(SubjectPlanningView::workbench, std::make_shared<const SectionedDocument>()));
    QCOMPARE(empty.countsLabel()->text(), QStringLiteral("0 名学生 · 0 节待交付 · 0 笔待流转"));

    SubjectPlanningWorkbenchPage workbench(SubjectPlanningView::workbench, &m_toasts);
    workbench.setInputs(inputs(SubjectPlanningView::workbench, m_document));
    QCOMPARE(workbench.titleLabel()->text(), QStringLiteral("学科规划工作台"));
    // From the fixture: two plans, lessons L1 and L2, and orders o2 and o3. Order o1 is already
    // scheduled and is not counted as waiting.
    QCOMPARE(workbench.countsLabel()->text(), QStringLiteral("2 名学生 · 2 节待交付 · 2 笔待流转"));
    // No plan is focused, so the first one, plan-3001, is shown. Its first lesson L1 supplies this
    // text, which is free text and not a date.
    QCOMPARE(workbench.lineValue(QStringLiteral("下一节课")), QStringLiteral("周六 09:00"));
    // The fixture names no next step, so this is the text shown in its absence.
    QCOMPARE(workbench.lineValue(QStringLiteral("下一步")), QStringLiteral("待处理"));
    QCOMPARE(workbench.metricTexts().first(), QStringLiteral("收费记录 1"));
    // Every picture assistive technology is shown says what it is; the metric cards' icons are
    // decoration beside their names.
    ui::installAccessibility();  // as the client installs it at start
    // The window must be visible, because the check below skips nodes that are not showing.
    workbench.show();
    QStringList unnamedPictures;
    for (const testing::AccessibleNode& node : testing::accessibleTree(&workbench)) {
        // The name is trimmed so that one made of spaces counts as missing. Paths are collected
        // first, so a failure lists all unnamed pictures together.
        if (node.role == QAccessible::Graphic && node.showing() && node.name.trimmed().isEmpty())
            unnamedPictures << node.path;
    }
    QVERIFY2(unnamedPictures.isEmpty(), qPrintable(unnamedPictures.join(u'\n')));

    SubjectPlanningWorkbenchPage delivery(SubjectPlanningView::delivery, &m_toasts);
    delivery.setInputs(
        inputs(SubjectPlanningView::delivery, m_document, QStringLiteral("plan-3002")));
    const auto& rows = delivery.orderList()->lineModel()->rows();
    QCOMPARE(rows.size(), size_t(2));
    // The amount keeps its decimal form: 9000.0 in the document is shown as ¥9000.0, not ¥9000.
    QCOMPARE(rows[0].subtitle, QStringLiteral("¥9000.0 · 待财务确认"));
    // The order's status picks the action: finance_pending offers the confirmation,
    // dispatcher_pending the scheduling.
    QCOMPARE(rows[0].actionText, QStringLiteral("确认到账"));
    QCOMPARE(rows[1].actionText, QStringLiteral("安排正课"));
    QVERIFY(!delivery.batchButton()->isHidden());
    // plan-3002 has no upcoming lessons, and the list is hidden instead of standing empty.
    QVERIFY(delivery.lessonList()->isHidden());
}

// A focused plan id is applied when it first arrives. Later inputs with the same id must not
// override what the user has chosen since.
void SubjectPlanningPageTest::focusedPlanIsSelectedOnceAndRefreshKeepsSelection()
{
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &m_toasts);
    page.resize(1000, 700);
    page.show();
    page.setInputs(inputs(SubjectPlanningView::delivery, m_document, QStringLiteral("plan-3002")));
    QCOMPARE(page.controller()->selectedPlan()->studentName, QStringLiteral("李明轩"));
    QVERIFY(
        page.planModel()->data(page.planModel()->index(1), PlanListModel::SelectedRole).toBool());

    // The user picks another plan with the keyboard; the same focused id again leaves it.
    page.planList()->setFocus();
    // Row 0 is plan-3001. Return then selects the current row, as a keyboard user would do it.
    page.planList()->setCurrentIndex(page.planModel()->index(0));
    QTest::keyClick(page.planList(), Qt::Key_Return);
    QCOMPARE(*page.controller()->selectedPlanId(), QStringLiteral("plan-3001"));
    // Equal content in a new object, as after a refresh. The selection has to survive by plan id,
    // since the old document is no longer the page's input.
    auto refreshed = std::make_shared<const SectionedDocument>(fixtureObject(kWorkspace));
    page.setInputs(inputs(SubjectPlanningView::delivery, refreshed, QStringLiteral("plan-3002")));
    QCOMPARE(*page.controller()->selectedPlanId(), QStringLiteral("plan-3001"));
    // Two lessons belong to plan-3001 and none to plan-3002, so the visible list agrees with the
    // selected id.
    QCOMPARE(page.lessonList()->lineModel()->rows().size(), size_t(2));
}

// Follows one write through its refresh. The page must stay busy from the confirmation until the
// refresh ends, not just until the server has answered.
void SubjectPlanningPageTest::heldRefreshKeepsWritesDisabled()
{
    m_server->on("POST", "/api/payment-orders/plan-3002").replyJson(200, JsonObject{{"ok", true}});
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &m_toasts);
    page.setInputs(inputs(SubjectPlanningView::delivery, m_document, QStringLiteral("plan-3002")));
    QSignalSpy opened(&page, &SubjectPlanningWorkbenchPage::dialogOpened);
    // Set before the confirmation, because gatedRefresh() reads it when the refresh starts.
    m_gate.held = true;

    page.openOrderAction(QStringLiteral("o2"));
    QCOMPARE(opened.count(), 1);
    auto* dialog = opened.takeFirst().at(0).value<QDialog*>();
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("finance-confirm-text"))->text(),
             QStringLiteral("李明轩 · 物理 · ¥9000.0"));
    confirmButtonOf(dialog)->click();
    // A count of one means the write was answered and its refresh is now waiting at the gate. The
    // busy state cannot end before the signal below, so the following checks need no waiting.
    QTRY_COMPARE(m_gate.refreshes, 1);
    QVERIFY(page.controller()->isBusy());
    QVERIFY(!page.refreshButton()->isEnabled());
    QVERIFY(!page.batchButton()->isEnabled());
    for (const LineRow& row : page.orderList()->lineModel()->rows())
        QVERIFY(!row.actionEnabled);
    page.openOrderAction(QStringLiteral("o3"));  // disabled while busy
    QCOMPARE(opened.count(), 0);
    // The last request is still the confirmation of o2, so the ignored action on o3 sent nothing.
    QCOMPARE(m_server->requests().last().json(),
             fixtureObject(R"({"action":"finance","orderId":"o2"})"));

    m_gate.held = false;
    // The signal resumes the waiting refresh; `held` was cleared only so that a later refresh
    // would not wait again.
    Q_EMIT m_gate.opened();
    QTRY_VERIFY(!page.controller()->isBusy());
    QVERIFY(page.refreshButton()->isEnabled());
    // Row 1 is o3. The refresh brought no new document, so the rows are the same and only their
    // enabled state has changed.
    QVERIFY(page.orderList()->lineModel()->rows()[1].actionEnabled);
    QCOMPARE(m_toasts.texts, QStringList{QStringLiteral("财务已确认，订单已转给大管家排课")});
}

// A refused write shows the page's own prefix followed by the server's error text, leaves the page
// usable and starts no refresh.
void SubjectPlanningPageTest::refusedWriteShowsPrefixAndServerText()
{
    m_server->on("POST", "/api/payment-orders/plan-3002")
        .replyJson(409, JsonObject{{"error", "订单尚未通过财务确认，不能排课"}});
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &m_toasts);
    page.setInputs(inputs(SubjectPlanningView::delivery, m_document, QStringLiteral("plan-3002")));
    QSignalSpy opened(&page, &SubjectPlanningWorkbenchPage::dialogOpened);
    page.openOrderAction(QStringLiteral("o3"));
    auto* dialog = qobject_cast<OrderScheduleDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("安排化学正课"));
    // Both users can teach. The second has only a displayName, and the next check shows that it is
    // used as the name.
    QCOMPARE(dialog->teacherBox()->count(), 2);
    QCOMPARE(dialog->teacherBox()->itemText(1), QStringLiteral("李欣然"));

    // Validation first: split without a planner, then a valid form.
    dialog->teacherBox()->setCurrentIndex(0);
    // Splitting makes the planner required, so this submit stops at the form's own error text.
    dialog->splitBox()->setChecked(true);
    dialog->submitButton()->click();
    QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("请选择规划老师"));
    dialog->plannerBox()->setCurrentIndex(1);
    dialog->splitBox()->setChecked(false);  // the planner choice is kept but not sent
    m_picker->answer = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
    dialog->timeField()->calendarButton()->click();
    // Month, day, hour and minute are padded to two digits: 7 March 2025 at 9:05 becomes
    // 2025-03-07T09:05.
    QCOMPARE(dialog->timeField()->text(), QStringLiteral("2025-03-07T09:05"));
    dialog->submitButton()->click();
    QTRY_COMPARE(m_toasts.texts,
                 QStringList{QStringLiteral("排课失败：订单尚未通过财务确认，不能排课")});
    // The body is compared as text, so the order of the fields matters too. The planner and the
    // note are sent as empty strings rather than left out, and teacher index 0 gives t1.
    QCOMPARE(
        QString::fromUtf8(m_server->requests().last().body),
        QStringLiteral(
            R"({"action":"schedule","orderId":"o3","plannerTeacherId":"","teacherId":"t1",)"
            R"("fixedClassTime":"2025-03-07T09:05","splitPlanningCompanion":false,"dispatcherNote":""})"));
    QCOMPARE(m_gate.refreshes, 0);
    QVERIFY(!page.controller()->isBusy());
}

// The size limit is applied on submitting, before anything is sent. Picking the file still
// succeeds and shows its name on the button.
void SubjectPlanningPageTest::oversizeProofSendsNothing()
{
    QTemporaryDir dir;
    QFile big(dir.filePath("big.png"));
    // 20 × 1024 × 1024 + 1 is 20971521 bytes, one more than 20 MB. resize() sets the length
    // without writing that much data.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(20LL * 1024 * 1024 + 1));
    big.close();
    auto picker
        = std::make_shared<OneFilePicker>(PickedAttachment{"big.png", big.fileName(), big.size()});
    // Must come before inputs(), which copies the picker into the page's inputs.
    m_files = picker;

    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &m_toasts);
    page.setInputs(inputs(SubjectPlanningView::delivery, m_document));
    QSignalSpy opened(&page, &SubjectPlanningWorkbenchPage::dialogOpened);
    page.batchButton()->click();
    auto* dialog = qobject_cast<PaymentBatchDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QVERIFY(dialog);
    QVERIFY(!dialog->methodBox());  // no active payment method
    QCOMPARE(dialog->subjectBox(0)->count(), 1);  // the paused subject is not offered
    // With a single line in the batch, that line cannot be removed.
    QVERIFY(!dialog->deleteButton(0)->isEnabled());
    // No subject has been chosen yet, so this submit shows the form's error and the dialog stays
    // open for the steps below.
    dialog->submitButton()->click();
    QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("请为每一行选择成交学科"));
    dialog->subjectBox(0)->setCurrentIndex(0);
    // The spaces around the number must not make the form refuse it; the submit below gets as far
    // as the file check.
    dialog->lessonCountEdit(0)->setText(" 15 ");
    dialog->amountEdit(0)->setText("880");
    dialog->proofButton()->click();
    QTRY_COMPARE(dialog->proofButton()->text(), QStringLiteral("big.png"));
    QCOMPARE(picker->lastOptions.allowedExtensions,
             QStringList({"jpg", "jpeg", "png", "webp", "pdf"}));
    dialog->submitButton()->click();
    QTRY_COMPARE(m_toasts.texts,
                 QStringList{QStringLiteral("提交失败：文件超过 20 MB，无法上传：big.png")});
    // The client refuses the file itself, so not even the batch without its proof reaches the
    // server.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!page.controller()->isBusy());
}

// Saving a lesson must keep a teacher the box cannot offer and a time that is not a date, instead
// of silently replacing them.
void SubjectPlanningPageTest::lessonDialogKeepsTheUnofferedTeacher()
{
    m_server->on("PUT", "/api/plans/plan-3001").replyJson(200, JsonObject{{"ok", true}});
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &m_toasts);
    // The clock gives microseconds since the epoch, hence milliseconds times 1000. A fixed time
    // makes the picker's date range predictable.
    page.setClock(
        [] { return QDateTime(QDate(2025, 3, 6), QTime(14, 30)).toMSecsSinceEpoch() * 1000; });
    page.setInputs(inputs(SubjectPlanningView::delivery, m_document));
    QSignalSpy opened(&page, &SubjectPlanningWorkbenchPage::dialogOpened);
    page.openLessonSchedule(QStringLiteral("L1"));
    auto* dialog = qobject_cast<LessonScheduleDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QVERIFY(dialog);
    // Teacher t-left is not among the users, so nothing is selected. The dialog still has to
    // remember the id, which the request below shows.
    QCOMPARE(dialog->teacherBox()->currentIndex(), -1);
    QCOMPARE(dialog->timeField()->text(), QStringLiteral("周六 09:00"));

    m_picker->answer.reset();  // cancelled: the text stays
    dialog->timeField()->calendarButton()->click();
    QCOMPARE(dialog->timeField()->text(), QStringLiteral("周六 09:00"));
    // Measured from the fixed clock, 6 March 2025: the range starts one day earlier and ends two
    // years later. The time step opens at the clock's 14:30.
    QCOMPARE(m_picker->picks.back().firstDate, QDate(2025, 3, 5));
    QCOMPARE(m_picker->picks.back().lastDate, QDate(2027, 3, 6));
    QCOMPARE(*m_picker->picks.back().timeStepOpensAt, QTime(14, 30));

    dialog->saveButton()->click();
    QTRY_COMPARE(m_toasts.texts,
                 QStringList{QStringLiteral("排课已保存，相关端将通过实时事件同步")});
    const JsonObject body = m_server->requests().last().json();
    // Saved without touching a field, the lesson sends back its original teacher id and its
    // original time text.
    QCOMPARE(textOf(body.at("teacherId")), QStringLiteral("t-left"));
    QCOMPARE(textOf(body.at("scheduleInfo").at("fixedClassTime")), QStringLiteral("周六 09:00"));

    // A lesson without a time opens empty; saving without picking one sends nothing.
    const int sent = int(m_server->requests().size());
    page.openLessonSchedule(QStringLiteral("L2"));
    auto* second = qobject_cast<LessonScheduleDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QCOMPARE(second->timeField()->text(), QString());
    QCOMPARE(second->teacherBox()->currentText(), QStringLiteral("孙浩然"));
    // L2 has a teacher, t1, but no time, so the missing time alone is enough to stop the save.
    second->saveButton()->click();
    QTRY_COMPARE(m_toasts.texts.last(), QStringLiteral("请选择老师和上课时间"));
    QCOMPARE(int(m_server->requests().size()), sent);
}

void SubjectPlanningPageTest::deliveryButtonsArePressedByName_data()
{
    // The plan shown, the list, a text of the row's name, its button, and what the button opens
    // (the dialog's title, and the finance dialog's text).
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("opens");
    // The " / " in the expected text has a second role: the test takes it as the sign that this
    // dialog is the finance one and should be confirmed.
    QTest::newRow("finance confirmation") << "plan-3002"
                                          << "workbench-orders"
                                          << "物理"
                                          << "确认到账"
                                          << "确认款项已到账？ / 李明轩 · 物理 · ¥9000.0";
    QTest::newRow("order scheduling") << "plan-3002"
                                      << "workbench-orders"
                                      << "化学"
                                      << "安排正课"
                                      << "安排化学正课";
    QTest::newRow("lesson rescheduling") << "plan-3001"
                                         << "workbench-lessons"
                                         << "王老师"
                                         << "调整排课"
                                         << "数学 · 课程";
}

// Each order row's and lesson card's button is a push button under its row, named by its text;
// its "Press" opens what a click on it (or Return on the row) opens, for the record it was pressed on even when a
// refresh put another record before it meanwhile, and nothing once the record is gone.
void SubjectPlanningPageTest::deliveryButtonsArePressedByName()
{
    QFETCH(QString, planId);
    QFETCH(QString, list);
    QFETCH(QString, row);
    QFETCH(QString, button);
    QFETCH(QString, opens);
    m_server->on("POST", "/api/payment-orders/plan-3002").replyJson(200, JsonObject{{"ok", true}});
    // Builds a variant of the fixture by replacing text before parsing. A pattern that is not
    // found changes nothing and raises no error, so the patterns must match kWorkspace exactly.
    const auto document = [](std::initializer_list<std::pair<const char*, const char*>> edits) {
        QString text = QString::fromUtf8(kWorkspace);
        for (const auto& [from, to] : edits)
            text.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        return makeWorkspaceDocument(fixtureObject(text.toUtf8().constData()));
    };
    // Another order and another lesson come before the ones pressed.
    const WorkspaceDocument inserted
        = document({{R"("orders":[{"id":"o2")",
                     R"("orders":[{"id":"o0","subjectName":"生物","lessonCount":5,"amount":100,)"
                     R"("status":"finance_pending"},{"id":"o2")"},
                    {R"("upcomingLessons":[{"id":"L1")",
                     R"("upcomingLessons":[{"id":"L0","subjectId":"math","subjectName":"英语",)"
                     R"("teacherId":"t1","teacherName":"孙浩然"},{"id":"L1")"}});
    // The records pressed are gone (others stand where they stood).
    const WorkspaceDocument gone = document({{R"("id":"o2")", R"("id":"o2-new")"},
                                             {R"("id":"o3")", R"("id":"o3-new")"},
                                             {R"("id":"L1")", R"("id":"L1-new")"}});

    // Installed before the page is built, so the page's lists are created with the client's
    // accessibility support in place.
    ui::installAccessibility();
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &m_toasts);
    page.resize(1000, 900);
    page.setInputs(inputs(SubjectPlanningView::delivery, m_document, planId));
    page.show();
    // The button rectangles and the mouse click further down depend on a window that has been laid
    // out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* view = page.findChild<LineListView*>(list);
    QVERIFY(view);
    QSignalSpy opened(&page, &SubjectPlanningWorkbenchPage::dialogOpened);
    const bool confirms = opens.contains(QStringLiteral(" / "));
    // What the one dialog opened shows; the finance dialog is confirmed, the others cancelled.
    const auto takeDialog = [&](QString* shown) {
        // A failed check here leaves only this lambda. The caller's string then stays empty, and
        // its comparison in the test body fails as well.
        QCOMPARE(opened.count(), 1);
        auto* dialog = opened.takeFirst().at(0).value<QDialog*>();
        *shown = dialog->windowTitle();
        if (auto* text = dialog->findChild<QLabel*>(QStringLiteral("finance-confirm-text")))
            *shown += QStringLiteral(" / ") + text->text();
        if (confirms) {
            // Confirming sends the write and starts a refresh. Waiting until the page is idle
            // matters because the row buttons are disabled while it is busy, and the next press
            // would do nothing.
            confirmButtonOf(dialog)->click();
            QTRY_VERIFY(!page.controller()->isBusy());
        } else {
            dialog->reject();
        }
    };
    const auto pressByName = [&] {
        const auto nodes = testing::accessibleTree(&page);
        // Looks the button up by the row's text and its own name, as an assistive tool would. On
        // failure the message lists the names that are showing.
        const testing::AccessibleNode* found = testing::rowControl(nodes, row, button);
        QVERIFY2(found, qPrintable(testing::showingNames(nodes).join(QStringLiteral(" | "))));
        QVERIFY(found->state.focusable && found->enabled());
        QAccessibleInterface* card = found->iface->parent();
        // The row says what it shows; its button is a control of its own, inside it.
        QVERIFY(!card->text(QAccessible::Name).contains(button));
        QVERIFY(card->rect().contains(found->iface->rect()));
        QVERIFY(testing::doAccessibleAction(*found, QAccessibleActionInterface::pressAction()));
    };

    // Pressed by name, with a refresh before the press arrives.
    pressByName();
    // The press has not been handled yet when the new document puts a record in front. Order o2
    // moves from row 0 to row 1, so a press remembered by row number would open the wrong record.
    page.setInputs(inputs(SubjectPlanningView::delivery, inserted, planId));
    QTRY_COMPARE(opened.count(), 1);
    QString byName;
    takeDialog(&byName);
    QCOMPARE(byName, opens);

    // The pointer on the same button opens the same.
    int shown = -1;
    // The row is searched for again because the inserted record has shifted it: o2 is now at 1, o3
    // at 2 and L1 at 1.
    for (int i = 0; i < view->lineModel()->rowCount(); ++i) {
        if (view->lineModel()->index(i).data(Qt::AccessibleTextRole).toString().contains(row))
            shown = i;
    }
    QVERIFY(shown > 0);  // the inserted record stands before it
    // The button is painted by the list rather than being a widget, so the click goes to the
    // viewport at the centre of the button's rectangle.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->actionRectOf(shown).center());
    QString byPointer;
    takeDialog(&byPointer);
    QCOMPARE(byPointer, byName);
    // So does Return on the row.
    view->setFocus();
    view->setCurrentIndex(view->lineModel()->index(shown));
    QTest::keyClick(view, Qt::Key_Return);
    QString byKey;
    takeDialog(&byKey);
    QCOMPARE(byKey, byName);
    // Name, pointer and Return each confirmed once, which makes three requests. All must name o2,
    // although o0 stood before it each time.
    if (confirms) {
        const auto written = m_server->requests();
        QCOMPARE(written.size(), 3);
        for (const auto& request : written)
            QCOMPARE(request.json(), fixtureObject(R"({"action":"finance","orderId":"o2"})"));
    }

    // Pressed while a refresh takes the record away: nothing opens.
    pressByName();
    page.setInputs(inputs(SubjectPlanningView::delivery, gone, planId));
    // Delivers the pending press now. Without this the count would be zero simply because the
    // press had not arrived yet.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(opened.count(), 0);
}

void SubjectPlanningPageTest::qrCookieGoesOnlyToThePlatform()
{
    // A second server on its own port stands for a foreign host and records what reaches it.
    FakePlatformServer other;
    m_server->on("GET", "/uploads/qr.png")
        .reply(200, pngBytes())
        .header("Content-Type", "image/png");
    m_server->on("GET", "/uploads/broken.png").reply(200, "not a picture");
    // The target is a good picture, so following the redirect would end in "loaded" and add a
    // second request for it.
    m_server->on("GET", "/uploads/moved.png").reply(302).header("Location", "/uploads/qr.png");
    // A valid PNG followed by 5 × 1024 × 1024 zero bytes. The start would decode, so only the size
    // limit can make this one "broken".
    m_server->on("GET", "/uploads/huge.png")
        .reply(200, pngBytes() + QByteArray(5 * 1024 * 1024, '\0'));
    other.on("GET", "/x.png").reply(200, pngBytes());
    // "@host" would make the platform's address name another host; a full address is fetched
    // as it is, without the cookie.
    const QString foreign = QStringLiteral("@127.0.0.1:%1/x.png").arg(other.port());
    const QString full = QStringLiteral("http://127.0.0.1:%1/x.png").arg(other.port());
    JsonObject document = fixtureObject(kWorkspace);
    JsonArray methods;
    // The order here fixes the label indexes checked below. The empty path adds no imagePath at
    // all, which is the placeholder case at index 3.
    for (const QString& path :
         {QStringLiteral("/uploads/qr.png"), foreign, QStringLiteral("/uploads/broken.png"),
          QString(), QStringLiteral("/uploads/moved.png"), QStringLiteral("/uploads/huge.png"),
          QStringLiteral("\\bad path"), full}) {
        JsonObject method{{"id", "m"}, {"name", "收款"}};
        if (!path.isEmpty())
            method["imagePath"] = fromQString(path);
        methods.push_back(method);
    }
    // An inactive method gets no label: nine methods go in and eight labels are expected.
    methods.push_back(JsonObject{{"id", "off"}, {"active", false}});
    document["paymentMethods"] = methods;

    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, &m_toasts);
    page.setInputs(
        inputs(SubjectPlanningView::delivery, std::make_shared<const SectionedDocument>(document)));
    const auto labels = page.paymentQrLabels();
    QCOMPARE(labels.size(), size_t(8));
    // Pictures that need a request are awaited. Indexes 1, 3 and 6 are compared directly, since
    // they are settled without one.
    QTRY_COMPARE(labels[0]->property("qrState").toString(), QStringLiteral("loaded"));
    QCOMPARE(labels[1]->property("qrState").toString(), QStringLiteral("broken"));  // no address
    QTRY_COMPARE(labels[2]->property("qrState").toString(), QStringLiteral("broken"));
    QCOMPARE(labels[3]->property("qrState").toString(), QStringLiteral("placeholder"));
    QTRY_COMPARE(labels[4]->property("qrState").toString(),
                 QStringLiteral("broken"));  // no redirects
    QTRY_COMPARE(labels[5]->property("qrState").toString(), QStringLiteral("broken"));  // over 5 MB
    QCOMPARE(labels[6]->property("qrState").toString(), QStringLiteral("broken"));  // no URL
    QTRY_COMPARE(labels[7]->property("qrState").toString(), QStringLiteral("loaded"));
    // One request in total also shows that the redirect from moved.png was not followed.
    QCOMPARE(m_server->count("GET", "/uploads/qr.png"), 1);
    QCOMPARE(m_server->requestsTo("GET", "/uploads/qr.png").first().header("Cookie"),
             QByteArray("sid=secret"));
    // Only the full address reached the foreign server; the "@" path would have made this two.
    QCOMPARE(other.requests().size(), 1);
    QVERIFY(!other.requests().first().hasHeader("Cookie"));
    // Nothing went to the platform for the "@" path either.
    for (const auto& request : m_server->requests())
        QVERIFY2(!request.rawPath.contains(u'@'), qPrintable(request.rawPath));

    // A refresh keeps the loaded pictures: nothing is fetched again.
    page.setInputs(
        inputs(SubjectPlanningView::delivery, std::make_shared<const SectionedDocument>(document)));
    // The labels are asked for again, as the refresh may have replaced them. "loaded" is expected
    // at once, without waiting for a request.
    QCOMPARE(page.paymentQrLabels()[0]->property("qrState").toString(), QStringLiteral("loaded"));
    QCOMPARE(m_server->count("GET", "/uploads/qr.png"), 1);
    QCOMPARE(other.requests().size(), 1);
}

// Uses 5000 plans to make sure that the cost of painting depends on the visible rows and not on
// the length of the list.
void SubjectPlanningPageTest::planListPaintsOnlyVisibleRows()
{
    JsonArray plans;
    for (int i = 0; i < 5000; ++i)
        plans.push_back(JsonObject{{"id", "p" + std::to_string(i)},
                                   {"studentName", "学生" + std::to_string(i)}});
    JsonObject document;
    document["plans"] = plans;
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::progress, &m_toasts);
    page.resize(1000, 700);
    page.setInputs(
        inputs(SubjectPlanningView::progress, std::make_shared<const SectionedDocument>(document)));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Grabbing the page forces a paint, so the data calls it causes are in the counter before it
    // is read.
    page.grab();
    const qint64 first = page.planModel()->dataCalls();
    // Even a single call per row would come to 5000, so staying below 2000 shows that most rows
    // were never asked for.
    QVERIFY2(first < 2000, qPrintable(QString::number(first)));
    // A refresh with the same number of plans asks again only for what is shown.
    page.setInputs(
        inputs(SubjectPlanningView::progress, std::make_shared<const SectionedDocument>(document)));
    page.grab();
    // The counter keeps running, so the first reading is subtracted to get the cost of the refresh
    // and its repaint alone.
    QVERIFY(page.planModel()->dataCalls() - first < 2000);
    QCOMPARE(page.countsLabel()->text(), QStringLiteral("5000 名学生 · 0 节待交付 · 0 笔待流转"));
}

QTEST_MAIN(SubjectPlanningPageTest)
#include "subject_planning_page_test.moc"
