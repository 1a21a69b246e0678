// The classroom page offscreen: the console handed over by the root stays the same widget across
// tabs and refreshes; cards, role-gated buttons and dialogs; and the whole round against the
// platform simulator: a student submits, the teacher reviews and sends a lesson's feedback.

#include "core/api/api_client.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/ports/attachment_picker.h"
#include "fake_date_time_picker.h"
#include "features/subject_planning/assignment_dialog.h"
#include "features/subject_planning/attachment_chips.h"
#include "features/subject_planning/feedback_dialog.h"
#include "features/subject_planning/review_dialog.h"
#include "features/subject_planning/submission_dialog.h"
#include "features/subject_planning/classroom_lists.h"
#include "features/subject_planning/subject_planning_classroom_page.h"
#include "features/subject_planning/plan_list_model.h"
#include "ui/choice_list_view.h"
#include "features/subject_planning/line_list_view.h"
#include "core/json/lenient.h"
#include <QLabel>
#include "accessibility_walker.h"
#include "demo_simulator.h"
#include "ui/accessibility.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollArea>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QCoro/QCoroTimer>

using namespace taliro;
using namespace taliro::subject_planning;

// Lets a QDialog pointer travel in a QVariant, which is how QSignalSpy stores the argument of
// dialogOpened and how the tests read it back with value<QDialog*>(). The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QDialog*)

namespace {

// Stands in for the system's file dialog: a test sets the files to be answered beforehand and
// afterwards reads which dialog titles were asked for.
class ListPicker : public AttachmentPicker
{
public:
    // Finishes without suspending. The list is copied into the answer, so another pick returns the
    // same files until the test changes them.
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) override
    {
        titles.append(options.dialogTitle);
        co_return files;
    }
    QList<PickedAttachment> files;
    QStringList titles;
};

// A signed-in client of the simulator and the document it fetched.
struct Session
{
    // Held by pointer so that the client keeps its address when the Session is moved; inputs()
    // captures that address.
    std::unique_ptr<ApiClient> api;
    // Replaced as a whole by refresh(), not edited in place, so whoever still holds the previous
    // document keeps an unchanged one.
    WorkspaceDocument document;
};

}  // namespace

class ClassroomPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void consoleSurvivesTabsAndRefreshes();
    void secondTabBuiltWhenShown_data();
    void secondTabBuiltWhenShown();
    void cardsAndRoles();
    void publishDialog();
    void actionsWaitWhileBusy();
    void studentSubmitsTeacherReviewsAndSendsFeedback();
    void feedbackButtonsArePressedByName();
    // Last: it styles the whole application as the client does.
    void themedColumnFollowsItsScrollBar();

private:
    Session signIn(const QString& account);
    SubjectPlanningClassroomInputs inputs(Session& session);
    QCoro::Task<void> refresh(Session* session);

    std::unique_ptr<platformsim::PlatformSimulator> m_simulator;
    std::vector<platformsim::DemoAccount> m_accounts;
    testing::RecordingToasts m_toasts;
    std::shared_ptr<testing::FakeDateTimePicker> m_dates;
    std::shared_ptr<ListPicker> m_files;
    // The page that refresh() hands new documents to, not owned. Tests that write through the page
    // set it and clear it before their local page is destroyed.
    SubjectPlanningClassroomPage* m_page = nullptr;
    // Compared by address in refresh(), so that a refresh of another session does not reach the
    // page.
    Session* m_session = nullptr;
    // Counts the refreshes requested in the current test; init() resets it.
    int m_refreshes = 0;
};

void ClassroomPageTest::initTestCase()
{
    // Registered by name before the first signal spy is created.
    qRegisterMetaType<QDialog*>();
}

// Each test gets its own simulator loaded from the demo folder, so what one test submits, reviews
// or sends is not seen by the next. The accounts are copied out before the workspace is moved into
// the simulator.
void ClassroomPageTest::init()
{
    platformsim::DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    m_accounts = workspace.accounts;
    m_simulator = std::make_unique<platformsim::PlatformSimulator>(std::move(workspace));
    m_toasts.texts.clear();
    m_refreshes = 0;
    m_dates = std::make_shared<testing::FakeDateTimePicker>();
    ui::DateTimePicker::install(m_dates);
    m_files = std::make_shared<ListPicker>();
}

// The date picker is installed globally, so it is taken out again here; the simulator goes last.
void ClassroomPageTest::cleanup()
{
    ui::DateTimePicker::install(nullptr);
    m_files.reset();
    m_simulator.reset();
}

// Logs in with the password found in the demo accounts, then fetches the bootstrap with the same
// client, so the answer is the one for that account. The order matters: the document reflects the
// role and the state of the simulator at this moment, and later writes by others show only after a
// refresh or a new sign-in.
Session ClassroomPageTest::signIn(const QString& account)
{
    Session session{std::make_unique<ApiClient>(m_simulator->baseUrl()), nullptr};
    for (const auto& entry : m_accounts) {
        if (entry.account == account) {
            JsonObject login{{"account", fromQString(entry.account)},
                             {"password", fromQString(entry.password)}};
            testing::waitForTask(session.api->post(QStringLiteral("/api/login"), login));
        }
    }
    const JsonObject raw = testing::waitForTask(session.api->get(QStringLiteral("/api/bootstrap")));
    session.document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(raw));
    return session;
}

// Fetches the bootstrap again and replaces the session's document. The page is looked at only
// after the answer has arrived, because a test may have cleared m_page while the request was
// running.
QCoro::Task<void> ClassroomPageTest::refresh(Session* session)
{
    ++m_refreshes;
    const JsonObject raw = co_await session->api->get(QStringLiteral("/api/bootstrap"));
    session->document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(raw));
    // The root hands every page the new document.
    if (m_page && m_session == session)
        m_page->setInputs(inputs(*session));
}

// Builds what the root would hand to the page: the current document, the two write operations, the
// refresh and the file picker. The callbacks keep plain pointers to the client and the session, so
// the Session has to outlive the page; the tests declare it first for that reason of lifetime.
SubjectPlanningClassroomInputs ClassroomPageTest::inputs(Session& session)
{
    ApiClient* client = session.api.get();
    Session* which = &session;
    return SubjectPlanningClassroomInputs{
        {session.document,
         [client](QString path, JsonObject body) { return client->post(path, body); },
         [client](QString path, JsonObject body) { return client->put(path, body); },
         [this, which] { return refresh(which); }},
        m_files};
}

// Follows one widget through tab changes and refreshes. Its text is the state to be kept: a
// console that was rebuilt would come back without it.
void ClassroomPageTest::consoleSurvivesTabsAndRefreshes()
{
    Session admin = signIn(QStringLiteral("admin"));
    SubjectPlanningClassroomPage page(&m_toasts);
    auto* console = new QLineEdit;  // stands in for the meeting console, with state of its own
    console->setText(QStringLiteral("会议入口 123"));
    page.setMeetingConsole(console);
    page.setInputs(inputs(admin));
    page.resize(1200, 800);
    page.show();
    QCOMPARE(page.meetingConsole(), console);
    QCOMPARE(page.tabs()->currentIndex(), 0);
    QVERIFY(console->isVisible());

    page.tabButton(1)->click();
    QCOMPARE(page.controller()->tab(), 1);
    QVERIFY(!console->isVisible());
    page.tabButton(2)->click();
    // A QPointer turns null when its widget is deleted, so the check further down can tell a
    // destroyed console without touching freed memory.
    QPointer<QLineEdit> alive(console);
    // Refreshes, one with a document without plans, leave the console as it is.
    page.setInputs(inputs(admin));
    auto empty = std::make_shared<const SectionedDocument>();
    // Only the document is given, and it has no plans; the operations stay empty. The chosen tab
    // must survive this too.
    page.setInputs(SubjectPlanningClassroomInputs{{empty}});
    QCOMPARE(page.controller()->tab(), 2);
    page.tabButton(0)->click();
    QVERIFY(alive);
    QCOMPARE(page.meetingConsole(), console);
    // The console sits inside a container that is itself a page of the stack, hence two steps up
    // to reach the stack.
    QCOMPARE(console->parentWidget()->parentWidget(), page.tabs());
    QCOMPARE(console->text(), QStringLiteral("会议入口 123"));
    QVERIFY(console->isVisible());
}

// Tab 1 is the assignments and tab 2 the feedback. The rows cover the ways a tab can be reached:
// mouse, keyboard and a direct call of the controller.
void ClassroomPageTest::secondTabBuiltWhenShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("tab");
    QTest::newRow("assignments clicked") << QStringLiteral("click") << 1;
    QTest::newRow("feedback clicked") << QStringLiteral("click") << 2;
    QTest::newRow("arrow key from the meeting tab") << QStringLiteral("key") << 1;
    QTest::newRow("tab chosen by the controller") << QStringLiteral("controller") << 2;
}

// The assignments and the feedback are built the first time their tab shows, with what the
// page was handed by then (also the refreshes before it).
void ClassroomPageTest::secondTabBuiltWhenShown()
{
    QFETCH(QString, how);
    QFETCH(int, tab);
    Session admin = signIn(QStringLiteral("admin"));
    SubjectPlanningClassroomPage page(&m_toasts);
    page.setMeetingConsole(new QWidget);
    page.setInputs(inputs(admin));
    page.resize(1200, 800);
    page.show();
    // Real mouse and key events follow, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.surfaceBuilt());
    // A refresh that drops a plan, while the meeting tab shows.
    JsonObject fewer = admin.document->toObject();
    // One plan is removed so that the two documents can be told apart by their row count: if the
    // first had three plans, a tab built from it would list three rows, not two. At least two are
    // needed so that one remains to be selected.
    JsonArray plans = field(fewer, "plans").as_array();
    QVERIFY(plans.size() > 1);
    plans.pop_back();
    fewer["plans"] = plans;
    page.setInputs(
        SubjectPlanningClassroomInputs{{std::make_shared<const SectionedDocument>(fewer)}});
    QVERIFY(!page.surfaceBuilt());

    if (how == QLatin1String("click")) {
        QTest::mouseClick(page.tabButton(tab), Qt::LeftButton);
    } else if (how == QLatin1String("key")) {
        // Right goes to the meeting button, but Space goes to whichever widget has the focus
        // afterwards, so the wanted tab is chosen only if the arrow key moved the focus to its
        // button.
        page.tabButton(0)->setFocus();
        QTest::keyClick(page.tabButton(0), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    } else {
        page.controller()->setTab(tab);
    }
    QCOMPARE(page.controller()->tab(), tab);
    QVERIFY(page.surfaceBuilt());
    // Assignments and feedback share the second page of the stack, so the index is 1 for both
    // tabs; which of the two areas is visible tells them apart.
    QCOMPARE(page.tabs()->currentIndex(), 1);
    QVERIFY(!page.meetingConsole()->isVisible());
    // The plans of the refresh, the first one chosen and shown in the chosen tab.
    QCOMPARE(page.planModel()->rowCount(), int(plans.size()));
    QVERIFY(page.planList()->isVisible());
    // The name is checked for being non-empty because every title starts with an empty string,
    // which would make the comparison below meaningless.
    const QString student = textValue(field(plans.front().as_object(), "studentName"));
    QVERIFY(!student.isEmpty());
    QLabel* title = tab == 1 ? page.assignmentTitle() : page.feedbackTitle();
    QVERIFY(title->isVisible());
    QVERIFY2(title->text().startsWith(student), qPrintable(title->text()));
    QCOMPARE((tab == 1 ? page.assignmentArea() : page.feedbackArea())->isVisible(), true);
    QCOMPARE((tab == 1 ? page.feedbackArea() : page.assignmentArea())->isVisible(), false);

    // The cards span their list at any width, also after the window is made narrower or wider.
    ClassroomCardView* list = tab == 1 ? page.assignmentList() : page.lessonList();
    // The list may be hidden for the selected plan, in which case there is no card to measure.
    if (list->isVisible()) {
        QVERIFY(list->model()->rowCount() > 0);
        // A card spans its list when it starts at the left edge and is exactly as wide as the
        // viewport.
        const auto spans = [list] {
            const QRect card = list->visualRect(list->model()->index(0, 0));
            return card.left() == 0 && card.width() == list->viewport()->width();
        };
        // Layout runs in the event loop, so the width is polled rather than read once.
        QTRY_VERIFY(spans());
        // From the initial 1200 the window first gets narrower and then wider, so cards that only
        // grow or only shrink with their list would be caught.
        for (const int width : {1000, 1400}) {
            page.resize(width, 800);
            QTRY_COMPARE(page.width(), width);
            QTRY_VERIFY2(spans(),
                         qPrintable(QStringLiteral("%1: card %2, list %3")
                                        .arg(width)
                                        .arg(list->visualRect(list->model()->index(0, 0)).width())
                                        .arg(list->viewport()->width())));
        }
    }

    // Back to the meeting tab and a refresh: the built tab follows it.
    page.tabButton(0)->click();
    // This document still has the plan dropped above, so the row count must rise by one again.
    page.setInputs(inputs(admin));
    QCOMPARE(page.planModel()->rowCount(), int(field(*admin.document, "plans").as_array().size()));
}

// Checks the cards through their model and the buttons through their own flags, first as admin and
// then as a student, each with a page of its own.
void ClassroomPageTest::cardsAndRoles()
{
    Session admin = signIn(QStringLiteral("admin"));
    SubjectPlanningClassroomPage page(&m_toasts);
    page.setMeetingConsole(new QWidget);
    page.setInputs(inputs(admin));
    page.controller()->setTab(1);
    // The first plan is selected; the admin publishes and reviews but submits nothing.
    QCOMPARE(page.assignmentTitle()->text(), QStringLiteral("张子涵的作业"));
    // This page is not shown, so isVisible() would be false for each of its widgets; isHidden()
    // tells whether the button itself was hidden for the role.
    QVERIFY(!page.publishButton()->isHidden());
    // A reference into the model, read before anything hands the page another document.
    const auto& cards = page.assignmentList()->cardModel()->cards();
    QCOMPARE(cards.size(), size_t(3));
    QCOMPARE(cards[0].buttons.size(), size_t(1));
    QCOMPARE(cards[0].buttons[0].text, QStringLiteral("批改作业"));
    QVERIFY(cards[1].buttons.empty());  // already reviewed
    QVERIFY(page.assignmentList()
                ->cardModel()
                ->index(0)
                .data(Qt::AccessibleTextRole)
                .toString()
                .contains(QStringLiteral("导数压轴题讲义.pdf")));

    // Choosing another plan from the keyboard updates both tabs.
    page.planList()->setCurrentIndex(page.planModel()->index(2));
    QTest::keyClick(page.planList(), Qt::Key_Return);
    QCOMPARE(page.controller()->selectedPlanId(), QStringLiteral("plan-3003"));
    // The assignments tab is still the chosen one, so this shows that the feedback follows the
    // selection while it is out of view.
    QCOMPARE(page.feedbackTitle()->text(), QStringLiteral("王雨桐的课后反馈"));
    QVERIFY(page.planModel()->index(2).data(PlanListModel::SelectedRole).toBool());

    // A student sees only submit buttons, on every assignment.
    Session student = signIn(QStringLiteral("zhangzihan"));
    SubjectPlanningClassroomPage studentPage(&m_toasts);
    studentPage.setMeetingConsole(new QWidget);
    studentPage.setInputs(inputs(student));
    // The student's page has no publish button, and the loop below requires exactly one button on
    // each card, with the submit action.
    QVERIFY(studentPage.publishButton()->isHidden());
    for (const ClassroomCard& card : studentPage.assignmentList()->cardModel()->cards()) {
        QCOMPARE(card.buttons.size(), size_t(1));
        QCOMPARE(card.buttons[0].action, CardAction::submit);
    }
    QCOMPARE(studentPage.assignmentList()->cardModel()->cards()[0].buttons[0].text,
             QStringLiteral("补充提交"));
}

// Takes the dialog from its refusals to a published assignment, then reads the result from the
// card the refreshed document brings.
void ClassroomPageTest::publishDialog()
{
    Session admin = signIn(QStringLiteral("admin"));
    // With both pointers set, the refresh after publishing reaches this page; otherwise the new
    // card would not appear.
    m_session = &admin;
    SubjectPlanningClassroomPage page(&m_toasts);
    m_page = &page;
    // The clock counts in microseconds, hence the factor 1000. Fixing it at 1 March 2025, 09:00
    // makes the range offered by the date picker predictable.
    page.setClock(
        [] { return QDateTime(QDate(2025, 3, 1), QTime(9, 0)).toMSecsSinceEpoch() * 1000; });
    page.setMeetingConsole(new QWidget);
    page.setInputs(inputs(admin));
    page.controller()->setTab(1);
    page.show();
    // The spy has to be connected before the click. Its first argument is the dialog, and
    // takeFirst() removes the entry so that a later dialog is again the first one.
    QSignalSpy opened(&page, &SubjectPlanningClassroomPage::dialogOpened);
    page.publishButton()->click();
    auto* dialog = qobject_cast<AssignmentDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QVERIFY(dialog);
    QCOMPARE(dialog->width(), AssignmentDialog::kWidth);

    // The checks run in order, name before due time, and a refused submit leaves the dialog in use
    // for the next step.
    dialog->submitButton()->click();
    QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("请填写作业名称"));
    // The spaces around the name are there on purpose: the card at the end must carry it trimmed.
    dialog->titleEdit()->setText(QStringLiteral("  函数单调性练习 "));
    dialog->submitButton()->click();
    QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("请选择截止时间"));
    m_dates->answer = std::nullopt;  // cancelled: unchanged
    dialog->dueButton()->click();
    QVERIFY(dialog->dueEdit()->text().isEmpty());
    m_dates->answer = QDateTime(QDate(2025, 3, 7), QTime(20, 0));
    dialog->dueButton()->click();
    QCOMPARE(dialog->dueEdit()->text(), QStringLiteral("2025-03-07 20:00"));
    const ui::DateTimePickOptions& options = m_dates->picks.back();
    // The range starts on the day of the fixed clock and ends 730 days later, on 1 March 2027.
    QCOMPARE(options.firstDate, QDate(2025, 3, 1));
    QCOMPARE(options.lastDate, QDate(2025, 3, 1).addDays(730));
    // The first pick was cancelled and the field was still empty, so the 20:00 proposed here comes
    // from the dialog and not from an earlier choice.
    QCOMPARE(options.timeStepOpensAt, std::optional<QTime>(QTime(20, 0)));

    // The folder is removed when the test ends, so the file is still on disk while it is uploaded.
    QTemporaryDir dir;
    QFile file(dir.filePath("Report.PDF"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    // Both entries point to the same file of four bytes, the length of "%PDF"; only their names
    // differ, which is enough to see which one was removed.
    m_files->files = {PickedAttachment{"Report.PDF", file.fileName(), 4},
                      PickedAttachment{"b.pdf", file.fileName(), 4}};
    dialog->attachments()->pickButton()->click();
    // The picker is a coroutine, so the files may arrive after the click has returned.
    QTRY_COMPARE(dialog->attachments()->files().size(), 2);
    QCOMPARE(m_files->titles, QStringList{"选择作业附件"});
    // Index 1 is "b.pdf". What remains is "Report.PDF", the one file counted in the message and
    // shown on the card.
    dialog->attachments()->removeButtons().at(1)->click();
    QCOMPARE(dialog->attachments()->files().size(), 1);

    // Library resources: ticked order kept; an entry without id cannot be ticked.
    const auto& boxes = dialog->resourceBoxes();
    QVERIFY(boxes.size() >= 2);
    boxes[1]->setChecked(true);
    boxes[0]->setChecked(true);
    dialog->submitButton()->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{"作业已发布，共 1 个本地附件"});
    // One publish asks for exactly one refresh, also with an attachment and library resources.
    QCOMPARE(m_refreshes, 1);
    // Fetched after the refresh, since the cards come from the new document.
    const auto& cards = page.assignmentList()->cardModel()->cards();
    QCOMPARE(cards.back().title, QStringLiteral("函数单调性练习"));
    QCOMPARE(cards.back().attachmentChips, QStringList{"Report.PDF"});
    QCOMPARE(cards.back().chip, QStringLiteral("待提交"));
    QCOMPARE(cards.back().lines.first(), QStringLiteral("截止：2025-03-07 20:00"));
    // The page is about to be destroyed; a refresh that still reached it would call into a dead
    // object.
    m_page = nullptr;
}

// The two sessions share one simulator, which is how the student's work gets to the teacher. Each
// step depends on the one before: the submission makes the review possible, and the saved draft
// makes sending possible.
void ClassroomPageTest::studentSubmitsTeacherReviewsAndSendsFeedback()
{
    // The student adds a text to "物理受力分析专项" (the third card).
    Session student = signIn(QStringLiteral("zhangzihan"));
    m_session = &student;
    {
        // The block ends the student's page before the teacher's is created, so that m_page refers
        // to one live page at a time.
        SubjectPlanningClassroomPage page(&m_toasts);
        m_page = &page;
        page.setMeetingConsole(new QWidget);
        page.setInputs(inputs(student));
        page.controller()->setTab(1);
        page.show();
        QSignalSpy opened(&page, &SubjectPlanningClassroomPage::dialogOpened);
        // Opens the dialog by tab, card id and action. The id is read from the card, so the test
        // relies on the position in the list, not on a fixed id.
        page.openCardAction(1, page.assignmentList()->cardModel()->cards()[2].id,
                            CardAction::submit);
        auto* dialog = qobject_cast<SubmissionDialog*>(opened.takeFirst().at(0).value<QDialog*>());
        QVERIFY(dialog);
        // With neither text nor file the dialog refuses. Text alone is enough, which is why the
        // message below counts 0 attachments.
        dialog->submitButton()->click();
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("请填写说明或至少选择一个文件"));
        dialog->textEdit()->setPlainText(QStringLiteral(" 受力图已画完 "));
        dialog->submitButton()->click();
        QTRY_COMPARE(m_toasts.texts, QStringList{"作业已提交，共 0 个附件"});
        QCOMPARE(page.assignmentList()->cardModel()->cards()[2].chip, QStringLiteral("已提交"));
        m_page = nullptr;
    }

    // The teacher reviews it, then saves and sends a lesson's feedback.
    Session teacher = signIn(QStringLiteral("sunhaoran"));
    m_session = &teacher;
    // The messages are compared as a whole list, so the student's must be gone first.
    m_toasts.texts.clear();
    SubjectPlanningClassroomPage page(&m_toasts);
    m_page = &page;
    page.setMeetingConsole(new QWidget);
    page.setInputs(inputs(teacher));
    page.controller()->setTab(1);
    page.show();
    QSignalSpy opened(&page, &SubjectPlanningClassroomPage::dialogOpened);
    // The one button is the review, offered now that there is a submission; after the review the
    // card has none.
    QCOMPARE(page.assignmentList()->cardModel()->cards()[2].buttons.size(), size_t(1));
    page.openCardAction(1, page.assignmentList()->cardModel()->cards()[2].id, CardAction::review);
    auto* review = qobject_cast<ReviewDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QVERIFY(review);
    QCOMPARE(review->windowTitle(), QStringLiteral("批改物理受力分析专项"));
    review->textEdit()->setPlainText(QStringLiteral("受力图规范，第 3 题摩擦力方向画反了。"));
    review->submitButton()->click();
    QTRY_COMPARE(m_toasts.texts, QStringList{"批改已保存"});
    // Copied, because a later refresh replaces the cards in the model.
    const ClassroomCard reviewed = page.assignmentList()->cardModel()->cards()[2];
    QCOMPARE(reviewed.chip, QStringLiteral("已批改"));
    QVERIFY(reviewed.buttons.empty());
    QCOMPARE(reviewed.footer, QStringLiteral("老师批改：受力图规范，第 3 题摩擦力方向画反了。"));

    // lesson-2 has no feedback yet: the dialog starts empty and saves all seven keys.
    page.controller()->setTab(2);
    QCOMPARE(page.lessonList()->cardModel()->cards()[1].buttons[0].text,
             QStringLiteral("填写课后反馈"));
    page.openCardAction(2, page.lessonList()->cardModel()->cards()[1].id, CardAction::editFeedback);
    auto* feedback = qobject_cast<FeedbackDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QVERIFY(feedback);
    QCOMPARE(feedback->windowTitle(), QStringLiteral("填写课后反馈"));
    // Field 4 is the one stored under "gains", as the record below confirms. The other fields are
    // left as they are.
    feedback->fieldEdit(4)->setPlainText(QStringLiteral("会用导数判断单调区间"));
    feedback->submitButton()->click();
    // The review's message is still in the list, so the draft's is the second.
    QTRY_COMPARE(m_toasts.texts.size(), 2);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("反馈草稿已保存到成长档案"));
    // The record belongs to the controller's current document, so it is read before the next write
    // brings another one.
    const JsonObject* saved = page.controller()->feedbackRecord(QStringLiteral("lesson-2"));
    QVERIFY(saved);
    QCOMPARE(textValue(field(*saved, "gains")), QStringLiteral("会用导数判断单调区间"));
    // A field nobody filled in is saved as a string too, not left out of the record.
    QVERIFY(field(*saved, "encouragement").is_string());
    ClassroomCard lesson = page.lessonList()->cardModel()->cards()[1];
    QCOMPARE(lesson.chip, QStringLiteral("待填写/待发送"));
    QCOMPARE(lesson.lines.last(), QStringLiteral("本次收获：会用导数判断单调区间"));
    // A saved draft adds a second button for sending. Once the feedback is sent, the card goes
    // back to a single button.
    QCOMPARE(lesson.buttons.size(), size_t(2));

    // Sending from the keyboard: Right moves to the send button, Return presses it.
    page.lessonList()->setFocus();
    // Row 1 is the lesson just saved. Right moves from its first button to the second, the send
    // button.
    page.lessonList()->setCurrentIndex(page.lessonList()->cardModel()->index(1));
    QTest::keyClick(page.lessonList(), Qt::Key_Right);
    QTest::keyClick(page.lessonList(), Qt::Key_Return);
    QTRY_COMPARE(m_toasts.texts.size(), 3);
    QCOMPARE(m_toasts.texts.last(), QStringLiteral("课后反馈已发送到服务群"));
    lesson = page.lessonList()->cardModel()->cards()[1];
    QCOMPARE(lesson.chip, QStringLiteral("已发送"));
    QCOMPARE(lesson.buttons.size(), size_t(1));
    QCOMPARE(lesson.buttons[0].text, QStringLiteral("查看/修改课后反馈"));
    // Saving again updates the one record of that lesson.
    int records = 0;
    // Each match adds 1, as a true comparison counts as 1. Saving and then sending must have
    // written to the same record, so the sum is 1 and not 2.
    for (const JsonObject* record : page.controller()->snapshot().lessonFeedbacks())
        records += textValue(field(*record, "lessonId")) == QLatin1String("lesson-2");
    QCOMPARE(records, 1);
    m_page = nullptr;
}

// The buttons of the feedback cards are push buttons under their card, found by their text;
// "Press" runs what a click on them runs, on the card it was pressed on even when a refresh moved
// the card meanwhile.
void ClassroomPageTest::feedbackButtonsArePressedByName()
{
    // Installed before the page is created and before its accessible tree is read.
    ui::installAccessibility();
    Session admin = signIn(QStringLiteral("admin"));
    m_session = &admin;
    SubjectPlanningClassroomPage page(&m_toasts);
    m_page = &page;
    page.setMeetingConsole(new QWidget);
    page.setInputs(inputs(admin));
    page.resize(1200, 900);
    page.show();
    page.tabButton(2)->click();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy opened(&page, &SubjectPlanningClassroomPage::dialogOpened);

    // The lesson without feedback: "填写课后反馈" opens the empty form.
    auto nodes = testing::accessibleTree(&page);
    // Points into the list of nodes, so it must not be used once that list is read again below.
    const testing::AccessibleNode* write
        = testing::rowControl(nodes, QString(), QStringLiteral("填写课后反馈"));
    QVERIFY2(write, qPrintable(testing::showingNames(nodes).join(QStringLiteral(" | "))));
    QVERIFY(testing::doAccessibleAction(*write, QAccessibleActionInterface::pressAction()));
    // The press may take effect in a later turn of the event loop, so the dialog is waited for.
    QTRY_COMPARE(opened.count(), 1);
    auto* form = qobject_cast<FeedbackDialog*>(opened.takeFirst().at(0).value<QDialog*>());
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("填写课后反馈"));
    // Closes the form without saving, so the lesson stays as it was and no message is added.
    form->reject();

    // The English lesson's saved draft: its second button sends it. A lesson that comes before
    // it arrives with a refresh before the press does.
    nodes = testing::accessibleTree(&page);
    const testing::AccessibleNode* send
        = testing::rowControl(nodes, QStringLiteral("英语"), QStringLiteral("确认发送到服务群"));
    QVERIFY2(send, qPrintable(testing::showingNames(nodes).join(QStringLiteral(" | "))));
    // The card's own name leaves the button's text out, so a screen reader does not read it twice;
    // the card's two children are its two buttons.
    QVERIFY(!send->iface->parent()->text(QAccessible::Name).contains(send->name));
    QCOMPARE(send->iface->parent()->childCount(), 2);
    QVERIFY(testing::doAccessibleAction(*send, QAccessibleActionInterface::pressAction()));
    // The document is changed as a copy and handed over before the event loop runs again. The new
    // lesson goes to the front and moves the English one a row down, so a press that remembered
    // the row would act on the wrong lesson.
    JsonObject moved = admin.document->toObject();
    for (JsonValue& plan : moved["plans"].as_array()) {
        // Only the plan whose lessons are on show needs the extra one.
        if (textValue(field(plan.as_object(), "id")) != QLatin1String("plan-3001"))
            continue;
        JsonArray& lessons = plan.as_object()["upcomingLessons"].as_array();
        JsonObject earlier{{"id", "lesson-0"}, {"subjectName", "语文"}, {"courseType", "体验课"}};
        lessons.insert(lessons.begin(), JsonValue(std::move(earlier)));
    }
    // The operations stay those of the session; just the document is exchanged, so sending still
    // reaches the simulator.
    SubjectPlanningClassroomInputs refreshed = inputs(admin);
    refreshed.document = makeWorkspaceDocument(moved);
    page.setInputs(std::move(refreshed));
    QCOMPARE(page.lessonList()->cardModel()->cards()[0].id, QStringLiteral("lesson-0"));
    QTRY_COMPARE(m_toasts.texts, QStringList{"课后反馈已发送到服务群"});
    // No form opened, so the press ran the second button and not the first, which edits.
    QCOMPARE(opened.count(), 0);
    // Looked up by id, because the refresh after sending brings the simulator's own lessons,
    // without the inserted one, and the rows shift again.
    const ClassroomCard* sent
        = findByKey(page.lessonList()->cardModel()->cards(), QStringLiteral("lesson-3"));
    QVERIFY(sent);
    QCOMPARE(sent->chip, QStringLiteral("已发送"));
    m_page = nullptr;
}

namespace {

// A write that stays unfinished for a moment: it counts the call at once, then suspends on a timer
// of zero milliseconds. It cannot complete before the event loop runs, which keeps the controller
// busy for the checks in between.
QCoro::Task<JsonObject> answerAfterATurn(int* calls)
{
    ++*calls;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    co_return JsonObject();
}

}  // namespace

// Holds one write open and tries to start others meanwhile. The count of put calls shows whether a
// second one got through.
void ClassroomPageTest::actionsWaitWhileBusy()
{
    Session admin = signIn(QStringLiteral("admin"));
    SubjectPlanningClassroomPage page(&m_toasts);
    int calls = 0;
    // The pointer is passed on as a parameter, so the coroutine has its own copy and does not
    // depend on the lambda that started it.
    int* counter = &calls;
    page.setMeetingConsole(new QWidget);
    SubjectPlanningClassroomInputs held = inputs(admin);
    held.put = [counter](QString, JsonObject) { return answerAfterATurn(counter); };
    page.setInputs(held);
    page.controller()->setTab(1);
    page.show();
    QSignalSpy opened(&page, &SubjectPlanningClassroomPage::dialogOpened);

    // The task runs up to its first suspension when it is called, so the controller is busy by the
    // next line. It is kept in a variable to be awaited at the end.
    auto running = page.controller()->reviewAssignment(
        QStringLiteral("plan-3001"), QStringLiteral("as-1"), QStringLiteral("很好"));
    QVERIFY(page.controller()->isBusy());
    QVERIFY(!page.publishButton()->isEnabled());
    QVERIFY(!page.assignmentList()->cardModel()->isEnabled());
    // Neither the buttons nor a second write start anything; the switcher and the list stay usable.
    page.openCardAction(1, page.assignmentList()->cardModel()->cards()[0].id, CardAction::review);
    // A click on a disabled button emits nothing; the card action above is refused by the page
    // itself.
    page.publishButton()->click();
    QCOMPARE(opened.count(), 0);
    // The second review completes without calling put and without a message of its own, as the
    // totals at the end show.
    testing::waitForTask(page.controller()->reviewAssignment(
        QStringLiteral("plan-3001"), QStringLiteral("as-1"), QStringLiteral("again")));
    page.tabButton(2)->click();
    QCOMPARE(page.controller()->tab(), 2);
    page.controller()->select(QStringLiteral("plan-3002"));
    QCOMPARE(page.feedbackTitle()->text(), QStringLiteral("李明轩的课后反馈"));

    // The event loop runs here until the first write is done; then the buttons and cards must be
    // usable again.
    testing::waitForTask(std::move(running));
    QCOMPARE(calls, 1);
    QVERIFY(!page.controller()->isBusy());
    QVERIFY(page.publishButton()->isEnabled());
    QVERIFY(page.assignmentList()->cardModel()->isEnabled());
    QCOMPARE(m_toasts.texts, QStringList{"批改已保存"});
}

// With the client's theme, a student's assignments chosen right after the page shows fill
// their column: the column's scroll bar shows while the cards are first laid out and goes
// again, and the cards follow the column's final width.
void ClassroomPageTest::themedColumnFollowsItsScrollBar()
{
    taliro::testing::setUpAsTheClient(*qApp);
    Session student = signIn(QStringLiteral("zhangzihan"));
    SubjectPlanningClassroomPage page(&m_toasts);
    page.setMeetingConsole(new QWidget);
    page.setInputs(inputs(student));
    page.resize(1280, 820);
    page.show();
    // Chosen before the window is exposed, so the cards get their first layout while the window is
    // still settling.
    page.controller()->setTab(1);
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollArea* area = page.assignmentArea();
    ClassroomCardView* list = page.assignmentList();
    QVERIFY(list->isVisible());
    // First the content has to match the viewport, whose width changes when the scroll bar comes
    // or goes.
    QTRY_COMPARE(area->widget()->width(), area->viewport()->width());
    const QMargins margins = area->widget()->layout()->contentsMargins();
    // The list gets what the margins leave: with a viewport of 800 and margins of 20 on both sides
    // it must be 760 wide.
    QTRY_COMPARE(list->width(), area->viewport()->width() - margins.left() - margins.right());
    // The layout covers the whole content widget, which shows that it ran again after the last
    // change of size.
    QCOMPARE(area->widget()->layout()->geometry(), area->widget()->rect());
}

// Creates the application object and runs the slots in the order they are declared. The class is
// declared in a source file, so its generated moc code is included below.
QTEST_MAIN(ClassroomPageTest)

#include "classroom_page_test.moc"
