// The chat's conversation menu, dialogs, payment card and files offscreen against a fake
// server: pin, mute and clear through the bottom sheet, the information, history and materials
// dialogs, the payment card's lines and link, opening attachments safely and sending files.

#include "core/chat/chat_conversation_menu.h"
#include "core/chat/chat_test_support.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "demo_simulator.h"
#include "screenshot_harness.h"
#include "throttling_proxy.h"
#include "upload_progress_log.h"
#include "wait_for.h"
#include "core/net/upload_progress.h"
#include "core/storage/app_folders.h"
#include "fake_external_opener.h"
#include "features/chat/chat_conversation_tools.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/group_materials_dialog.h"
#include "features/chat/message_bubble_delegate.h"
#include "features/chat/payment_order_message_card.h"
#include "ui/picture_viewer_dialog.h"
#include "core/ports/attachment_picker.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "ui/upload_progress_view.h"

#include <QApplication>

#include <algorithm>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace taliro;
using namespace taliro::testing;

namespace {

// The desktop's handler every chat page of this test is handed; it records what it is given.
std::shared_ptr<RecordingOpener>& desktopOpener()
{
    // A function-local static, made on the first call and returned by reference, so initTestCase
    // can put the recorder in, PageFixture can hand it on, and cleanupTestCase can empty it again.
    // It is null until initTestCase has run, so a page built before that would get no opener.
    static std::shared_ptr<RecordingOpener> opener;
    return opener;
}

// Stands in for the file dialog: a test fills `files` and clicks attach, and the pick is answered
// from that list. Tests keep their own shared pointer to the picker, so they can change the list
// between two clicks without handing the page new inputs.
class ListPicker : public AttachmentPicker
{
public:
    // The options are ignored, so no filter or count limit from the caller narrows the list.
    // Nothing is awaited inside, so the pick is answered as soon as it is asked.
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions) override
    {
        // The member keeps its entries after a pick. sendsPickedFiles depends on that: it clicks
        // attach twice and only removes the second file in between.
        QList<PickedAttachment> copy = files;  // co_return would move from the member
        co_return copy;
    }
    QList<PickedAttachment> files;
};

const char* kDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班","type":"formal_service","memberUserIds":["u1","u2"]}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师","role":"teacher"}],
  "groupMessages":[
    {"id":"f-exe","groupId":"g1","userId":"u2","by":"李老师","fileOriginalName":"invoice\u202efdp.exe","fileStorageName":"s3","fileMimeType":"application/pdf","text":"上传文件：invoice","createdAt":"2024-05-01T08:04:00Z","at":"08:04"},
    {"id":"f-png","groupId":"g1","userId":"u2","by":"李老师","fileOriginalName":"broken.png","fileStorageName":"s2","fileMimeType":"image/png","text":"上传文件：broken.png","createdAt":"2024-05-01T08:03:00Z","at":"08:03"},
    {"id":"m/1?x","groupId":"g1","userId":"u2","by":"李老师","fileOriginalName":"报告.pdf","fileStorageName":"s1","fileMimeType":"application/pdf","text":"上传文件：报告.pdf","createdAt":"2024-05-01T08:02:00Z","at":"08:02"},
    {"id":"p1","groupId":"g1","userId":"u2","by":"李老师","kind":"payment_order","planId":"plan-1","paymentSubjects":["数学"],"paymentAmount":"99.9","paymentLessonCount":2.5,"paymentStatus":"scheduled","text":"课程收费","createdAt":"2024-05-01T08:01:00Z","at":"08:01"}
  ],
  "directMessages":[]
})";

// One chat page on its own fake server, with what it emits gathered in lists. Member order
// matters: members are destroyed in reverse, so the page goes before the toasts it holds a pointer
// to and before the server and API in `f`.
struct PageFixture
{
    ChatFixture f{kDocument};
    testing::RecordingToasts toasts;
    chat::ChatWorkspacePage page{&toasts};
    QList<QDialog*> dialogs;
    QStringList deliveries;

    // The messages route is answered before setInputs connects the page to the server, so a load
    // started from then on finds its reply. Construction does not wait for that load; a test must
    // wait with QTRY_VERIFY before it looks at messages.
    PageFixture()
    {
        // The conversation's newest page: the document's messages, oldest first.
        JsonArray items = field(*f.document, "groupMessages").as_array();
        // After the reversal the payment order of 08:01 is first and the program of 08:04 last.
        std::reverse(items.begin(), items.end());
        f.server.on("GET", QStringLiteral("/api/chat/messages"))
            .replyJson(200, JsonObject{{"items", items}, {"nextCursor", nullptr}});
        page.resize(1280, 800);
        page.show();
        ChatWorkspaceInputs in = f.inputs();
        // The opener and the delivery callback are set on this copy of the inputs only. A test
        // that later calls page.setInputs(p.f.inputs()) to bring in a picker replaces both, so
        // such a test cannot count on `deliveries` or on the shared recorder.
        in.opener = desktopOpener();
        in.onOpenDelivery = [this](QString planId) { deliveries << planId; };
        page.setInputs(in);
        // Dialogs are appended as they are announced and stay in the list after they close. The
        // last entry is therefore the newest one opened, which need not still be on screen.
        QObject::connect(tools(), &chat::ChatConversationTools::dialogOpened, tools(),
                         [this](QDialog* dialog) { dialogs << dialog; });
        // The clock is expected in microseconds, hence the factor 1000 on Qt's milliseconds. The
        // fixed local time 2030-01-02 03:04:05.006 comes back as the clear mark that
        // menuPinsMutesAndClears compares, and lies after every message date in the document.
        tools()->setClock([] {
            return QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 6)).toMSecsSinceEpoch() * 1000;
        });
    }
    ChatController* chat() { return page.controller(); }
    chat::ChatConversationTools* tools() { return page.conversationTools(); }
    QDialog* lastDialog() { return dialogs.isEmpty() ? nullptr : dialogs.last(); }
    // Looks the message up in what the controller shows now and returns a copy. An id that is not
    // shown, because the load is not done or the conversation was cleared, gives an empty object.
    JsonObject message(const char* id)
    {
        for (const JsonObject& m : chat()->messages()) {
            if (textValue(field(m, "id")) == QLatin1String(id))
                return m;
        }
        return {};
    }
};

// Rows are found by object name, which ends in the number of the enum value; the sheet has to name
// its rows by the same enum. The result is null when the sheet has no such row.
QPushButton* menuRow(QDialog* sheet, chatmenu::MenuRowKind kind)
{
    return sheet->findChild<QPushButton*>(QStringLiteral("chat-menu-row-%1").arg(int(kind)));
}

// Gathers the labels at any depth, hidden ones included, so finding a text here proves that the
// dialog has it, not that it is on screen.
QStringList labelTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// The result of saving is not looked at: a picture is for a person to view and takes no part in
// whether the test passes.
void saveShot(QWidget* widget, const QString& name)
{
    ScreenshotHarness::whenAsked().saveNow(widget, name);
}

// A local file of `size` bytes.
PickedAttachment writeFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    // The content is just `size` times the letter x, and the same size goes into the returned
    // attachment, so a test can work out the length of the upload body from it. The file lives as
    // long as the caller's QTemporaryDir.
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'x'));
    file.close();
    return PickedAttachment{name, dir.filePath(name), size};
}

// The pending local message of the file named `name` the list shows, or null.
const PendingMessage* pendingFile(ChatController* chat, const QString& name)
{
    // Matches by file name, so a test should not have two pending files of one name. The pointer
    // belongs to the controller's pending message; tests copy localId out of it before they let
    // the answer in, because the pending message is gone after that.
    for (const JsonObject& m : chat->messages()) {
        const PendingMessage* pending = chat->pendingMessageOf(m);
        if (pending && textValue(field(m, "fileOriginalName")) == name)
            return pending;
    }
    return nullptr;
}

// What the list says of the message `id` (its row's accessible text).
QString rowTextOf(chat::ChatWorkspacePage& page, const QString& id)
{
    // Reads through the view's model rather than the controller, so it checks what the list really
    // presents, including the sending percentage and the retry text.
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    for (int row = 0; row < model->rowCount(); ++row) {
        const JsonObject* m = model->message(row);
        // A row need not stand for a message, so the pointer is tested before its id is read.
        if (m && textValue(field(*m, "id")) == id)
            return model->index(row).data(Qt::AccessibleTextRole).toString();
    }
    return {};
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init before each case. The
// cases that need the chat page build their own; what they share is the recorder in m_opener and
// the process environment.
class ChatToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        taliro::testing::setUpAsTheClient(*qApp);
        // One recorder serves the whole run, so its `opened` list carries over from case to case.
        // A case that counts openings has to clear the list first, as opensAttachmentsSafely and
        // demoFilesAgainstTheSimulator do.
        m_opener = std::make_shared<RecordingOpener>();
        desktopOpener() = m_opener;
    }
    // Each case starts with a data folder of its own (the chat state file lives there).
    void init()
    {
        // Replacing the pointer destroys the previous case's QTemporaryDir, which removes that
        // folder with its contents. Pins, mutes and clear marks of one case therefore do not reach
        // the next.
        m_profile = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_profile->path().toUtf8());
    }
    // Gives up the static's reference while the application still exists; otherwise it would hold
    // the recorder until static objects are destroyed at exit.
    void cleanupTestCase() { desktopOpener() = nullptr; }
    void paymentCardLines_data();
    void paymentCardLines();
    void paymentCardLinkOnlyWithDelivery();
    void menuPinsMutesAndClears();
    void informationAndHistoryDialogs();
    void materialsDialog();
    void opensAttachmentsSafely();
    void sendsPickedFiles();
    void pendingFileBubbleFollowsTheUpload();
    void noViewShowsHundredBeforeTheAnswer();
    void enterWhileAFileGoesUpKeepsTheComposerBusy();
    void failedFileKeepsItsRetryMarker();
    void demoFilesAgainstTheSimulator();

private:
    std::shared_ptr<RecordingOpener> m_opener;
    std::unique_ptr<QTemporaryDir> m_profile;
};

// Each row gives a message as JSON and the four texts the card makes of it. The rows cover values
// of the wrong type, missing ones and numbers at the edge, since these fields come from the server
// as they are.
void ChatToolsTest::paymentCardLines_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("subjects");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("status");
    // Subjects are trimmed, blank ones dropped and the rest joined with "、". The amount 99.9 given
    // as text gets its second decimal, 99.90, and 2.5 lessons round up to 3.
    QTest::newRow("text amount, halves up, scheduled")
        << R"({"paymentSubjects":[" 数学 ","","物理"],"paymentAmount":"99.9","paymentLessonCount":2.5,"paymentMethodName":" 微信 ","paymentMerchantLabel":"塔里罗","paymentStatus":"scheduled"})"
        << "数学、物理"
        << "共 3 课时 · ¥99.90"
        << "收款方式：微信 · 塔里罗"
        << "已排课";
    // A subject given as plain text instead of a list counts as none. The lesson count is accepted
    // as text, 80.0 loses its decimals because it is whole, and without a merchant the method line
    // has no " · " part.
    QTest::newRow("whole real amount, no merchant")
        << R"({"paymentSubjects":"数学","paymentAmount":80.0,"paymentLessonCount":"12","paymentMethodName":"转账","paymentStatus":"dispatcher_pending"})"
        << "未指定学科"
        << "共 12 课时 · ¥80"
        << "收款方式：转账"
        << "待排课";
    // The merchant shows only behind a method, so here the whole line is empty. The status is
    // compared with its case: "Scheduled" is not "scheduled" and falls to the default label.
    QTest::newRow("nothing given, merchant without method")
        << R"({"paymentMerchantLabel":"塔里罗","paymentStatus":"Scheduled"})"
        << "未指定学科"
        << "共 0 课时 · ¥0"
        << ""
        << "待财务核验";
    // A list with nothing but blanks is the same as no subject. "1e400" is beyond what a double
    // holds and "NaN" is no number; both become 0 rather than reaching the card.
    QTest::newRow("out of range and not numbers")
        << R"({"paymentSubjects":["  "],"paymentAmount":"1e400","paymentLessonCount":"NaN"})"
        << "未指定学科"
        << "共 0 课时 · ¥0"
        << ""
        << "待财务核验";
    // 1e300 does not fit a 64-bit integer, so the count stops at the largest one,
    // 9223372036854775807, instead of overflowing in the conversion. 12.456 rounds to 12.46.
    QTest::newRow("huge lesson count saturates, two decimals rounded")
        << R"({"paymentAmount":12.456,"paymentLessonCount":1e300})"
        << "未指定学科"
        << "共 9223372036854775807 课时 · ¥12.46"
        << ""
        << "待财务核验";
    // -2.5 becomes -3, not -2: halves go away from zero on both sides. The status is not trimmed,
    // so the leading blank in " scheduled" is enough to give the default label.
    QTest::newRow("negative half away from zero")
        << R"({"paymentLessonCount":-2.5,"paymentStatus":" scheduled"})"
        << "未指定学科"
        << "共 -3 课时 · ¥0"
        << ""
        << "待财务核验";
}

void ChatToolsTest::paymentCardLines()
{
    QFETCH(QString, message);
    QFETCH(QString, subjects);
    QFETCH(QString, amount);
    QFETCH(QString, method);
    QFETCH(QString, status);
    // The temporary byte array behind constData() lives until the end of this full statement, so
    // the pointer is valid while fixtureObject parses it. Splitting the expression would leave it
    // dangling.
    const chat::PaymentOrderLines lines
        = chat::paymentOrderLines(fixtureObject(message.toUtf8().constData()));
    QCOMPARE(lines.subjects, subjects);
    QCOMPARE(lines.lessonsAndAmount, amount);
    QCOMPARE(lines.method, method);
    QCOMPARE(lines.status.label, status);
}

void ChatToolsTest::paymentCardLinkOnlyWithDelivery()
{
    const JsonObject m = fixtureObject(R"({"kind":"payment_order","planId":"plan-1"})");
    // The second argument says whether there is a delivery view to link to. The same message is
    // measured both ways at one width, so the difference in height can only come from the link.
    const chat::PaymentOrderMessageCard linked(m, true);
    const chat::PaymentOrderMessageCard plain(m, false);
    QVERIFY(linked.measure(496) > plain.measure(496));
    QVERIFY(plain.linkRect(QRectF(0, 0, 496, 400)).isEmpty());
    QVERIFY(linked.accessibleText().contains(QStringLiteral("查看交付详情")));

    // In the list: a click on the link opens the delivery view of the message's plan.
    PageFixture p;
    // The rows searched below exist only once the first page of messages has arrived.
    QTRY_VERIFY(!p.chat()->messages().empty());
    auto* view = p.page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    QModelIndex card;
    for (int row = 0; row < model->rowCount(); ++row) {
        const JsonObject* m2 = model->message(row);
        if (m2 && textValue(field(*m2, "id")) == QLatin1String("p1"))
            card = model->index(row);
    }
    QVERIFY(card.isValid());
    // Return acts on the current index, so the card is made current first and the view given the
    // focus. This reaches the link by the keyboard, without needing its position.
    view->setCurrentIndex(card);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(p.deliveries, QStringList{QStringLiteral("plan-1")});
    // Rows are laid out at their painted height: the payment row ends above the next sender line.
    const QRect cardRow = view->visualRect(card);
    const QRect next = view->visualRect(model->index(card.row() + 1));
    // QRect::bottom() is the last pixel line inside the rectangle, so rows that touch give
    // next.top() == cardRow.bottom() + 1. The check fails as soon as the rows overlap by more than
    // one line.
    QVERIFY(next.top() >= cardRow.bottom());
    QStyleOptionViewItem option;
    option.rect = cardRow;
    // The delegate is asked again with the row's real rectangle, because the height of a bubble
    // depends on the width its text wraps in. A different answer would mean that the view laid the
    // row out for another width or for older content.
    QCOMPARE(cardRow.height(),
             p.page.findChild<chat::MessageBubbleDelegate*>()->sizeHint(option, card).height());
    saveShot(&p.page, QStringLiteral("chat-payment-and-files.png"));
}

// Runs pin, unpin, mute, a cancelled clear and a confirmed clear in one conversation, in that
// order. Later checks build on earlier ones: the cancelled clear is recognised by the status line
// that muting left behind.
void ChatToolsTest::menuPinsMutesAndClears()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->isLoadingMessages());
    const QString key = p.chat()->currentConversationKey();
    auto* more = p.page.findChild<QToolButton*>(QStringLiteral("chat-more-button"));
    QVERIFY(more->isEnabled());

    // The sheet opens within the click, so lastDialog() can be read right after it. Each opening
    // makes a new entry, and `sheet` has to be fetched again before its rows are used.
    more->click();
    QDialog* sheet = p.lastDialog();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(menuRow(sheet, chatmenu::MenuRowKind::information)->accessibleName(),
             QStringLiteral("群资料，一班"));
    saveShot(sheet, QStringLiteral("chat-menu.png"));
    menuRow(sheet, chatmenu::MenuRowKind::pin)->click();
    // The sheet may need some turns of the event loop to go away, so this waits, while the pin
    // itself is checked without waiting.
    QTRY_VERIFY(!sheet->isVisible() || sheet->isHidden());
    QVERIFY(p.chat()->isPinned(key));
    QCOMPARE(p.chat()->sends().statusText(), QStringLiteral("已置顶聊天"));
    auto* badge = p.page.findChild<QLabel*>(QStringLiteral("chat-pinned-badge"));
    if (badge)
        QVERIFY(badge->isVisible());

    more->click();
    sheet = p.lastDialog();
    // The row's name follows the state at the moment the sheet opens: the same row that pinned the
    // chat now offers to unpin it.
    QCOMPARE(menuRow(sheet, chatmenu::MenuRowKind::pin)->accessibleName(),
             QStringLiteral("取消置顶"));
    menuRow(sheet, chatmenu::MenuRowKind::pin)->click();
    QVERIFY(!p.chat()->isPinned(key));
    QCOMPARE(p.chat()->sends().statusText(), QStringLiteral("已取消置顶"));

    more->click();
    // Opening the menu must not change the selected conversation, since its rows act on the
    // current one.
    QCOMPARE(p.chat()->currentConversationKey(), key);
    QCOMPARE(menuRow(p.lastDialog(), chatmenu::MenuRowKind::mute)->accessibleName(),
             QStringLiteral("消息免打扰"));
    menuRow(p.lastDialog(), chatmenu::MenuRowKind::mute)->click();
    QVERIFY(p.chat()->isMuted(key));
    QCOMPARE(p.chat()->sends().statusText(), QStringLiteral("已开启免打扰"));

    // Cancelling the clear changes nothing, the status line included.
    more->click();
    // Clearing asks first: the click on the row opens the confirmation, so lastDialog() now gives
    // that dialog and no longer the sheet.
    menuRow(p.lastDialog(), chatmenu::MenuRowKind::clear)->click();
    QDialog* confirm = p.lastDialog();
    QCOMPARE(confirm->objectName(), QStringLiteral("chat-clear-dialog"));
    QVERIFY(labelTexts(confirm).contains(chatmenu::kClearText));
    saveShot(confirm, QStringLiteral("chat-clear-dialog.png"));
    confirm->findChild<QPushButton*>(QStringLiteral("chat-clear-cancel"))->click();
    QCOMPARE(p.chat()->sends().statusText(), QStringLiteral("已开启免打扰"));
    // An empty mark means that this conversation has not been cleared on this computer.
    QVERIFY(p.chat()->locallyClearedAt(key).isEmpty());
    QVERIFY(!p.chat()->messages().empty());

    more->click();
    menuRow(p.lastDialog(), chatmenu::MenuRowKind::clear)->click();
    p.lastDialog()->findChild<QPushButton*>(QStringLiteral("chat-clear-confirm"))->click();
    // The mark is the fixture's clock written to the millisecond. It hides what is not newer, and
    // as the messages are from 2024 the list is empty afterwards.
    QCOMPARE(p.chat()->locallyClearedAt(key), QStringLiteral("2030-01-02T03:04:05.006"));
    QCOMPARE(p.chat()->sends().statusText(), QStringLiteral("已清空本机显示，云端聊天记录已保留"));
    QVERIFY(p.chat()->messages().empty());
    // Nothing of it reached the server.
    QCOMPARE(p.f.server.requestsTo("POST", QStringLiteral("/api/chat/pins")).size(), 0);
    // Pinning, muting and clearing are kept on this computer, so the log may hold reads of data
    // and the notice that the chat was read, but no other change. The raw path is printed to show
    // which request broke this.
    for (const RecordedRequest& request : p.f.server.requests())
        QVERIFY2(request.method == "GET" || request.path == QLatin1String("/api/chat/read"),
                 qPrintable(request.rawPath));
}

void ChatToolsTest::informationAndHistoryDialogs()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->messages().empty());
    // Called directly instead of through the sheet; the dialog is announced by the same signal, so
    // lastDialog() works here too.
    p.tools()->showConversationInfo();
    QDialog* info = p.lastDialog();
    QCOMPARE(info->objectName(), QStringLiteral("chat-info-dialog"));
    const QStringList lines = labelTexts(info);
    QVERIFY(lines.contains(QStringLiteral("一班")));
    QVERIFY(lines.contains(QStringLiteral("成员：2 人")));
    // The group in the document has no status field, so this text is the fallback.
    QVERIFY(lines.contains(QStringLiteral("状态：active")));
    saveShot(info, QStringLiteral("chat-info-dialog.png"));
    info->reject();

    p.tools()->openGroupHistoryDialog();
    QDialog* history = p.lastDialog();
    QCOMPARE(history->objectName(), QStringLiteral("chat-history-dialog"));
    QVERIFY(labelTexts(history).contains(QStringLiteral("一班 · 聊天记录")));
    // The payment order appears in the history with a summary of its own, not with its message
    // text "课程收费".
    QVERIFY(labelTexts(history).contains(QStringLiteral("课程收费待处理")));
    saveShot(history, QStringLiteral("chat-history-dialog.png"));
    history->reject();

    // After a clear the history of the group is empty.
    chatmenu::clearLocalConversation(*p.chat(), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    // The dialog is opened anew, since the one above was filled before the clear. The mark of
    // 2030-01-01 lies after the four messages, which leaves none to list.
    p.tools()->openGroupHistoryDialog();
    QVERIFY(labelTexts(p.lastDialog()).contains(QStringLiteral("暂无聊天记录")));

    // A contact: its fallbacks.
    p.chat()->selectContact(QStringLiteral("u2"));
    // The document gives this contact only an id, a name and a role, so department and account
    // have nothing to show but their fallbacks.
    p.tools()->showConversationInfo();
    const QStringList contact = labelTexts(p.lastDialog());
    QVERIFY(contact.contains(QStringLiteral("部门：未分组")));
    QVERIFY(contact.contains(QStringLiteral("账号：-")));
    // No group selected: the history dialog does not open.
    const int opened = p.dialogs.size();
    // The contact is still selected at this point, so there is no group whose history could be
    // shown, and the count of dialogs must stay the same.
    p.tools()->openGroupHistoryDialog();
    QCOMPARE(p.dialogs.size(), opened);
}

void ChatToolsTest::materialsDialog()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->messages().empty());
    // The context route is answered before the dialog is opened, because the dialog takes its
    // archive files, resources and assignments from there.
    p.f.server.on("GET", QStringLiteral("/api/chat/context"))
        .replyJson(
            200,
            fixtureObject(
                R"({"archiveFiles":[{"id":"a1","name":"期中试卷","canPreview":true,"fileOriginalName":"a.pdf"},
                                                          {"id":"a2","name":"原卷","canPreview":false}],
                                          "resources":[],"assignments":[{"id":"as1","title":"力学卷","status":"进行中"}]})"));
    p.tools()->openGroupFilesDialog();
    auto* dialog = qobject_cast<chat::GroupMaterialsDialog*>(p.lastDialog());
    QVERIFY(dialog);
    // The chat files are known from the messages, but the archive section comes with the reply.
    // Waiting for its heading makes the checks below see the filled dialog.
    QTRY_VERIFY(labelTexts(dialog).contains(QStringLiteral("学生档案资料")));
    const QStringList texts = labelTexts(dialog);
    QVERIFY(texts.contains(QStringLiteral("群聊文件")));
    QVERIFY(texts.contains(QStringLiteral("当前作业")));
    // The reply has an empty resources list, and a section without entries gets no heading.
    QVERIFY(!texts.contains(QStringLiteral("已推送资料")));
    // The locked archive row does not act; the preview-able one does.
    int buttons = 0;
    // A row that can be opened is a QPushButton and one that cannot is another kind of widget
    // under the same object name, so the cast tells them apart. The locked archive file and the
    // assignment are rows too but are not counted; the payment order has no stored file.
    for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("chat-material-row")))
        buttons += qobject_cast<QPushButton*>(row) ? 1 : 0;
    QCOMPARE(buttons, 4);  // three stored chat files and one archive file
    saveShot(dialog, QStringLiteral("chat-materials-dialog.png"));
    dialog->reject();

    // With no materials given, the dialog says so instead of staying blank.
    chat::GroupMaterialsDialog empty(QStringLiteral("x · 群资料"), nullptr);
    QVERIFY(labelTexts(&empty).contains(QStringLiteral("暂无群资料")));
}

// Goes through the four ways an opened attachment can end: handed to the desktop, only saved,
// shown in the picture viewer, or failed. The counts of openings and toasts run on from one part
// to the next, so the order of the parts matters.
void ChatToolsTest::opensAttachmentsSafely()
{
    PageFixture p;
    QTRY_VERIFY(!p.chat()->messages().empty());
    // In the id "m/1?x" the slash becomes %2F and the question mark %3F. Unescaped, the slash
    // would split the id into two path segments and the question mark would start a query, so the
    // request would miss this route.
    p.f.server.on("GET", QStringLiteral("/group-uploads/m%2F1%3Fx")).reply(200, "%PDF-1.4 demo");
    p.f.server.on("GET", QStringLiteral("/group-uploads/f-exe")).reply(200, "MZ");
    p.f.server.on("GET", QStringLiteral("/group-uploads/f-png")).reply(200, "not a picture");
    p.f.api->setCookie(QStringLiteral("sid=abc"));

    // A PDF: fetched from the encoded path with the cookie, saved 0600 and opened.
    m_opener->opened.clear();
    p.tools()->openMessageFile(p.message("m/1?x"));
    // The id is marked as opening within the call, before the server has answered, and the mark is
    // taken away when the work is done. That is what lets the page show a download in progress.
    QVERIFY(p.tools()->openingIds().contains(QStringLiteral("m/1?x")));
    QTRY_COMPARE(m_opener->opened.size(), 1);
    QTRY_VERIFY(p.tools()->openingIds().isEmpty());
    const auto pdf = p.f.server.requestsTo("GET", QStringLiteral("/group-uploads/m%2F1%3Fx"));
    QCOMPARE(pdf.size(), 1);
    QCOMPARE(pdf.first().header("Cookie"), QByteArray("sid=abc"));
    const QString saved = m_opener->opened.first();
    // The stored name has something in front of the original one, so only the end is compared.
    QVERIFY(saved.endsWith(QStringLiteral("_报告.pdf")));
    // The mask picks out three bits, reading by group and by others and execution by the owner,
    // and none of them may be set.
    QCOMPARE(QFile(saved).permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeUser),
             QFileDevice::Permissions());

    // A program whose name pretends to be a PDF is only saved.
    p.tools()->openMessageFile(p.message("f-exe"));
    QTRY_COMPARE(p.toasts.texts.size(), 1);
    QVERIFY(p.toasts.texts.first().startsWith(QStringLiteral("文件已保存到 ")));
    // Still the one opening of the PDF. Neither the reversed look of the name nor the declared
    // type application/pdf got the program handed to the desktop.
    QCOMPARE(m_opener->opened.size(), 1);

    // A picture that does not decode: the viewer says so.
    QDialog* viewer = nullptr;
    p.tools()->openMessageFile(p.message("f-png"));
    // The assignment sits inside the waited condition, so the search is repeated until the viewer
    // exists and the pointer is then ready for the lines below.
    QTRY_VERIFY((viewer = p.page.findChild<ui::PictureViewerDialog*>()) != nullptr);
    QCOMPARE(static_cast<ui::PictureViewerDialog*>(viewer)->view()->undecodableText(),
             QStringLiteral("图片无法预览"));
    viewer->close();

    // A failed download.
    p.f.server.on("GET", QStringLiteral("/group-uploads/m%2F1%3Fx")).reply(404, "{}");
    // The same message as at the start, whose route now answers 404. The error shows that the file
    // is asked for again and not taken from the copy saved earlier.
    p.tools()->openMessageFile(p.message("m/1?x"));
    QTRY_COMPARE(p.toasts.texts.size(), 2);
    QCOMPARE(p.toasts.texts.last(), QStringLiteral("打开附件失败：附件读取失败：HTTP 404"));
    // The opening mark must go after a failure as well, or the message would look as if it were
    // still loading.
    QTRY_VERIFY(p.tools()->openingIds().isEmpty());
}

void ChatToolsTest::sendsPickedFiles()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->isLoadingMessages());
    p.f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, fixtureObject(R"({"id":"n1"})"));
    QTemporaryDir dir;
    QFile first(dir.filePath(QStringLiteral("a.txt")));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write("hello");
    first.close();
    auto picker = std::make_shared<ListPicker>();
    // The second file is never written, so reading it fails. It stands after the good one to show
    // that a.txt is still sent when a later file of the same pick fails.
    picker->files = {{QStringLiteral("a.txt"), first.fileName(), 5},
                     {QStringLiteral("gone.txt"), dir.filePath(QStringLiteral("gone.txt")), 1}};
    p.f.picker = picker;
    p.page.setInputs(p.f.inputs());
    auto* attach = p.page.findChild<QPushButton*>(QStringLiteral("chat-attach-button"));
    QVERIFY(attach->isEnabled());
    // The workspace may already have been fetched while the page was set up, so later counts are
    // compared with this number and not with zero.
    const int reloads = p.f.server.requestsTo("GET", QStringLiteral("/api/bootstrap")).size();
    attach->click();
    QTRY_VERIFY(!p.chat()->sends().isSending());
    QTRY_COMPARE(p.toasts.texts.size(), 1);
    const QString failure
        = QStringLiteral("文件不存在：") + dir.filePath(QStringLiteral("gone.txt"));
    QCOMPARE(p.toasts.texts.first(), failure);
    // The failure appears in two places, the toast and the status line, with the same text that
    // names the missing path.
    QCOMPARE(p.chat()->sends().statusText(), failure);
    QCOMPARE(p.f.server.requestsTo("POST", QStringLiteral("/api/group-messages")).size(), 1);
    // The reload is skipped after a failure.
    QCOMPARE(p.f.server.requestsTo("GET", QStringLiteral("/api/bootstrap")).size(), reloads);

    // The page holds the same picker object, so the shorter list is in force at the next click.
    picker->files.removeLast();
    attach->click();
    // Two posts in all: a.txt from the first round and a.txt again from this one. With no failure
    // this time, the workspace is fetched afterwards.
    QTRY_COMPARE(p.f.server.requestsTo("POST", QStringLiteral("/api/group-messages")).size(), 2);
    QTRY_VERIFY(p.f.server.requestsTo("GET", QStringLiteral("/api/bootstrap")).size() > reloads);
    QTRY_VERIFY(!p.chat()->sends().isSending());
}

// A file going up is a pending bubble at once, with its name and how far its body went up (the
// composer's progress line says the same); the answer turns it into the stored message.
void ChatToolsTest::pendingFileBubbleFollowsTheUpload()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->isLoadingMessages());
    p.f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200,
                   fixtureObject(
                       R"({"id":"n-big","groupId":"g1","userId":"u1","fileOriginalName":"讲义.pdf",
            "fileStorageName":"s9","text":"上传文件：讲义.pdf","createdAt":"2024-05-01T09:00:00Z","at":"09:00"})"));
    // The proxy is put between the client and the fake server once the page has loaded, so only
    // what follows passes through it and can be stopped on the way.
    ThrottlingProxy proxy(p.f.server.port());
    p.f.api->setBaseUrl(proxy.baseUrl());
    QTemporaryDir dir;
    auto picker = std::make_shared<ListPicker>();
    // The file travels as base64 text, four characters for three bytes, so 12 MiB become 16 MiB of
    // body. That is far more than the 2 MiB let through, which leaves the upload clearly
    // unfinished while it is held.
    picker->files = {writeFile(dir, QStringLiteral("讲义.pdf"), 12 * 1024 * 1024)};
    p.f.picker = picker;
    p.page.setInputs(p.f.inputs());
    UploadProgress* progress = p.chat()->sends().uploadProgress();
    // Made before the click so that it hears the progress from its first step; climbsToHundred()
    // is asked about the whole course at the end.
    auto* log = new UploadProgressLog(progress);
    auto* line = p.page.findChild<ui::UploadProgressView*>(QStringLiteral("chat-upload-progress"));
    QVERIFY(line && !line->isVisible());

    proxy.holdAfter(2 * 1024 * 1024);
    p.page.findChild<QPushButton*>(QStringLiteral("chat-attach-button"))->click();
    QTRY_VERIFY(proxy.isHolding());
    // Half way: no answer yet, the bubble and the line show the file and its percentage.
    QVERIFY(proxy.untilReported([&] { return progress->percent() > 0; }));
    // The exact percentage depends on how much the connection takes into its buffers, so the test
    // asks only for something between 0 and 100. The pattern [1-9]\d?% below accepts 1 to 99 for
    // the same reason.
    QVERIFY(progress->percent() < 100);
    const PendingMessage* pending = pendingFile(p.chat(), QStringLiteral("讲义.pdf"));
    QVERIFY(pending);
    QCOMPARE(pending->state, PendingState::sending);
    // Copied because the pending message is gone once the answer is in.
    const QString localId = pending->localId;
    QTRY_VERIFY(QRegularExpression(QStringLiteral("讲义\\.pdf.* · 发送中 [1-9]\\d?%$"))
                    .match(rowTextOf(p.page, localId))
                    .hasMatch());
    QVERIFY(line->isVisible());
    QVERIFY2(QRegularExpression(QStringLiteral("^正在上传 讲义\\.pdf · [1-9]\\d?%$"))
                 .match(line->text())
                 .hasMatch(),
             qPrintable(line->text()));
    QCOMPARE(line->accessibleName(), line->text());
    QVERIFY(p.chat()->sends().isSending());
    saveShot(&p.page, QStringLiteral("chat-upload-pending.png"));

    proxy.release();
    QTRY_VERIFY(!pendingFile(p.chat(), QStringLiteral("讲义.pdf")));
    // The stored message has to be there under the server's id and no longer count as pending;
    // checking only that the bubble vanished would also pass if the file had been lost.
    QVERIFY(std::any_of(p.chat()->messages().begin(), p.chat()->messages().end(),
                        [&p](const JsonObject& m) {
                            return textValue(field(m, "id")) == QLatin1String("n-big")
                                && !p.chat()->pendingMessageOf(m);
                        }));
    QTRY_VERIFY(!p.chat()->sends().isSending());
    QVERIFY(!line->isVisible());
    QVERIFY2(log->climbsToHundred(), qPrintable(log->text()));
    const auto posted = p.f.server.requestsTo("POST", QStringLiteral("/api/group-messages"));
    QCOMPARE(posted.size(), 1);
    QCOMPARE(textValue(field(posted.first().json(), "fileOriginalName")),
             QStringLiteral("讲义.pdf"));
    // The list keeps the progress in a field of the local message. It must not travel to the
    // server with the file.
    QVERIFY(!posted.first().json().contains("_localProgress"));
}

// A file read slowly by the server, whose answer is then held: the connection takes the last of
// its bytes long before the server has them, so neither the progress line nor the bubble may say
// 100 % until the answer is in. Once every byte is handed over both say the answer is awaited;
// the answer turns the bubble into the stored message and ends the line at 100.
void ChatToolsTest::noViewShowsHundredBeforeTheAnswer()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->isLoadingMessages());
    HeldPosts posts(p.f);
    // Only posts that carry a file name are held, so other posts are answered as usual.
    posts.holds = [](const RecordedRequest& r) { return r.json().contains("fileOriginalName"); };
    ThrottlingProxy proxy(p.f.server.port());
    p.f.api->setBaseUrl(proxy.baseUrl());
    QTemporaryDir dir;
    auto picker = std::make_shared<ListPicker>();
    picker->files = {writeFile(dir, QStringLiteral("讲义.pdf"), 3 * 1024 * 1024)};
    p.f.picker = picker;
    p.page.setInputs(p.f.inputs());
    UploadProgress* progress = p.chat()->sends().uploadProgress();
    auto* log = new UploadProgressLog(progress);
    auto* line = p.page.findChild<ui::UploadProgressView*>(QStringLiteral("chat-upload-progress"));
    QVERIFY(line);
    // What the line and the bubble say at every step of the upload (both follow the progress
    // before this does).
    QStringList shown;
    // Qt calls the slots of a signal in the order they were connected. The page connected its own
    // earlier, so at this point the line and the bubble already show the new step and their texts
    // can be collected.
    QObject::connect(progress, &UploadProgress::changed, line, [&] {
        shown << line->text();
        if (const PendingMessage* pending = pendingFile(p.chat(), QStringLiteral("讲义.pdf")))
            shown << rowTextOf(p.page, pending->localId);
    });

    p.page.findChild<QPushButton*>(QStringLiteral("chat-attach-button"))->click();
    QTRY_COMPARE(posts.held.size(), 1);
    // 3 MiB are 3145728 bytes, divisible by three, so base64 gives exactly 4194304 characters
    // without padding. The other 28 are the prefix "data:application/pdf;base64,". An equal size
    // means the whole file reached the server.
    QCOMPARE(posts.held.front()->request().json().at("fileDataUrl").as_string().size(),
             std::size_t(4 * 1024 * 1024 + 28));
    // The server has the whole body; the answer is held.
    QTRY_VERIFY(progress->isWaiting());
    // The percentage stops at 99 although every byte is out, because the last step belongs to the
    // answer.
    QCOMPARE(progress->percent(), 99);
    QCOMPARE(line->text(), QStringLiteral("正在上传 讲义.pdf · 99% · 等待服务器确认"));
    QCOMPARE(line->accessibleName(), line->text());
    const PendingMessage* pending = pendingFile(p.chat(), QStringLiteral("讲义.pdf"));
    QVERIFY(pending);
    const QString localId = pending->localId;
    QTRY_VERIFY2(
        rowTextOf(p.page, localId).endsWith(QStringLiteral(" · 发送中 99% · 等待服务器确认")),
        qPrintable(rowTextOf(p.page, localId)));
    saveShot(&p.page, QStringLiteral("chat-upload-awaiting-answer.png"));
    // Checks the texts collected along the way, so a 100% that showed only for a moment is caught
    // too.
    for (const QString& text : shown)
        QVERIFY2(!text.contains(QStringLiteral("100%")), qPrintable(text));
    QVERIFY2(!log->percents.contains(100), qPrintable(log->text()));

    posts.answer(posts.held.front());
    QTRY_VERIFY(!pendingFile(p.chat(), QStringLiteral("讲义.pdf")));
    QTRY_VERIFY(!p.chat()->sends().isSending());
    QVERIFY(!line->isVisible());
    QVERIFY(!progress->isActive());
    // The last value stays readable after the upload has ended; only isActive() tells that nothing
    // is going up any more.
    QCOMPARE(progress->percent(), 100);
    QVERIFY2(log->climbsToHundred(), qPrintable(log->text()));
}

// Enter sends a text while a file goes up; when the text is through, the composer stays busy for
// the file: attach and send stay disabled and the progress line still shows that file, until
// its answer is in.
void ChatToolsTest::enterWhileAFileGoesUpKeepsTheComposerBusy()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->isLoadingMessages());
    HeldPosts posts(p.f);
    // The text sent below has no file name and so passes, while the file's answer waits. This is
    // what makes the later message finish first.
    posts.holds = [](const RecordedRequest& r) { return r.json().contains("fileOriginalName"); };
    QTemporaryDir dir;
    auto picker = std::make_shared<ListPicker>();
    picker->files = {writeFile(dir, QStringLiteral("讲义.pdf"), 4096)};
    p.f.picker = picker;
    p.page.setInputs(p.f.inputs());
    auto* attach = p.page.findChild<QPushButton*>(QStringLiteral("chat-attach-button"));
    auto* send = p.page.findChild<QPushButton*>(QStringLiteral("chat-send-button"));
    // From here on `field` is the composer's text box and hides the function of the same name in
    // this test, so JSON values cannot be read with it here.
    auto* field = p.page.findChild<QPlainTextEdit*>(QStringLiteral("chat-composer-field"));
    auto* line = p.page.findChild<ui::UploadProgressView*>(QStringLiteral("chat-upload-progress"));
    QVERIFY(attach && send && field && line);
    attach->click();
    QTRY_COMPARE(posts.held.size(), 1);
    QTRY_VERIFY(line->isVisible() && line->text().startsWith(QStringLiteral("正在上传 讲义.pdf")));
    QVERIFY(!attach->isEnabled() && !send->isEnabled());

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hello"));
    // Return sends the text although the send button is disabled at this moment. The box is
    // emptied at once, before the server has answered.
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(field->toPlainText().isEmpty());
    // Both posts have arrived, the held one of the file and the one of the text.
    QTRY_COMPARE(p.f.server.count("POST", QStringLiteral("/api/group-messages")), 2);
    // The text is through; the file is not.
    QTRY_COMPARE(p.chat()->pendingMessages().size(), std::size_t(1));
    // Lets queued work run after the text is done. If the end of the text also ended the busy
    // state, it would show in the checks that follow.
    QCoreApplication::processEvents();
    QVERIFY(p.chat()->sends().isSending());
    QVERIFY(!attach->isEnabled());
    QVERIFY(!send->isEnabled());
    QVERIFY(line->isVisible());
    QVERIFY2(line->text().startsWith(QStringLiteral("正在上传 讲义.pdf")),
             qPrintable(line->text()));
    QVERIFY(pendingFile(p.chat(), QStringLiteral("讲义.pdf")));
    saveShot(&p.page, QStringLiteral("chat-upload-after-text.png"));

    // Only the file's answer may free the composer; attach, send and the progress line change
    // together with it.
    posts.answer(posts.held.front());
    QTRY_VERIFY(!p.chat()->sends().isSending());
    QVERIFY(!pendingFile(p.chat(), QStringLiteral("讲义.pdf")));
    QVERIFY(attach->isEnabled() && send->isEnabled());
    QVERIFY(!line->isVisible());
}

// A refused file stays as a failed bubble with the retry marker; the marker sends it again.
void ChatToolsTest::failedFileKeepsItsRetryMarker()
{
    PageFixture p;
    QTRY_VERIFY(p.chat()->selectedId() && !p.chat()->isLoadingMessages());
    // The refusal carries its own message, and the same words have to turn up in the bubble's
    // error, the status line and the toast.
    p.f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(507, fixtureObject(R"({"error":"存储空间不足"})"));
    QTemporaryDir dir;
    auto picker = std::make_shared<ListPicker>();
    picker->files = {writeFile(dir, QStringLiteral("作业.docx"), 4096)};
    p.f.picker = picker;
    p.page.setInputs(p.f.inputs());
    p.page.findChild<QPushButton*>(QStringLiteral("chat-attach-button"))->click();
    QTRY_VERIFY(!p.chat()->sends().isSending());
    const PendingMessage* failed = pendingFile(p.chat(), QStringLiteral("作业.docx"));
    QVERIFY(failed);
    QCOMPARE(failed->state, PendingState::failed);
    QCOMPARE(failed->error, QStringLiteral("存储空间不足"));
    // Kept as a copy, since the retry makes the pending message go away; the id is needed to find
    // the bubble's row below.
    const QString failedId = failed->localId;
    QVERIFY(rowTextOf(p.page, failedId).endsWith(QStringLiteral(" · 发送失败，点击重试")));
    QCOMPARE(p.chat()->sends().statusText(), QStringLiteral("存储空间不足"));
    QCOMPARE(p.toasts.texts, QStringList{QStringLiteral("存储空间不足")});
    QVERIFY(!p.page.findChild<ui::UploadProgressView*>(QStringLiteral("chat-upload-progress"))
                 ->isVisible());

    p.f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200,
                   fixtureObject(
                       R"({"id":"n-doc","groupId":"g1","userId":"u1","fileOriginalName":"作业.docx",
            "fileStorageName":"s8","text":"上传文件：作业.docx","createdAt":"2024-05-01T09:01:00Z"})"));
    // The red marker, by the pointer.
    auto* view = p.page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    auto* bubbles = p.page.findChild<chat::MessageBubbleDelegate*>();
    QModelIndex index;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->message(row) && textValue(field(*model->message(row), "id")) == failedId)
            index = model->index(row);
    }
    QVERIFY(index.isValid() && bubbles);
    // The marker is clicked by position, so its row has to be inside the visible part. The events
    // are processed before the rectangle is read, so that it belongs to the scrolled layout.
    view->scrollTo(index);
    QCoreApplication::processEvents();
    const QRect marker = bubbles->failedMarkerRect(view->visualRect(index), index);
    QVERIFY(!marker.isEmpty());
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, marker.center());
    QTRY_VERIFY(!pendingFile(p.chat(), QStringLiteral("作业.docx")));
    QVERIFY(std::any_of(
        p.chat()->messages().begin(), p.chat()->messages().end(),
        [](const JsonObject& m) { return textValue(field(m, "id")) == QLatin1String("n-doc"); }));
    QTRY_VERIFY(!p.chat()->sends().isSending());
    // One refused post and one from the retry; a single click must not send the file twice.
    QCOMPARE(p.f.server.requestsTo("POST", QStringLiteral("/api/group-messages")).size(), 2);
}

// The demo group with its payment order, files and voice messages; a file sent from the client
// is served back and opens.
void ChatToolsTest::demoFilesAgainstTheSimulator()
{
    platformsim::DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // The simulator and the API client are declared before the page, so they outlive it and
    // anything the page does while being destroyed still finds them.
    platformsim::PlatformSimulator sim(std::move(workspace));
    ApiClient api(sim.baseUrl());
    JsonObject login;
    login["account"] = "admin";
    login["password"] = "taliro-demo-2026";
    // The same client signs in and then fetches the workspace, so the second request is made
    // within the session.
    const JsonObject session = waitForTask(api.post(QStringLiteral("/api/login"), login));
    auto document = std::make_shared<const SectionedDocument>(normalizeWorkspaceBootstrap(
        JsonValue(waitForTask(api.get(QStringLiteral("/api/bootstrap"))))));

    testing::RecordingToasts toasts;
    chat::ChatWorkspacePage page(&toasts);
    page.resize(1600, 900);
    page.show();
    ChatWorkspaceInputs inputs;
    inputs.ops = api.pageOperations();
    inputs.fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    // The page's file dialog; its files are chosen further down.
    auto picker = std::make_shared<ListPicker>();
    // The page gets the picker now, still empty; its list is filled just before the file is sent,
    // through the same pointer.
    inputs.picker = picker;
    inputs.opener = m_opener;
    inputs.user = asMap(field(session, "user"));
    inputs.workspace = document;
    inputs.onOpenDelivery = [](QString) {};
    // Plays the part of the application that owns the workspace: changed sections are merged into
    // a new document, which replaces the old one. The later search for the sent file reads
    // `document`, so it sees the file only after this has run.
    inputs.onWorkspaceChanged = [&](SectionedDocument next) {
        document = std::make_shared<const SectionedDocument>(document->withSectionsOf(next));
    };
    inputs.refetchWorkspace = refetchLikeTheRoot(&api, inputs.onWorkspaceChanged);
    page.setInputs(inputs);
    ChatController* chat = page.controller();
    chat->selectGroup(QStringLiteral("g-1002"));
    // Both conditions are needed: the group's messages must have been stored under its key, and no
    // load may still be running.
    QTRY_VERIFY(chat->loadedMessages(QStringLiteral("group:g-1002")) && !chat->isLoadingMessages());
    // Searches what the chat shows at the time of the call. An unknown id gives an empty object,
    // so the two checks below fail if the demo data lacks these messages.
    const auto find = [&](const QString& id) {
        for (const JsonObject& m : chat->messages()) {
            if (textValue(field(m, "id")) == id)
                return m;
        }
        return JsonObject();
    };
    QVERIFY(!find(QStringLiteral("gm-1002-pay-1")).empty());
    QVERIFY(!find(QStringLiteral("gm-1002-voice-1")).empty());
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    for (int row = 0; row < model->rowCount(); ++row) {
        const JsonObject* m = model->message(row);
        if (m && textValue(field(*m, "id")) == QLatin1String("gm-1002-pay-1"))
            view->scrollTo(model->index(row));
    }
    QCoreApplication::processEvents();
    saveShot(&page, QStringLiteral("chat-demo-payment-files.png"));

    // The picture opens in the viewer.
    page.conversationTools()->openMessageFile(find(QStringLiteral("gm-1002-file-png")));
    ui::PictureViewerDialog* viewer = nullptr;
    QTRY_VERIFY((viewer = page.findChild<ui::PictureViewerDialog*>()) != nullptr);
    // The counterpart of the broken picture in opensAttachmentsSafely: here the download decodes,
    // so the viewer holds an image.
    QVERIFY(!viewer->view()->image().isNull());
    saveShot(viewer, QStringLiteral("chat-demo-picture-viewer.png"));
    viewer->close();

    // The materials dialog of the group.
    QList<QDialog*> dialogs;
    // Connected before the dialog is opened, because the signal is sent during the call and would
    // otherwise be missed.
    connect(page.conversationTools(), &chat::ChatConversationTools::dialogOpened, this,
            [&](QDialog* dialog) { dialogs << dialog; });
    page.conversationTools()->openGroupFilesDialog();
    QVERIFY(!dialogs.isEmpty());
    QTRY_VERIFY(labelTexts(dialogs.last()).contains(QStringLiteral("已推送资料")));
    saveShot(dialogs.last(), QStringLiteral("chat-demo-materials.png"));
    dialogs.last()->reject();

    // A sent file is kept and served back from its message.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("课堂笔记.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 notes");
    file.close();
    // The size matches the content written above: "%PDF-1.4 notes" has 14 bytes.
    picker->files = {{QStringLiteral("课堂笔记.pdf"), file.fileName(), 14}};
    page.conversationTools()->sendFile();
    JsonObject sent;
    // The lambda runs again at each try and looks in the current `document`. The file turns up
    // there once the send has gone through and the workspace was fetched anew, so this covers the
    // whole way to the server and back.
    QTRY_VERIFY(
        !(sent =
              [&] {
                  for (const JsonObject& m : listOfMaps(field(*document, "groupMessages"))) {
                      if (textValue(field(m, "fileOriginalName")) == QStringLiteral("课堂笔记.pdf"))
                          return m;
                  }
                  return JsonObject();
              }())
             .empty());
    // A storage name comes from the server's side, so its presence shows that this is the stored
    // message and not a local one.
    QVERIFY(!textValue(field(sent, "fileStorageName")).isEmpty());
    // The recorder is shared with the earlier cases, whose openings would otherwise be counted
    // here.
    m_opener->opened.clear();
    page.conversationTools()->openMessageFile(sent);
    QTRY_COMPARE(m_opener->opened.size(), 1);
    QFile opened(m_opener->opened.first());
    QVERIFY(opened.open(QIODevice::ReadOnly));
    // Comparing the bytes closes the circle: what was picked, uploaded, stored, downloaded and
    // handed to the desktop is the same content.
    QCOMPARE(opened.readAll(), QByteArray("%PDF-1.4 notes"));
}

// Creates the application object before the test object runs, which initTestCase needs for qApp.
QTEST_MAIN(ChatToolsTest)
#include "chat_tools_test.moc"
