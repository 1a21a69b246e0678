// The group tools pane offscreen against a fake server: what a teacher, a parent and a manager
// see (members split 8 / 1, the review box with three of five requests, tooltips and notes), the
// contact card, the invite dialog's candidates and its request, a refused review, the feedback
// form from "生成" to "发群里", and the meeting bar and card buttons of the page.

#include "core/chat/chat_meeting_flow.h"
#include "core/chat/chat_test_support.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/group_invite_review_list.h"
#include "features/chat/group_tools_pane.h"
#include "features/chat/invite_member_dialog.h"
#include "features/chat/lesson_feedback_tool.h"
#include "features/chat/meeting_status_bar.h"
#include "features/chat/message_bubble_delegate.h"
#include "ui/row_list_view.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Every test starts from this one document, so a changed entry shifts expectations in several of
// them. The service group g1 has nine members including the signed-in u1. Three lesson feedbacks
// on plan p1 make the next lesson number 4. Of the six invitation requests five are pending and r6
// is approved, so it must not be counted. The three meeting messages differ on purpose: k1 has an
// entry id and no meeting record, k2 matches a record with status ended, and k3 has no entry id.
const char* kDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班","planId":"p1","memberUserIds":["u1","m1","m2","m3","m4","m5","m6","m7","m8"]}],
  "users":[{"id":"u1","name":"我","role":"teacher"},{"id":"m1","name":"成员1","role":"student"},
           {"id":"m2","name":"成员2","role":"student"},{"id":"m3","name":"成员3","role":"student"},
           {"id":"m4","name":"成员4","role":"student"},{"id":"m5","name":"成员5","role":"student"},
           {"id":"m6","name":"成员6","role":"student"},{"id":"m7","name":"成员7","role":"student"},
           {"id":"m8","name":"成员8","role":"parent"},
           {"id":"c1","name":"候选乙","role":"teacher"},{"id":"c2","name":"候选甲","role":"advisor"},
           {"id":"c3","name":"平台","role":"platform_admin"},{"id":"r1p","name":"已邀请","role":"teacher"}],
  "contactUsers":[{"id":"u2","name":"李老师","role":"planner"}],
  "plans":[{"id":"p1","studentName":"小林"}],
  "lessonFeedbacks":[{"id":"f1","planId":"p1"},{"id":"f2","planId":"p1"},{"id":"f3","planId":"p1"}],
  "groupMemberRequests":[
    {"id":"r1","groupId":"g1","status":"pending","invitedUserId":"r1p","invitedUserName":"<b>已邀请</b>","invitedUserRole":"teacher"},
    {"id":"r2","groupId":"g1","status":"pending","invitedUserId":"x2","invitedUserName":"二","invitedUserRole":"parent"},
    {"id":"r3","groupId":"g1","status":"pending","invitedUserId":"x3","invitedUserName":"三","invitedUserRole":"parent"},
    {"id":"r4","groupId":"g1","status":"pending","invitedUserId":"x4","invitedUserName":"四","invitedUserRole":"parent"},
    {"id":"r5","groupId":"g1","status":"pending","invitedUserId":"x5","invitedUserName":"五","invitedUserRole":"parent"},
    {"id":"r6","groupId":"g1","status":"approved","invitedUserId":"x6","invitedUserName":"六","invitedUserRole":"parent"}],
  "groupMessages":[
    {"id":"k1","groupId":"g1","userId":"m1","kind":"meeting","meetingRoomId":8801,"meetingEntryId":"e1","text":"发起了视频会议","createdAt":"2024-05-01T08:03:00Z"},
    {"id":"k2","groupId":"g1","userId":"m1","kind":"meeting","meetingRoomId":8802,"meetingEntryId":"e2","text":"发起了视频会议","createdAt":"2024-05-01T08:02:00Z"},
    {"id":"k3","groupId":"g1","userId":"m1","kind":"meeting","meetingRoomId":8803,"text":"发起了视频会议","createdAt":"2024-05-01T08:01:00Z"}],
  "meetingRecords":[{"id":"mr2","status":"ended","meetingEntryId":"e2","roomId":8802}],
  "directMessages":[]
})";

// Brings up a whole chat page for one role and returns once a conversation is selected and its
// messages are loaded, so a test can assert at once. Member order matters: the page holds a
// pointer to the toasts and takes its inputs from the chat fixture, so it is declared last and
// destroyed first.
struct PaneFixture
{
    ChatFixture chat;
    testing::RecordingToasts toast;
    chat::ChatWorkspacePage page{&toast};

    explicit PaneFixture(const char* role) : chat(kDocument)
    {
        // The role has to be set before setInputs below, because that is when the page is handed
        // the user and builds its first view for them.
        chat.user["role"] = role;
        // No contexts: the pane reads the document.
        chat.server.on("GET", QStringLiteral("/api/chat/context")).reply(500, "{}");
        page.resize(1400, 900);
        page.show();
        page.setInputs(chat.inputs());
        // Selection and message loading finish through the event loop, hence the wait. The tests
        // go straight on to read group widgets that depend on a selected group.
        QTRY_VERIFY(page.controller()->selectedId() && !page.controller()->isLoadingMessages());
    }

    chat::GroupToolsPane* pane() const { return page.toolsPane(); }
    // Looks a widget up by object name anywhere under the page and aborts the whole run if there
    // is none, so callers may use the result without a null check. With several widgets of the
    // same name it returns the first one found.
    template<typename T>
    T* find(const char* name) const
    {
        T* found = page.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    // Collects the accessible names, not the displayed text, of the labels with this object name,
    // in child order. Labels that are hidden within the pane are skipped, so the result is what
    // the user gets to see even when spare labels exist.
    QStringList visibleTexts(const char* name) const
    {
        QStringList out;
        for (QLabel* label : page.findChildren<QLabel*>(QString::fromLatin1(name))) {
            // isVisibleTo asks about visibility relative to the pane, so the answer depends on
            // what the pane hides and not on whether the window itself is on screen.
            if (label->isVisibleTo(pane()))
                out << label->accessibleName();
        }
        return out;
    }
};

}  // namespace

class GroupToolsPaneTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, before the first test function, so the application setup is in
    // place before any page is built.
    void initTestCase() { taliro::testing::setUpAsTheClient(*qApp); }
    void whatTheRolesSee_data();
    void whatTheRolesSee();
    void contactCard();
    void inviteDialogOffersCandidatesAndRequests();
    void refusedReviewShowsTheServersText();
    void feedbackFromGenerateToSend();
    void feedbackPairShowsItsTextsWhole_data();
    void feedbackPairShowsItsTextsWhole();
    void toolsMadeWhenFirstShown();
    void meetingBarAndCardButtons();
};

void GroupToolsPaneTest::whatTheRolesSee_data()
{
    // The two flags vary separately: a teacher gets the feedback tool but cannot manage
    // invitations, a parent gets neither, and a tenant admin gets both. The manage flag drives
    // three expectations in the test: the invite button's name, the approve buttons and the note.
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<bool>("manage");
    QTest::newRow("teacher") << "teacher" << true << false;
    QTest::newRow("parent") << "parent" << false << false;
    QTest::newRow("tenant admin") << "tenant_admin" << true << true;
}

void GroupToolsPaneTest::whatTheRolesSee()
{
    QFETCH(QString, role);
    QFETCH(bool, feedback);
    QFETCH(bool, manage);
    PaneFixture f(role.toLatin1().constData());
    // Nine is the length of memberUserIds in g1, the signed-in user included. The next two titles
    // must add up to it: 8 + 1.
    QCOMPARE(f.find<QLabel>("chat-members-title")->text(), QStringLiteral("群成员（9）"));
    QCOMPARE(f.find<QLabel>("chat-members-online-title")->text(), QStringLiteral("在线成员（8）"));
    QCOMPARE(f.find<QLabel>("chat-members-offline-title")->text(), QStringLiteral("离线成员（1）"));
    QCOMPARE(f.find<QListView>("chat-members-online")->model()->rowCount(), 8);
    // Role order (teacher, parent, students by name): the last student is the ninth, offline.
    QCOMPARE(f.find<QListView>("chat-members-offline")
                 ->model()
                 ->index(0, 0)
                 .data(Qt::AccessibleTextRole)
                 .toString(),
             QStringLiteral("成员7，学生"));
    QCOMPARE(f.find<QToolButton>("chat-tool-feedback")->isVisibleTo(f.pane()), feedback);
    QCOMPARE(f.find<QToolButton>("chat-tool-meeting")->isVisibleTo(f.pane()), true);
    QCOMPARE(f.find<QToolButton>("chat-members-invite-button")->accessibleName(),
             manage ? QStringLiteral("邀请群成员") : QStringLiteral("申请邀请群成员"));
    QCOMPARE(f.find<QToolButton>("chat-members-search-button")->toolTip(),
             QStringLiteral("搜索群成员"));
    // The heading counts all five pending requests, while only the first three get a visible row.
    // The approved r6 appears in neither.
    QCOMPARE(f.find<QLabel>("chat-invite-review-heading")->text(), QStringLiteral("待确认邀请 5"));
    // The first invited name carries markup in the document and must come out with its tags as
    // literal characters. Together with the plain text format checked next, this keeps a user's
    // name from being rendered as rich text.
    QCOMPARE(f.visibleTexts("chat-invite-review-text"),
             (QStringList{QStringLiteral("<b>已邀请</b> · 伴学老师"), QStringLiteral("二 · 家长"),
                          QStringLiteral("三 · 家长")}));
    QCOMPARE(f.find<QLabel>("chat-invite-review-text")->textFormat(), Qt::PlainText);
    // The buttons are counted by visibility, not existence: each visible one adds 1. A manager has
    // one for each of the three rows shown, and the other roles have none.
    int approveButtons = 0;
    for (QPushButton* button :
         f.page.findChildren<QPushButton*>(QStringLiteral("chat-invite-approve")))
        approveButtons += button->isVisibleTo(f.pane());
    QCOMPARE(approveButtons, manage ? 3 : 0);
    QCOMPARE(f.find<QLabel>("chat-members-note")->text(),
             manage ? QStringLiteral("你可以管理邀请。新成员需要班主任或企业管理员确认后才能入群。")
                    : QStringLiteral("邀请新成员需要班主任或企业管理员确认后才能入群。"));
    // The member search filters the lists in place.
    f.find<QLineEdit>("chat-members-search")->setText(QStringLiteral("成员7"));
    // The split into the two lists is made after filtering. Unfiltered, 成员7 is ninth and offline;
    // as the only match it is first, so it moves to the online list and the offline count drops to
    // 0.
    QCOMPARE(f.find<QLabel>("chat-members-title")->text(), QStringLiteral("群成员（1）"));
    QCOMPARE(f.find<QLabel>("chat-members-offline-title")->text(), QStringLiteral("离线成员（0）"));
}

void GroupToolsPaneTest::contactCard()
{
    PaneFixture f("teacher");
    // u2 comes from contactUsers and is not in the group. The checks follow without a wait, so the
    // pane has to swap the group tools for the contact card within this call.
    f.page.controller()->selectContact(QStringLiteral("u2"));
    QVERIFY(!f.find<QWidget>("chat-group-tools")->isVisibleTo(f.pane()));
    QVERIFY(f.find<QWidget>("chat-contact-card")->isVisibleTo(f.pane()));
    QCOMPARE(f.find<QLabel>("chat-contact-name")->text(), QStringLiteral("李老师"));
    // The card shows the role's display name: planner in the document becomes 规划老师.
    QCOMPARE(f.find<QLabel>("chat-contact-role")->text(), QStringLiteral("规划老师"));
}

void GroupToolsPaneTest::inviteDialogOffersCandidatesAndRequests()
{
    PaneFixture f("teacher");
    // The reply has to be registered before the dialog sends its request.
    f.chat.server.on("POST", QStringLiteral("/api/service-groups/g1/member-requests"))
        .replyJson(200, fixtureObject(R"({"id":"r9"})"));
    chat::InviteMemberDialog* dialog = f.pane()->openInviteDialog();
    QVERIFY(dialog && dialog->isVisible());
    // Not members, not invited, not platform admins; by role name ("伴学老师" < "班主任" <
    // "规划老师").
    QStringList names;
    // Three people remain: the teacher c1, the advisor c2 and the planner u2, who is known only as
    // a contact. c3 drops out as a platform admin and r1p because request r1 for that user is
    // still pending.
    for (const JsonObject& person : dialog->candidates())
        names << textValue(field(person, "id"));
    QCOMPARE(names, (QStringList{"c1", "c2", "u2"}));
    QTest::keyClick(dialog->list(), Qt::Key_Down);
    // The row is set explicitly, so Return acts on c1 wherever the Down key before it left the
    // selection.
    dialog->list()->setCurrentIndex(dialog->list()->model()->index(0, 0));
    QTest::keyClick(dialog->list(), Qt::Key_Return);
    QTRY_COMPARE(f.toast.texts.size(), 1);
    QCOMPARE(f.toast.texts.front(), QStringLiteral("已邀请 候选乙，等待班主任/管理员确认"));
    const auto posts = f.chat.server.requestsTo(
        "POST", QStringLiteral("/api/service-groups/g1/member-requests"));
    // One key press must lead to exactly one request. The body is then compared byte for byte, so
    // the order of its keys matters too.
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.front().body,
             QByteArray(R"({"invitedUserId":"c1","note":"从原生聊天群工具发起邀请"})"));
}

void GroupToolsPaneTest::refusedReviewShowsTheServersText()
{
    PaneFixture f("tenant_admin");
    f.chat.server.on("PUT", QStringLiteral("/api/service-groups/g1/member-requests/r1"))
        .replyJson(403, fixtureObject(R"({"error":"只有班主任或企业管理员可以审核入群邀请"})"));
    // The first approve button belongs to r1, the first pending request, and that is the only
    // request the fake server has a PUT reply for here.
    auto* approve
        = f.page.findChildren<QPushButton*>(QStringLiteral("chat-invite-approve")).front();
    QTest::mouseClick(approve, Qt::LeftButton);
    // The button is disabled as soon as it is clicked, while the request is still under way, which
    // blocks a second click. This has to be checked before the wait below lets the reply arrive.
    QVERIFY(!approve->isEnabled());
    QTRY_COMPARE(f.toast.texts.size(), 1);
    QCOMPARE(f.toast.texts.front(), QStringLiteral("只有班主任或企业管理员可以审核入群邀请"));
    // After a refusal the button is usable again, so the manager can retry.
    QVERIFY(approve->isEnabled());
    QCOMPARE(
        f.chat.server.requestsTo("PUT", QStringLiteral("/api/service-groups/g1/member-requests/r1"))
            .front()
            .body,
        QByteArray(R"({"action":"approve"})"));
    // A refused approval changes nothing in the list: still five pending and three rows shown.
    QCOMPARE(f.find<QLabel>("chat-invite-review-heading")->text(), QStringLiteral("待确认邀请 5"));
    QCOMPARE(f.visibleTexts("chat-invite-review-text").size(), 3);
}

// The group tools are made when a group is first selected and the feedback form when it is
// first opened; made late, they work as if made with the page: the files and history tools the
// page wired before are enabled, and Tab goes from the feedback tool into its form.
void GroupToolsPaneTest::toolsMadeWhenFirstShown()
{
    // The page is set up by hand here because PaneFixture already hands over the inputs in its
    // constructor, and this test has to look at the page before any group is selected.
    ChatFixture chat(kDocument);
    chat.user["role"] = "teacher";
    chat.server.on("GET", QStringLiteral("/api/chat/context")).reply(500, "{}");
    testing::RecordingToasts toast;
    chat::ChatWorkspacePage page(&toast);
    page.resize(1400, 900);
    page.show();
    page.activateWindow();
    // Keyboard focus works only in an active window, and both setFocus and the Tab step further
    // down depend on it.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // Before any inputs arrive the group tools do not exist at all, which is more than being
    // hidden, and the contact card stands in their place.
    QVERIFY(!page.findChild<QWidget*>(QStringLiteral("chat-group-tools")));
    QVERIFY(page.findChild<QWidget*>(QStringLiteral("chat-contact-card"))->isVisible());

    page.setInputs(chat.inputs());
    QTRY_VERIFY(page.controller()->selectedId() && !page.controller()->isLoadingMessages());
    auto* tools = page.findChild<QWidget*>(QStringLiteral("chat-group-tools"));
    QVERIFY(tools && tools->isVisible());
    QVERIFY(page.findChild<QToolButton*>(QStringLiteral("chat-tool-files"))->isEnabled());
    QVERIFY(page.findChild<QToolButton*>(QStringLiteral("chat-tool-history"))->isEnabled());
    // Searched by type alone, so the form would be found under any object name. It must not exist
    // until the feedback tool is used.
    QVERIFY(!page.findChild<chat::LessonFeedbackTool*>());

    auto* feedback = page.findChild<QToolButton*>(QStringLiteral("chat-tool-feedback"));
    feedback->setFocus();
    // Space presses the focused button as a click would, and the form is expected to exist as soon
    // as the key event has been handled.
    QTest::keyClick(feedback, Qt::Key_Space);
    chat::LessonFeedbackTool* form = page.toolsPane()->feedbackTool();
    QVERIFY(form && form->isVisible());
    // Three feedbacks already exist for plan p1, so the form proposes 3 + 1 = 4.
    QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("chat-feedback-lesson-no"))->text(),
             QStringLiteral("4"));
    QTest::keyClick(feedback, Qt::Key_Tab);
    // The form was created after its neighbours, so its place in the tab order has to be set
    // explicitly or Tab would lead elsewhere. With no focused widget at all the check fails too,
    // and the message reads "none".
    QVERIFY2(form->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QStringLiteral("none")));
    // Closed and opened again, it is the same form.
    QTest::mouseClick(feedback, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QTest::mouseClick(feedback, Qt::LeftButton);
    // Comparing the pointers shows that reopening reuses the form and does not build a second one.
    QCOMPARE(page.toolsPane()->feedbackTool(), form);
    QVERIFY(form->isVisible());
}

void GroupToolsPaneTest::feedbackFromGenerateToSend()
{
    PaneFixture f("teacher");
    // The feedback id contains a slash on purpose. It has to be percent-encoded as fb%2F9 in the
    // PUT path below, or it would be split into two path segments and miss the registered reply.
    f.chat.server.on("POST", QStringLiteral("/api/lesson-feedbacks"))
        .replyJson(200, fixtureObject(R"({"id":"fb/9","aiDraft":"","aiGenerated":false})"));
    f.chat.server.on("PUT", QStringLiteral("/api/lesson-feedbacks/fb%2F9"))
        .replyJson(200, JsonObject());
    QTest::mouseClick(f.find<QToolButton>("chat-tool-feedback"), Qt::LeftButton);
    chat::LessonFeedbackTool* tool = f.pane()->feedbackTool();
    QVERIFY(tool->isVisibleTo(f.pane()));
    auto* lesson = f.find<QLineEdit>("chat-feedback-lesson-no");
    QCOMPARE(lesson->text(), QStringLiteral("4"));
    QCOMPARE(f.find<QLabel>("chat-feedback-student")->text(), QStringLiteral("小林"));
    // Text that is not a number is not refused: the request below carries lessonNo 1 in its place.
    lesson->setText(QStringLiteral("abc"));
    auto* send = f.find<QPushButton>("chat-feedback-send");
    // Nothing has been generated yet, so there is nothing to send.
    QVERIFY(!send->isEnabled());
    QTest::mouseClick(f.find<QPushButton>("chat-feedback-generate"), Qt::LeftButton);
    // The tool stays busy until the server has answered, and the request body and message are read
    // only after that.
    QTRY_VERIFY(!tool->isBusy());
    const QByteArray body
        = f.chat.server.requestsTo("POST", QStringLiteral("/api/lesson-feedbacks")).front().body;
    // Only the start of the body is compared, so fields after focusPoint are free to change. The
    // plan id comes from the group, not from anything typed.
    QVERIFY(body.startsWith(
        R"({"planId":"p1","lessonNo":1,"lessonType":"伴学","focusPoint":"本节课核心知识点与错题讲解",)"));
    // The reply has aiGenerated false and an empty draft, which selects the message for the
    // fallback case.
    QCOMPARE(tool->message(), QStringLiteral("已生成兜底草稿；平台 AI 未就绪时也不阻塞老师发送。"));
    // An empty draft cannot be sent until the teacher writes one.
    QVERIFY(!send->isEnabled());
    // The spaces around the draft are there to be trimmed: the PUT body below carries the text
    // without them.
    f.find<QPlainTextEdit>("chat-feedback-draft")->setPlainText(QStringLiteral("  今天表现很好  "));
    QVERIFY(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_VERIFY(!tool->isBusy());
    QCOMPARE(f.chat.server.requestsTo("PUT", QStringLiteral("/api/lesson-feedbacks/fb%2F9"))
                 .front()
                 .body,
             QByteArray(R"({"aiDraft":"今天表现很好","sent":true})"));
    QCOMPARE(tool->message(), QStringLiteral("已发送到服务群，并计入有效课次。"));
    // Once sent, the form moves on from the lesson just used, 1 + 1 = 2, and not from the 4 it
    // first proposed. The draft and the feedback id are cleared with it.
    QCOMPARE(lesson->text(), QStringLiteral("2"));
    QCOMPARE(f.find<QPlainTextEdit>("chat-feedback-draft")->toPlainText(), QString());
    QVERIFY(!tool->feedbackId());
    // A refresh with the same plan keeps the number.
    f.chat.bumpRevision();
    // The document still lists three feedbacks, so working the number out afresh would give 4
    // again. Staying at 2 shows that a refresh leaves the form's own number alone while the plan
    // is the same.
    f.page.setInputs(f.chat.inputs());
    QCOMPARE(lesson->text(), QStringLiteral("2"));
}

void GroupToolsPaneTest::feedbackPairShowsItsTextsWhole_data()
{
    // An empty score means the form's default text is kept, and it also stands for the expected
    // layout: side by side at all three window sizes. Only the row with the longer text expects
    // the fields one above the other.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("score");
    QTest::newRow("1400x900") << QSize(1400, 900) << QString();
    QTest::newRow("1280x800") << QSize(1280, 800) << QString();
    QTest::newRow("1000x700") << QSize(1000, 700) << QString();
    QTest::newRow("a longer text typed")
        << QSize(1280, 800) << QStringLiteral("课堂掌握度良好，错题已订正");
}

// "掌握度" and "进度" stand side by side while each shows its text on one line, else one above
// the other: their texts are never broken or cut ("课堂掌握度良…").
void GroupToolsPaneTest::feedbackPairShowsItsTextsWhole()
{
    QFETCH(QSize, size);
    QFETCH(QString, score);
    PaneFixture f("teacher");
    // The fixture has already shown the page at 1400x900, so the smaller sizes also exercise a
    // relayout of a visible page.
    f.page.resize(size);
    QTest::mouseClick(f.find<QToolButton>("chat-tool-feedback"), Qt::LeftButton);
    QVERIFY(f.pane()->feedbackTool()->isVisibleTo(f.pane()));
    auto* scoreField = f.find<QPlainTextEdit>("chat-feedback-score");
    auto* progressField = f.find<QPlainTextEdit>("chat-feedback-progress");
    QCOMPARE(scoreField->toPlainText(), QStringLiteral("课堂掌握度良好"));
    if (!score.isEmpty())
        scoreField->setPlainText(score);
    // One line each, with room for its whole text.
    const auto whole = [](const QPlainTextEdit* field) {
        const QString text = field->toPlainText();
        const QTextLayout* lines = field->document()->firstBlock().layout();
        const QFontMetrics metrics(field->font());
        return field->isVisible() && lines && lines->lineCount() == 1
            && metrics.horizontalAdvance(text) <= field->viewport()->width()
            && field->viewport()->height() >= metrics.lineSpacing();
    };
    // Layout may settle only after further events, so the condition is polled. On failure the
    // field's text is printed.
    QTRY_VERIFY2(whole(scoreField), qPrintable(scoreField->toPlainText()));
    QTRY_VERIFY2(whole(progressField), qPrintable(progressField->toPlainText()));
    // Side by side when both fit, else one above the other; never overlapping.
    const auto box = [&f](const QWidget* field) {
        return QRect(field->mapTo(&f.page, QPoint(0, 0)), field->size());
    };
    QTRY_VERIFY(!box(scoreField).intersects(box(progressField)));
    // Equal tops mean side by side. The comparison works in both directions: default texts must
    // share a row, and the longer text must not.
    QCOMPARE(box(scoreField).top() == box(progressField).top(), score.isEmpty());
}

void GroupToolsPaneTest::meetingBarAndCardButtons()
{
    PaneFixture f("teacher");
    auto* view = f.page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    QVERIFY(view);
    auto* delegate = f.page.findChild<chat::MessageBubbleDelegate*>();
    QVERIFY(delegate);
    // The rows are counted before any geometry is read, since the join areas are worked out from
    // each row's rectangle.
    QTRY_COMPARE(view->model()->rowCount(), 3);
    // Keyed by message id, so the checks do not depend on the order in which the view lists the
    // messages.
    QHash<QString, bool> joinable;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row);
        const auto* model = qobject_cast<const chat::ChatMessageModel*>(view->model());
        // An empty rectangle from the delegate means the card has no join button. Asking for the
        // area the button would occupy tests the painted card without comparing pixels.
        joinable.insert(textValue(field(*model->message(row), "id")),
                        !delegate->meetingJoinRect(view->visualRect(index), index).isEmpty());
    }
    // k1 has an entry id and no record saying its meeting has ended, so it alone can be joined.
    QCOMPARE(joinable.value("k1"), true);
    QCOMPARE(joinable.value("k2"), false);  // ended
    QCOMPARE(joinable.value("k3"), false);  // old card
    auto* bar = f.page.findChild<chat::MeetingStatusBar*>();
    // Nothing in this test has joined a meeting, so the status bar stays hidden even though a
    // joinable card is in the list.
    QVERIFY(!bar->isVisible());
}

int main(int argc, char** argv)
{
    // The chat state files go to a scratch data folder, never the real profile.
    QTemporaryDir profile;
    // Set before the application object and any page exist, so no data path can be looked up
    // earlier. APPDATA serves Windows and XDG_DATA_HOME serves Linux. The directory is declared
    // first, so it is removed only after the application has been destroyed.
    qputenv("APPDATA", profile.path().toUtf8());
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    QApplication app(argc, argv);
    GroupToolsPaneTest test;
    // The number of failed tests becomes the exit code, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}
#include "group_tools_pane_test.moc"
