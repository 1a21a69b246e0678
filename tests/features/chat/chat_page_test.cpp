// The chat page offscreen against a fake server: Enter sends and Shift+Enter breaks the line, a
// refresh keeps the composer's text, a click on the failed marker sends again, a search hit is
// highlighted and brought into view, a repaint reads only the rows near the view, a conversation
// opens at its newest message and one's own message is brought into view, the header keeps its
// title ahead of its chips, search results and rows show and read what they should.

#include "core/chat/chat_test_support.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/message_bubble_delegate.h"
#include "features/chat/chat_search_result_delegate.h"
#include "features/chat/chat_search_result_model.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/header_badge.h"
#include "features/chat/forward_target_dialog.h"
#include "ui/row_list_view.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "accessibility_walker.h"
#include "screenshot_harness.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace taliro;
using namespace taliro::testing;

namespace {

QByteArray manyMessages(int count, const std::string& groupId = "g1")
{
    JsonArray items;
    for (int i = 0; i < count; ++i) {
        items.emplace_back(JsonObject{
            {"id", (groupId == "g1" ? "" : groupId + "-") + "m" + std::to_string(i)},
            {"groupId", groupId},
            {"userId", "u2"},
            {"by", "李老师"},
            {"text", i == 5 ? std::string("找到我") : "第 " + std::to_string(i) + " 条消息"},
            {"createdAt",
             "2024-05-01T08:" + QString::number(10 + i / 60).rightJustified(2, '0').toStdString()
                 + ":" + QString::number(i % 60).rightJustified(2, '0').toStdString() + "Z"},
            {"at", "08:00"}});
    }
    return QByteArray::fromStdString(
        toJsonText(JsonObject{{"items", items}, {"nextCursor", nullptr}}));
}

const char* kDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "groupMessages":[], "directMessages":[]
})";

const char* kTwoGroups = R"({
  "serviceGroups":[{"id":"g1","name":"一班"},{"id":"g2","name":"二班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"},{"id":"u3","name":"王老师","role":"teacher"}],
  "groupMessages":[], "directMessages":[]
})";

// Answers each conversation's page with `count` messages of its own.
void serveConversations(FakePlatformServer& server, int count)
{
    server.on("GET", QStringLiteral("/api/chat/messages"))
        .respond([count](const RecordedRequest& request) {
            const QUrlQuery query(QUrl(request.rawPath).query());
            const QByteArray page = manyMessages(
                count, query.queryItemValue(QStringLiteral("conversationId")).toStdString());
            return FakeResponse::json(200, boost::json::parse(page.toStdString()));
        });
}

// `page` shown at its usual size with the fixture's inputs, the first conversation loaded and
// `text` typed into the composer, which has the focus; null when the conversation does not load.
QPlainTextEdit* typeIntoTheComposer(chat::ChatWorkspacePage& page, ChatFixture& f,
                                    const QString& text)
{
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    if (!QTest::qWaitFor([chat] { return chat->selectedId() && !chat->isLoadingMessages(); }))
        return nullptr;
    auto* composer = page.findChild<QPlainTextEdit*>(QStringLiteral("chat-composer-field"));
    composer->setFocus();
    composer->insertPlainText(text);
    return composer;
}

}  // namespace

class ChatPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { taliro::testing::setUpAsTheClient(*qApp); }
    void composerKeysAndFailedMarker();
    void failedMarkerIsAButtonUnderItsRow();
    void pendingMessageRoundTripsThroughTheModel_data();
    void pendingMessageRoundTripsThroughTheModel();
    void closingThePageMidSendEndsTheSend();
    void searchHitIsHighlightedAndInView();
    void actionMenuEntriesAndForwardDialog();
    void olderPageLandsWithoutMovingTheView();
    void sidebarRowsFollowTheChat();
    void selectionRepaintsTheRowsItTouches();
    void loadingRowAboveTheNewestMessagesRepaintsNothing();
    void listEndsAtItsEndAfterSelectionAndOwnSend();
    void liveReplyIsReadWhereTheUserReads_data();
    void liveReplyIsReadWhereTheUserReads();
    void headerKeepsItsTitleAheadOfItsChips_data();
    void headerKeepsItsTitleAheadOfItsChips();
    void searchRowsShowSenderPreviewAndTime();
    void rowsReadWhatTheyShow();
    void rowsOfAGoneModelAreGone();
    void bubblesFollowAChangedMessageAndWidth();
    void tilesRepaintOnlyWhatARefreshChanged();
    void searchResultsFollowTheListAndKeepTheirRow();
    void manySearchResultsComeAsTheListScrolls_data();
    void manySearchResultsComeAsTheListScrolls();
};

void ChatPageTest::composerKeysAndFailedMarker()
{
    ChatFixture f(kDocument);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, fixtureObject(R"({"id":"s1","groupId":"g1","userId":"u1","text":"二"})"))
        .then(FakeResponse::json(400, fixtureObject(R"({"error":"<b>x</b>"})")));
    chat::ChatWorkspacePage page(nullptr);
    QPlainTextEdit* composer = typeIntoTheComposer(page, f, QStringLiteral("一"));
    QVERIFY(composer);
    ChatController* chat = page.controller();
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(composer->toPlainText(), QStringLiteral("一\n"));
    QVERIFY(chat->pendingMessages().empty());
    // A refresh of the root keeps the typed text.
    f.bumpRevision();
    page.setInputs(f.inputs());
    QCOMPARE(composer->toPlainText(), QStringLiteral("一\n"));
    QTest::keyClick(composer, Qt::Key_Return);
    QCOMPARE(composer->toPlainText(), QString());
    QTRY_VERIFY(!chat->sends().isSending());
    QCOMPARE(chat->pendingMessages().size(), std::size_t(1));
    QCOMPARE(chat->sends().statusText(), QStringLiteral("消息发送失败，点击红色感叹号重试"));

    // The failed marker sends the message again.
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    QVERIFY(view && view->isVisible());
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    const int row = model->rowCount() - 1;
    const QModelIndex index = model->index(row);
    view->scrollTo(index);
    QCoreApplication::processEvents();
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
    const QRect rect = view->visualRect(index);
    QVERIFY(rect.isValid());
    // The marker sits right-aligned in the state line of the row.
    const QPoint marker(rect.right() - 80, rect.bottom() - 22);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, marker);
    QTRY_VERIFY(chat->pendingMessages().empty());
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/group-messages")), 2);
}

// Assistive technology finds the failed marker as a push button under its message row, named as
// it reads and described by the server's error; its "Press" sends the text again as a tap does.
// Once the text went out, the row has no such control.
void ChatPageTest::failedMarkerIsAButtonUnderItsRow()
{
    ChatFixture f(kDocument);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, fixtureObject(R"({"id":"s1","groupId":"g1","userId":"u1","text":"一"})"))
        .then(FakeResponse::json(400, fixtureObject(R"({"error":"对方已离职，消息未送达"})")));
    chat::ChatWorkspacePage page(nullptr);
    QPlainTextEdit* composer = typeIntoTheComposer(page, f, QStringLiteral("一"));
    QVERIFY(composer);
    ChatController* chat = page.controller();
    QTest::keyClick(composer, Qt::Key_Return);
    QTRY_VERIFY(!chat->sends().isSending());
    QCOMPARE(chat->pendingMessages().size(), std::size_t(1));
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    QVERIFY(view && view->isVisible());
    QCoreApplication::processEvents();

    std::vector<AccessibleNode> nodes = accessibleTree(&page);
    const AccessibleNode* marker
        = findShowing(nodes, chat::kRetryFailedSendText, QAccessible::PushButton);
    QVERIFY2(marker, qPrintable(showingNames(nodes).join(u'|')));
    QCOMPARE(marker->description, QStringLiteral("对方已离职，消息未送达"));
    QVERIFY(marker->actions.contains(QAccessibleActionInterface::pressAction()));
    QAccessibleInterface* row = marker->iface->parent();
    QVERIFY(row);
    QCOMPARE(row->role(), QAccessible::ListItem);
    QVERIFY2(row->text(QAccessible::Name).endsWith(chat::kRetryFailedSendText),
             qPrintable(row->text(QAccessible::Name)));
    QCOMPARE(row->parent()->object(), view);
    QCOMPARE(row->indexOfChild(marker->iface), 0);
    QCOMPARE(row->childAt(marker->iface->rect().center().x(), marker->iface->rect().center().y()),
             marker->iface);
    // Where the marker is painted, inside its row.
    const int last = view->model()->rowCount() - 1;
    const QRect painted = view->controlRect(last, 0);
    QVERIFY(!painted.isEmpty());
    QCOMPARE(marker->iface->rect(),
             QRect(view->viewport()->mapToGlobal(painted.topLeft()), painted.size()));
    QVERIFY(row->rect().contains(marker->iface->rect()));
    QVERIFY2(unnamedControls(nodes).isEmpty(), qPrintable(unnamedControls(nodes).join(u'|')));
    QVERIFY2(unpressableControls(nodes).isEmpty(),
             qPrintable(unpressableControls(nodes).join(u'|')));

    QVERIFY(doAccessibleAction(*marker, QAccessibleActionInterface::pressAction()));
    QTRY_VERIFY(chat->pendingMessages().empty());
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/group-messages")), 2);
    nodes = accessibleTree(&page);
    QVERIFY(!findShowing(nodes, chat::kRetryFailedSendText, QAccessible::PushButton));
}

void ChatPageTest::pendingMessageRoundTripsThroughTheModel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("group") << "group";
    QTest::newRow("contact") << "direct";
}

// A text's row through its states as the list model gives them: sending (read with "发送中", no
// marker), failed (the marker, with the server's error as its tooltip), sending again from a
// press on the marker, and sent (the stored message, no state). Each change of state reaches the
// view as its row replaced, though the message it shows stays the same.
void ChatPageTest::pendingMessageRoundTripsThroughTheModel()
{
    QFETCH(QString, kind);
    const bool group = kind == QLatin1String("group");
    ChatFixture f(kDocument);
    f.server
        .on("POST",
            group ? QStringLiteral("/api/group-messages") : QStringLiteral("/api/direct-messages"))
        .replyJson(
            200,
            fixtureObject(group ? R"({"id":"s1","groupId":"g1","userId":"u1","text":"一"})"
                                : R"({"id":"s1","fromUserId":"u1","toUserId":"u2","text":"一"})"))
        .then(FakeResponse::json(400, fixtureObject(R"({"error":"网络繁忙"})")));
    chat::ChatWorkspacePage page(nullptr);
    QPlainTextEdit* composer = typeIntoTheComposer(page, f, QStringLiteral("一"));
    QVERIFY(composer);
    ChatController* chat = page.controller();
    if (!group) {
        chat->selectContact(QStringLiteral("u2"));
        QTRY_VERIFY(!chat->isLoadingMessages());
    }
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    chat::ChatMessageModel* model = view->model();
    QSignalSpy replaced(model, &QAbstractItemModel::dataChanged);
    const auto lastRow = [model] { return model->index(model->rowCount() - 1); };
    const auto toldReplaced = [&] {
        const bool told = std::any_of(replaced.begin(), replaced.end(), [&](const QVariantList& a) {
            return a.at(0).toModelIndex().row() <= lastRow().row()
                && a.at(1).toModelIndex().row() >= lastRow().row();
        });
        replaced.clear();
        return told;
    };
    const auto rowText = [&] { return lastRow().data(Qt::AccessibleTextRole).toString(); };

    QTest::keyClick(composer, Qt::Key_Return);
    const PendingMessage* pending = model->pendingMessage(lastRow().row());
    QVERIFY(pending);
    const QString localId = pending->localId;
    QCOMPARE(pending->state, PendingState::sending);
    QVERIFY2(rowText().contains(QStringLiteral("：一 · ")), qPrintable(rowText()));
    QVERIFY2(rowText().endsWith(QStringLiteral(" · 发送中")), qPrintable(rowText()));
    QVERIFY(lastRow().data(ui::RowControlsRole).toStringList().isEmpty());
    QVERIFY(!lastRow().data(Qt::ToolTipRole).isValid());
    replaced.clear();

    QTRY_VERIFY(model->pendingMessage(lastRow().row())
                && model->pendingMessage(lastRow().row())->isFailed());
    QVERIFY(toldReplaced());
    QVERIFY2(rowText().endsWith(QStringLiteral(" · ") + chat::kRetryFailedSendText),
             qPrintable(rowText()));
    QCOMPARE(lastRow().data(ui::RowControlsRole).toStringList(),
             QStringList{chat::kRetryFailedSendText});
    QCOMPARE(lastRow().data(Qt::ToolTipRole).toString(), QStringLiteral("网络繁忙"));

    // Pressed as a tap on the marker does: the same message goes again.
    view->pressControl(lastRow().row(), 0);
    QCOMPARE(model->pendingMessage(lastRow().row())->localId, localId);
    QCOMPARE(model->pendingMessage(lastRow().row())->state, PendingState::sending);
    QVERIFY(toldReplaced());
    QVERIFY2(rowText().endsWith(QStringLiteral(" · 发送中")), qPrintable(rowText()));
    QVERIFY(lastRow().data(ui::RowControlsRole).toStringList().isEmpty());

    QTRY_VERIFY(chat->pendingMessages().empty());
    QTRY_COMPARE(textValue(field(*model->message(lastRow().row()), "id")), QStringLiteral("s1"));
    QVERIFY(!model->pendingMessage(lastRow().row()));
    QVERIFY2(!rowText().contains(QStringLiteral("发送")), qPrintable(rowText()));
    QVERIFY(lastRow().data(ui::RowControlsRole).toStringList().isEmpty());
}

// The page goes while its text is on the way and the server holds the answer: the send ends with
// it at once (the post operation only the send held is let go), and the answer that comes later
// reaches nothing: no stored message handed on, no reload.
void ChatPageTest::closingThePageMidSendEndsTheSend()
{
    ChatFixture f(kDocument);
    HeldPosts posts(f);
    posts.holds = [](const RecordedRequest&) { return true; };
    auto* page = new chat::ChatWorkspacePage(nullptr);
    QPlainTextEdit* composer = typeIntoTheComposer(*page, f, QStringLiteral("一"));
    QVERIFY(composer);
    const auto marker = std::make_shared<int>(0);
    const auto answered = std::make_shared<int>(0);
    {
        ChatWorkspaceInputs in = f.inputs();
        in.ops = countedOperations(in.ops, marker, answered);
        page->setInputs(std::move(in));
    }
    QTest::keyClick(composer, Qt::Key_Return);
    QTRY_COMPARE(posts.held.size(), 1);
    QVERIFY(page->controller()->sends().isSending());
    const int reloads = f.server.count("GET", QStringLiteral("/api/bootstrap"));

    delete page;
    QCOMPARE(marker.use_count(), 1L);
    posts.answer(posts.held.front());
    QTRY_COMPARE(*answered, 1);
    QCoreApplication::processEvents();
    f.server.fence();
    QCOMPARE(f.server.count("GET", QStringLiteral("/api/bootstrap")), reloads);
    QVERIFY(f.handedOn.empty());
}

void ChatPageTest::searchHitIsHighlightedAndInView()
{
    ChatFixture f(kDocument);
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .reply(200, manyMessages(300))
        .header("Content-Type", "application/json");
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_COMPARE(chat->messages().size(), std::size_t(300));
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    QCoreApplication::processEvents();
    // Only the rows near what is shown were measured, not all 300.
    QVERIFY2(view->measuredRowCount() < 60, qPrintable(QString::number(view->measuredRowCount())));
    view->scrollToBottom();
    QCoreApplication::processEvents();
    page.findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
    page.findChild<QLineEdit*>(QStringLiteral("chat-search-field"))
        ->setText(QStringLiteral("找到我"));
    QCOMPARE(chat->chatSearchResults().size(), std::size_t(1));
    chat->focusMessage(chat->chatSearchResults().front());
    QCOMPARE(chat->focusedMessageId(), std::optional<QString>(QStringLiteral("m5")));
    const QModelIndex hit = model->index(model->rowOfMessage(5));
    QTRY_VERIFY(view->viewport()->rect().contains(view->visualRect(hit)));
    // Painting reads only the rows near the view.
    model->dataCalls = 0;
    view->viewport()->repaint();
    QVERIFY2(model->dataCalls < 60, qPrintable(QString::number(model->dataCalls)));
}

void ChatPageTest::olderPageLandsWithoutMovingTheView()
{
    ChatFixture f(kDocument);
    // The newest page (40 messages, an older one exists), then one older page of 40.
    QByteArray newest = manyMessages(80);
    JsonObject all = fixtureObject(newest.constData());
    JsonArray items = field(all, "items").as_array();
    const JsonArray older(items.begin(), items.begin() + 40);
    const JsonArray recent(items.begin() + 40, items.end());
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .respond([recent, older](const RecordedRequest& request) {
            if (request.rawPath.contains("cursor=0"))
                return FakeResponse::json(200, JsonObject{{"items", recent}, {"nextCursor", 1}});
            return FakeResponse::json(200, JsonObject{{"items", older}, {"nextCursor", nullptr}});
        });
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_COMPARE(chat->messages().size(), std::size_t(40));
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    QVERIFY(model->hasOlderRow());
    view->scrollTo(model->index(model->rowOfMessage(10)));
    QCoreApplication::processEvents();
    const QModelIndex top = view->indexAt(QPoint(10, 30));
    QVERIFY(top.isValid() && model->message(top.row()));
    const QString topId = textValue(field(*model->message(top.row()), "id"));
    const int topY = view->visualRect(top).top();

    chat->loadOlderMessages();
    QTRY_COMPARE(chat->messages().size(), std::size_t(80));
    QTRY_VERIFY(!chat->isLoadingMessages());
    QCoreApplication::processEvents();
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (const JsonObject* m = model->message(r); m && textValue(field(*m, "id")) == topId)
            row = r;
    }
    QCOMPARE(row, top.row() + 40 - 1);  // 40 rows above it, the older row gone
    QVERIFY2(
        std::abs(view->visualRect(model->index(row)).top() - topY) <= 1,
        qPrintable(
            QStringLiteral("%1 -> %2").arg(topY).arg(view->visualRect(model->index(row)).top())));
}

namespace {

QStringList entriesOf(const QMenu* menu)
{
    QStringList out;
    if (menu) {
        for (const QAction* action : menu->actions())
            out << action->text();
    }
    return out;
}

}  // namespace

void ChatPageTest::actionMenuEntriesAndForwardDialog()
{
    ChatFixture f(kDocument);
    f.user["favorites"] = JsonArray{"chat:group:t1"};
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, fixtureObject(R"({"items":[
            {"id":"t1","groupId":"g1","userId":"u2","text":"文字消息","createdAt":"2024-05-01T08:00:00Z"},
            {"id":"v1","groupId":"g1","userId":"u2","kind":"voice","text":"语音 5秒","createdAt":"2024-05-01T08:01:00Z"}],
            "nextCursor":null})"));
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(400, fixtureObject(R"({"error":"x"})"));
    f.server.on("POST", QStringLiteral("/api/chat-message-actions"))
        .replyJson(200, fixtureObject(R"({"ok":true})"));
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_COMPARE(chat->messages().size(), std::size_t(2));
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    const QPoint at = view->mapToGlobal(QPoint(100, 100));

    // A favourited text message, a voice message, and a pending (then failed) local one.
    QMenu* text = page.openMessageActions(model->rowOfMessage(0), at);
    QCOMPARE(entriesOf(text), (QStringList{QStringLiteral("取消收藏"), QStringLiteral("转发")}));
    text->close();
    QMenu* voice = page.openMessageActions(model->rowOfMessage(1), at);
    QCOMPARE(entriesOf(voice), (QStringList{QStringLiteral("收藏"), QStringLiteral("语音转文字")}));
    voice->close();
    QVERIFY(chat->sends().sendText(QStringLiteral("本地")));
    QVERIFY(!page.openMessageActions(model->rowOfMessage(2), at));
    QTRY_VERIFY(!chat->sends().isSending());
    QVERIFY(!page.openMessageActions(model->rowOfMessage(2), at));

    // "转发" opens "转发到"; "取消" sends nothing.
    const auto forwardDialog = [&] {
        QMenu* menu = page.openMessageActions(model->rowOfMessage(0), at);
        menu->actions().at(1)->trigger();
        menu->close();
        return page.findChild<chat::ForwardTargetDialog*>();
    };
    chat::ForwardTargetDialog* dialog = forwardDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("转发到"));
    QCOMPARE(dialog->targetList()->model()->rowCount(), 2);  // 一班, 李老师
    dialog->findChild<QAbstractButton*>(QStringLiteral("chat-forward-cancel"))->click();
    QTRY_VERIFY(!page.findChild<chat::ForwardTargetDialog*>());
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/chat-message-actions")), 0);
    // A row forwards to it.
    dialog = forwardDialog();
    QVERIFY(dialog);
    dialog->targetList()->openRow(dialog->targetList()->model()->index(1, 0));
    QTRY_COMPARE(f.server.count("POST", QStringLiteral("/api/chat-message-actions")), 1);
    QCOMPARE(
        f.server.requestsTo("POST", QStringLiteral("/api/chat-message-actions")).front().body,
        QByteArray(
            R"({"action":"forward","sourceKind":"group","messageId":"t1","targetKind":"direct","targetId":"u2"})"));
    QTRY_COMPARE(chat->sends().statusText(), QStringLiteral("已转发消息"));
}

namespace {

const char* kSidebarDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班","type":"trial_reception"},{"id":"g2","name":"二班"},{"id":"g3","name":"三班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师","role":"teacher"},{"id":"u3","name":"王老师"}],
  "groupMessages":[
    {"id":"a","groupId":"g2","userId":"u2","text":"最新一条","createdAt":"2024-05-01T09:00:00Z"},
    {"id":"b","groupId":"g2","userId":"u2","text":"更早一条","createdAt":"2024-05-01T08:00:00Z"},
    {"id":"c","groupId":"g3","userId":"u1","fileOriginalName":"讲义.pdf","createdAt":"2024-05-01T07:00:00Z"}],
  "directMessages":[]
})";

// Shows `page` at its usual size with the fixture's inputs; its conversation list.
ui::RowListView* showWithSidebar(chat::ChatWorkspacePage& page, ChatFixture& f)
{
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    return page.findChild<ui::RowListView*>(QStringLiteral("chat-conversation-list"));
}

QStringList accessibleRows(const QAbstractItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data(Qt::AccessibleTextRole).toString();
    return rows;
}

}  // namespace

void ChatPageTest::sidebarRowsFollowTheChat()
{
    ChatFixture f(kSidebarDocument);
    chat::ChatWorkspacePage page(nullptr);
    auto* list = showWithSidebar(page, f);
    ChatController* chat = page.controller();
    QTRY_COMPARE(chat->selectedId(), std::optional<QString>(QStringLiteral("g1")));
    QVERIFY(list && list->isVisible());
    QAbstractItemModel* model = list->model();
    // By name without directory times; the latest line and unread count from the document.
    QCOMPARE(accessibleRows(model),
             (QStringList{QStringLiteral("一班 · 体验课接待群 · 暂无消息"),
                          QStringLiteral("三班 · 班级群 · 上传了 讲义.pdf"),
                          QStringLiteral("二班 · 班级群 · 最新一条 · 2 条未读")}));

    // Opening a row from the keyboard selects it and reads it; only the rows it touches change.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    list->setFocus();
    list->setCurrentIndex(model->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(chat->selectedId(), std::optional<QString>(QStringLiteral("g2")));
    QCOMPARE(model->index(2, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("二班 · 班级群 · 最新一条"));
    QCOMPARE(resets.count(), 0);
    QVERIFY(!changed.isEmpty());
    for (const QList<QVariant>& change : changed) {
        const int first = change[0].toModelIndex().row();
        const int last = change[1].toModelIndex().row();
        QCOMPARE(first, last);
        QVERIFY2(first == 0 || first == 2, qPrintable(QString::number(first)));
    }

    // A pin moves its one row to the top.
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    chat->setPinned(QStringLiteral("group:g3"), true);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("三班 · 班级群 · 置顶 · 上传了 讲义.pdf"));

    // Put away (as the shell's stack does), a new document builds no rows; shown again, it does.
    page.hide();
    f.document = std::make_shared<const SectionedDocument>(fixtureObject(R"({
      "serviceGroups":[{"id":"g2","name":"二班"},{"id":"g4","name":"四班"}],
      "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
      "groupMessages":[{"id":"d","groupId":"g4","userId":"u2","text":"新群的消息","createdAt":"2024-05-02T09:00:00Z"}]})"));
    page.setInputs(f.inputs());
    QCOMPARE(model->rowCount(), 3);
    page.show();
    QCOMPARE(accessibleRows(model),
             (QStringList{QStringLiteral("二班 · 班级群 · 暂无消息"),
                          QStringLiteral("四班 · 班级群 · 新群的消息 · 1 条未读")}));

    // The contacts without the user; a filter that matches nothing shows the empty text.
    page.findChild<QAbstractButton*>(QStringLiteral("chat-tab-friends"))->click();
    QCOMPARE(accessibleRows(model), (QStringList{QStringLiteral("李老师 · 暂无消息")}));
    page.findChild<QLineEdit*>(QStringLiteral("chat-list-filter"))
        ->setText(QStringLiteral("没有这个人"));
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!list->isVisible());
    auto labels = page.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible() && label->text() == QStringLiteral("暂无联系人");
    }));
}

namespace {

// What a widget painted while this watched it.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

bool settled(ChatController* chat)
{
    return !chat->isLoadingMessages() && !chat->isDirectoryLoading()
        && !chat->isLoadingGroupContexts();
}

}  // namespace

// A click on another conversation repaints the two rows whose selection changed, not the list.
void ChatPageTest::selectionRepaintsTheRowsItTouches()
{
    ChatFixture f(kSidebarDocument);
    chat::ChatWorkspacePage page(nullptr);
    auto* list = showWithSidebar(page, f);
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    ChatController* chat = page.controller();
    QTRY_COMPARE(chat->selectedId(), std::optional<QString>(QStringLiteral("g1")));
    list->setFocus();
    QTRY_VERIFY(settled(chat));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QAbstractItemModel* model = list->model();
    // Where the rows are (an earlier test may have pinned one of them for this user).
    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(Qt::DisplayRole).toString() == name)
                return model->index(row, 0);
        return QModelIndex();
    };
    const QModelIndex from = rowOf(QStringLiteral("一班"));
    const QModelIndex to = rowOf(QStringLiteral("二班"));
    QVERIFY(from.isValid() && to.isValid() && model->rowCount() == 3);
    const QRegion touched = QRegion(list->visualRect(from)) + list->visualRect(to);
    // A first click puts the pointer on a row (leaving or entering a row repaints that one).
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(to).center());
    QCOMPARE(chat->selectedId(), std::optional<QString>(QStringLiteral("g2")));
    QTRY_VERIFY(settled(chat));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintedRegion painted(list->viewport());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(from).center());
    QCOMPARE(chat->selectedId(), std::optional<QString>(QStringLiteral("g1")));
    QTRY_VERIFY(painted.paints > 0);
    QTRY_VERIFY(settled(chat));
    QCoreApplication::processEvents();
    const QRect beyond = (painted.painted - touched).boundingRect();
    QVERIFY2(beyond.isEmpty(),
             qPrintable(QStringLiteral("painted %1,%2 %3x%4 beyond the two rows %5")
                            .arg(beyond.x())
                            .arg(beyond.y())
                            .arg(beyond.width())
                            .arg(beyond.height())
                            .arg(touched.boundingRect().height())));
}

// The loading row appearing above a conversation shown at its newest messages (a reload of the
// newest page) leaves what is shown in place and paints none of it again.
void ChatPageTest::loadingRowAboveTheNewestMessagesRepaintsNothing()
{
    ChatFixture f(kDocument);
    serveConversations(f.server, 40);
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    ChatController* chat = page.controller();
    QTRY_COMPARE(chat->messages().size(), std::size_t(40));
    QTRY_VERIFY(settled(chat));
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    QVERIFY(view->isVisible() && !view->model()->hasOlderRow());
    QCOMPARE(view->distanceToEnd(), 0.0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QModelIndex last = view->model()->index(view->model()->rowCount() - 1);
    const QRect lastRect = view->visualRect(last);
    f.server.on("GET", QStringLiteral("/api/chat/messages")).hold();
    PaintedRegion painted(view->viewport());
    chat->loadConversationMessages(QStringLiteral("group"), QStringLiteral("g1"));
    QVERIFY(view->model()->hasOlderRow());
    QTRY_COMPARE(f.server.count("GET", QStringLiteral("/api/chat/messages")), 2);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(painted.paints, 0);
    QCOMPARE(view->distanceToEnd(), 0.0);
    QCOMPARE(view->visualRect(view->model()->index(view->model()->rowCount() - 1)), lastRect);
}

void ChatPageTest::listEndsAtItsEndAfterSelectionAndOwnSend()
{
    ChatFixture f(kTwoGroups);
    serveConversations(f.server, 80);
    // The first send is stored, the second fails, its retry is stored.
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(
            200,
            fixtureObject(
                R"({"id":"s2","groupId":"g2","userId":"u1","text":"再发","createdAt":"2024-05-02T08:01:00Z"})"))
        .then(FakeResponse::json(
            200,
            fixtureObject(
                R"({"id":"s1","groupId":"g2","userId":"u1","text":"收到","createdAt":"2024-05-02T08:00:00Z"})")))
        .then(FakeResponse::json(500, fixtureObject(R"({"error":"稍后再试"})")));
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    const auto loaded = [&](const char* id) {
        return chat->selectedId() == std::optional<QString>(QString::fromLatin1(id))
            && !chat->isLoadingMessages() && chat->messages().size() == 80;
    };
    // Opened at the newest message, well below the first screen.
    QTRY_VERIFY(loaded("g1"));
    QTRY_COMPARE(view->distanceToEnd(), 0.0);
    QVERIFY(view->verticalScrollBar()->maximum() > view->viewport()->height());

    // Another conversation, chosen after scrolling up in this one, opens at its newest too.
    view->jumpToTop();
    chat->selectGroup(QStringLiteral("g2"));
    QTRY_VERIFY(loaded("g2"));
    QTRY_COMPARE(view->distanceToEnd(), 0.0);

    // One's own message, sent while reading older ones, is brought into view.
    view->jumpToTop();
    auto* composer = page.findChild<QPlainTextEdit*>(QStringLiteral("chat-composer-field"));
    composer->setFocus();
    composer->insertPlainText(QStringLiteral("收到"));
    QTest::keyClick(composer, Qt::Key_Return);
    QTRY_VERIFY(!chat->sends().isSending() && chat->pendingMessages().empty());
    QCOMPARE(textValue(field(chat->messages().back(), "id")), QStringLiteral("s1"));
    QTRY_COMPARE(view->distanceToEnd(), 0.0);

    // So is a failed one sent again.
    QVERIFY(chat->sends().sendText(QStringLiteral("再发")));
    QTRY_VERIFY(!chat->sends().isSending());
    QCOMPARE(chat->pendingMessages().size(), std::size_t(1));
    view->jumpToTop();
    QCoreApplication::processEvents();
    QVERIFY(view->distanceToEnd() > 0);
    chat->sends().retryLocalTextMessage(chat->pendingMessages().front().localId);
    QTRY_VERIFY(!chat->sends().isSending() && chat->pendingMessages().empty());
    QTRY_COMPARE(view->distanceToEnd(), 0.0);
    QCOMPARE(textValue(field(chat->messages().back(), "id")), QStringLiteral("s2"));

    // A search hit keeps its own place.
    const JsonObject hit = chat->messages().at(5);
    chat->focusMessage(hit);
    auto* model = view->model();
    QTRY_VERIFY(
        view->viewport()->rect().contains(view->visualRect(model->index(model->rowOfMessage(5)))));
    QVERIFY(view->distanceToEnd() > 0);
}

namespace {

// One group as a server keeps it: its messages and how many of them the user has read (the
// server hears of a read through POST "/api/chat/read" and counts what came since).
struct LiveGroup
{
    std::string id;
    std::vector<JsonObject> messages;
    std::size_t read = 0;

    void add()
    {
        const int i = int(messages.size());
        const QString at = QStringLiteral("2024-06-01T09:%1:%2Z")
                               .arg(i / 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0'));
        messages.push_back(JsonObject{{"id", id + "-" + std::to_string(i)},
                                      {"groupId", id},
                                      {"userId", "u2"},
                                      {"by", "李老师"},
                                      {"text", "第 " + std::to_string(i) + " 条回复"},
                                      {"createdAt", fromQString(at)}});
    }
    JsonObject page() const
    {
        JsonArray items(messages.begin(), messages.end());
        return JsonObject{{"items", items}, {"nextCursor", nullptr}};
    }
    JsonObject directory() const
    {
        JsonObject entry{
            {"kind", "group"},
            {"id", id},
            {"unreadCount", std::int64_t(messages.size() - read)},
            {"updatedAt", messages.empty() ? JsonValue() : field(messages.back(), "createdAt")}};
        return JsonObject{{"items", JsonArray{entry}}, {"nextCursor", nullptr}};
    }
};

FakeStream* heldStreamOf(const FakePlatformServer& server, const QString& path)
{
    for (FakeStream* stream : server.streams()) {
        if (stream->request().path == path && stream->isOpen())
            return stream;
    }
    return nullptr;
}

void serveLiveGroup(FakePlatformServer& server, const std::shared_ptr<LiveGroup>& group,
                    const QString& path)
{
    if (path == u"/api/chat/messages")
        server.on("GET", path).respond([group](const RecordedRequest&) {
            return FakeResponse::json(200, group->page());
        });
    else
        server.on("GET", path).respond([group](const RecordedRequest&) {
            return FakeResponse::json(200, group->directory());
        });
}

}  // namespace

void ChatPageTest::liveReplyIsReadWhereTheUserReads_data()
{
    // Which of the two loads a live message starts answers last.
    QTest::addColumn<QString>("late");
    QTest::addColumn<QString>(
        "group");  // one of its own per row: the read marks stay in the profile
    QTest::newRow("directory after the page")
        << QStringLiteral("/api/chat/conversations") << QStringLiteral("live1");
    QTest::newRow("page after the directory")
        << QStringLiteral("/api/chat/messages") << QStringLiteral("live2");
}

// A reply that arrives while the open conversation shows its end is read there and then: its
// row shows no unread count and the server hears of the read. Scrolled up, the row counts it
// until the list is back at its end.
void ChatPageTest::liveReplyIsReadWhereTheUserReads()
{
    QFETCH(QString, late);
    QFETCH(QString, group);
    const QByteArray document = QStringLiteral(R"({
      "serviceGroups":[{"id":"%1","name":"答疑群"}],
      "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
      "groupMessages":[], "directMessages":[]})")
                                    .arg(group)
                                    .toUtf8();
    ChatFixture f(document.constData());
    auto live = std::make_shared<LiveGroup>();
    live->id = group.toStdString();
    for (int i = 0; i < 40; ++i)
        live->add();
    serveLiveGroup(f.server, live, QStringLiteral("/api/chat/messages"));
    serveLiveGroup(f.server, live, QStringLiteral("/api/chat/conversations"));
    f.server.on("POST", QStringLiteral("/api/chat/read")).respond([live](const RecordedRequest&) {
        live->read = live->messages.size();
        return FakeResponse::json(200, JsonObject{{"ok", true}});
    });

    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* list = page.findChild<ui::RowListView*>(QStringLiteral("chat-conversation-list"));
    QVERIFY(view && list);
    const auto shown
        = [&](std::size_t count) { return settled(chat) && chat->messages().size() == count; };
    const auto row
        = [&] { return list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(); };
    const auto arrives = [&] {
        live->add();
        ++f.revision;  // the root's chat revision after a live chat-message event
        page.setInputs(f.inputs());
    };
    QTRY_VERIFY(shown(40));
    QTRY_COMPARE(view->distanceToEnd(), 0.0);
    QTRY_COMPARE(live->read, std::size_t(40));
    QVERIFY2(!row().contains(QStringLiteral("未读")), qPrintable(row()));

    // At the end of the list: the reply shows and is read, whichever answer comes last.
    f.server.on("GET", late).stream();
    const int reads = f.server.count("POST", QStringLiteral("/api/chat/read"));
    arrives();
    // The late answer is what the server knew when it was asked: a directory counts the reply
    // as unread, since the read comes after it.
    const QByteArray answer = QByteArray::fromStdString(
        toJsonText(late == u"/api/chat/messages" ? live->page() : live->directory()));
    FakeStream* held = nullptr;
    QTRY_VERIFY((held = heldStreamOf(f.server, late)) != nullptr);
    QTRY_VERIFY(late == u"/api/chat/messages" ? !chat->isDirectoryLoading()
                                              : chat->messages().size() == 41);
    serveLiveGroup(f.server, live, late);
    held->send(answer);
    held->close();
    QTRY_VERIFY(shown(41));
    QTRY_COMPARE(view->distanceToEnd(), 0.0);
    QTRY_COMPARE(live->read, std::size_t(41));
    QCOMPARE(f.server.count("POST", QStringLiteral("/api/chat/read")), reads + 1);
    QTRY_VERIFY2(!row().contains(QStringLiteral("未读")), qPrintable(row()));
    QCOMPARE(chat->locallyReadAt(QStringLiteral("group:") + group),
             QStringLiteral("2024-06-01T09:00:40.000Z"));

    // Scrolled up to older messages: the row counts the reply, nothing is read.
    view->jumpToTop();
    QCoreApplication::processEvents();
    QVERIFY(view->distanceToEnd() > ChatScrollPort::kAtEndTolerance);
    arrives();
    QTRY_VERIFY(shown(42));
    QTRY_VERIFY2(row().contains(QStringLiteral("1 条未读")), qPrintable(row()));
    QCOMPARE(live->read, std::size_t(41));
    if (const ScreenshotHarness shots = ScreenshotHarness::whenAsked(); shots.enabled())
        QVERIFY(shots.saveNow(&page, QStringLiteral("chat_live_reply_scrolled_up_") + group));
    QVERIFY(view->distanceToEnd() > ChatScrollPort::kAtEndTolerance);

    // Back at the end: read.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QTRY_COMPARE(live->read, std::size_t(42));
    QVERIFY2(!row().contains(QStringLiteral("未读")), qPrintable(row()));
    if (const ScreenshotHarness shots = ScreenshotHarness::whenAsked(); shots.enabled())
        QVERIFY(shots.saveNow(&page, QStringLiteral("chat_live_reply_read_at_end_") + group));
}

void ChatPageTest::headerKeepsItsTitleAheadOfItsChips_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("muted");
    // The page's width in a 1280 px window (beside the 96 px rail) and in an 800 px one.
    const QString shortTitle = QStringLiteral("一号服务群");
    const QString longTitle = QStringLiteral("李明轩 · 数理提升服务群（高三冲刺精品班）");
    for (const int width : {1184, 800}) {
        for (const QString& title : {shortTitle, longTitle}) {
            for (const auto& [pinned, muted] :
                 {std::pair{false, false}, {true, false}, {true, true}}) {
                const QString tag = QStringLiteral("%1 %2%3%4")
                                        .arg(width)
                                        .arg(title == shortTitle ? "short" : "long",
                                             pinned ? " pinned" : "", muted ? " muted" : "");
                QTest::newRow(qPrintable(QStringLiteral("group ") + tag))
                    << width << "group" << title << pinned << muted;
                QTest::newRow(qPrintable(QStringLiteral("contact ") + tag))
                    << width << "direct" << title << pinned << muted;
            }
        }
    }
}

void ChatPageTest::headerKeepsItsTitleAheadOfItsChips()
{
    QFETCH(int, width);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, pinned);
    QFETCH(bool, muted);
    JsonObject document = fixtureObject(kDocument);
    document["serviceGroups"].as_array().at(0).as_object()["name"] = fromQString(title);
    document["contactUsers"].as_array().at(1).as_object()["name"] = fromQString(title);
    ChatFixture f(toJsonText(document).c_str());
    chat::ChatWorkspacePage page(nullptr);
    page.resize(width, 600);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->selectedId());
    if (kind == QLatin1String("direct"))
        chat->selectContact(QStringLiteral("u2"));
    const QString key = chat->currentConversationKey();
    chat->setPinned(key, pinned);
    chat->setMuted(key, muted);
    auto* header = page.findChild<QWidget*>(QStringLiteral("chat-header"));
    header->layout()->activate();
    QCoreApplication::processEvents();

    ScreenshotHarness::whenAsked().saveNow(
        header,
        QStringLiteral("chat_header_%1.png")
            .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
    auto* label = page.findChild<QLabel*>(QStringLiteral("chat-header-title"));
    const QString shown = label->text();
    // A whole title, or its beginning cut with "…" after no fewer than four characters.
    const QString kept = shown.endsWith(u'…') ? shown.chopped(1) : shown;
    QVERIFY2(title.startsWith(kept) && (kept == title || shown.endsWith(u'…')), qPrintable(shown));
    QVERIFY2(kept.size() >= 4, qPrintable(shown));
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(shown));
    // The chips follow the title and stay clear of the buttons.
    const std::vector<std::pair<chat::HeaderBadge*, bool>> chips{
        {page.findChild<chat::HeaderBadge*>(QStringLiteral("chat-header-group-chip")),
         kind == QLatin1String("group")},
        {page.findChild<chat::HeaderBadge*>(QStringLiteral("chat-header-pinned")), pinned},
        {page.findChild<chat::HeaderBadge*>(QStringLiteral("chat-header-muted")), muted}};
    const int titleLeft = label->mapTo(header, QPoint(0, 0)).x();
    const int searchLeft = page.findChild<QWidget*>(QStringLiteral("chat-search-button"))
                               ->mapTo(header, QPoint(0, 0))
                               .x();
    int right = titleLeft + label->width();
    int shownChips = 0;
    int wantedChips = 0;
    int shownWidth = 0;
    chat::HeaderBadge* firstLeftOut = nullptr;
    for (const auto& [chip, wanted] : chips) {
        wantedChips += wanted ? 1 : 0;
        if (!wanted || chip->isHidden()) {
            QVERIFY(wanted || chip->isHidden());
            if (wanted && !firstLeftOut)
                firstLeftOut = chip;
            continue;
        }
        ++shownChips;
        shownWidth += chip->width() + 8;
        const QRect box(chip->mapTo(header, QPoint(0, 0)), chip->size());
        QVERIFY2(box.left() >= right,
                 qPrintable(QStringLiteral("%1 at %2, before %3")
                                .arg(chip->objectName())
                                .arg(box.left())
                                .arg(right)));
        right = box.right() + 1;
    }
    QVERIFY(right <= searchLeft);
    // A chip is left out only when even its icon would not fit beside the title's first four
    // characters.
    if (firstLeftOut) {
        const int titleMinimum
            = label->fontMetrics().horizontalAdvance(title.left(4) + QStringLiteral("…"));
        const int room = searchLeft - titleLeft - 8;
        QVERIFY2(
            titleMinimum + shownWidth + firstLeftOut->compactWidth() + 8 > room,
            qPrintable(
                QStringLiteral("%1 left out of %2").arg(firstLeftOut->objectName()).arg(room)));
    }
    // The case that was seen: a short title keeps all of itself and its three chips at 1280.
    if (width == 1184 && kind == QLatin1String("group") && title.size() <= 5) {
        QCOMPARE(shown, title);
        QCOMPARE(shownChips, wantedChips);
    }
}

void ChatPageTest::searchRowsShowSenderPreviewAndTime()
{
    ChatFixture f(kTwoGroups);
    const QString longText
        = QStringLiteral("关于期中复习的安排") + QString(60, u'很') + QStringLiteral("重要");
    JsonArray items;
    items.emplace_back(JsonObject{{"id", "a1"},
                                  {"groupId", "g1"},
                                  {"userId", "u3"},
                                  {"by", ""},
                                  {"text", fromQString(longText)},
                                  {"createdAt", "2024-05-01T08:00:00Z"},
                                  {"at", "08:00"}});
    items.emplace_back(JsonObject{{"id", "a2"},
                                  {"groupId", "g1"},
                                  {"userId", "u9"},
                                  {"by", "李老师"},
                                  {"text", "复习资料"},
                                  {"fileOriginalName", "复习\u202Efdp.exe"},
                                  {"createdAt", "2024-05-01T09:00:00Z"},
                                  {"at", "09:00"}});
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, JsonObject{{"items", items}, {"nextCursor", nullptr}});
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->messages().size() == 2 && !chat->isLoadingMessages());
    page.findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
    page.findChild<QLineEdit*>(QStringLiteral("chat-search-field"))
        ->setText(QStringLiteral("复习"));
    auto* results = page.findChild<ui::RowListView*>(QStringLiteral("chat-search-results"));
    QVERIFY(results && results->isVisible());
    QVERIFY(qobject_cast<chat::ChatSearchResultDelegate*>(results->itemDelegate()));
    QAbstractItemModel* rows = results->model();
    QCOMPARE(rows->rowCount(), 2);
    // The panel is as tall as what it holds, within its 260 pixels.
    auto* panel = page.findChild<QWidget*>(QStringLiteral("chat-search-panel"));
    QTRY_COMPARE(panel->height(), panel->sizeHint().height());
    QVERIFY(panel->height() <= chat::ChatWorkspacePage::kSearchPanelMaxHeight);
    // The sender from the people list, the preview below it, the time at the end.
    const QModelIndex first = rows->index(0, 0);
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("王老师"));
    QCOMPARE(first.data(chat::ChatSearchResultDelegate::TimeRole).toString(),
             QStringLiteral("08:00"));
    QVERIFY(first.data(chat::ChatSearchResultDelegate::PreviewRole)
                .toString()
                .startsWith(QStringLiteral("关于期中复习")));
    QVERIFY(first.data(Qt::AccessibleTextRole)
                .toString()
                .startsWith(QStringLiteral("王老师：关于期中复习")));
    QVERIFY(first.data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(" · 08:00")));
    const QModelIndex second = rows->index(1, 0);
    QCOMPARE(second.data(chat::ChatSearchResultDelegate::PreviewRole).toString(),
             QStringLiteral("复习资料 · 附件：复习fdp.exe"));
    // The time is painted at the end of the row, however long the preview.
    QCoreApplication::processEvents();
    const QImage image = results->viewport()->grab().toImage();
    const QRect row = results->visualRect(first);
    const QColor background = image.pixelColor(row.right() - 2, row.bottom() - 2);
    int inked = 0;
    for (int x = row.right() - 44; x < row.right() - 4; ++x) {
        for (int y = row.top() + 6; y < row.center().y(); ++y)
            inked += image.pixelColor(x, y) != background ? 1 : 0;
    }
    QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
}

void ChatPageTest::rowsReadWhatTheyShow()
{
    ChatFixture f(kTwoGroups);
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, fixtureObject(R"({"items":[
        {"id":"t1","groupId":"g1","userId":"u3","by":"","text":"明天见","createdAt":"2024-05-01T08:00:00Z","at":"08:00"},
        {"id":"p1","groupId":"g1","userId":"u2","by":"李老师","kind":"payment_order","planId":"plan-1",
         "text":"课程收费","paymentSubjects":["数学"," 物理 "],"paymentAmount":"99.9","paymentLessonCount":12,
         "paymentMethodName":"对公转账","paymentMerchantLabel":"塔里罗教育","paymentStatus":"scheduled",
         "createdAt":"2024-05-01T09:00:00Z","at":"09:00"}],"nextCursor":null})"));
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    ChatWorkspaceInputs inputs = f.inputs();
    QStringList opened;
    inputs.onOpenDelivery = [&opened](QString planId) { opened << planId; };
    page.setInputs(inputs);
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->messages().size() == 2 && !chat->isLoadingMessages());
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = view->model();
    // Painted with the name and role from the people list, read with them too.
    QCOMPARE(model->index(model->rowOfMessage(0)).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("王老师 · 伴学老师：明天见 · 08:00"));
    // A payment card reads its subjects, amount, method, status and link.
    QCOMPARE(
        model->index(model->rowOfMessage(1)).data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("李老师：课程收费，已排课，数学、物理，共 12 课时 · "
                       "¥99.90，收款方式：对公转账 · 塔里罗教育，"
                       "查看交付详情。付款凭证提交后由财务核验，群内卡片不代表已经到账。 · 09:00"));
    // The row's press opens the plan, as the link does.
    auto* list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list);
    QAccessibleInterface* cardRow = list->child(model->rowOfMessage(1));
    QVERIFY(cardRow && cardRow->actionInterface());
    cardRow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opened, QStringList{QStringLiteral("plan-1")});
}

void ChatPageTest::rowsOfAGoneModelAreGone()
{
    ChatFixture f(kTwoGroups);
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .replyJson(200, fixtureObject(R"({"items":[
        {"id":"t1","groupId":"g1","userId":"u3","by":"","text":"明天见","createdAt":"2024-05-01T08:00:00Z","at":"08:00"},
        {"id":"t2","groupId":"g1","userId":"u2","by":"李老师","text":"好的","createdAt":"2024-05-01T09:00:00Z","at":"09:00"}],
        "nextCursor":null})"));
    chat::ChatWorkspacePage page(nullptr);
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->messages().size() == 2 && !chat->isLoadingMessages());

    // A list and its model owned side by side, as the page holds them: the model may go first.
    chat::MessageBubbleDelegate delegate;
    auto* model = new chat::ChatMessageModel(chat);
    chat::ChatMessageView view;
    view.setMessageModel(model, &delegate);
    view.resize(480, 360);
    view.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(list);
    QCOMPARE(list->childCount(), model->rowCount());
    QAccessibleInterface* row = list->child(list->childCount() - 1);
    QVERIFY(row && row->isValid());
    QVERIFY(row->text(QAccessible::Name).contains(QStringLiteral("好的")));
    const QAccessible::Id rowId = QAccessible::uniqueId(row);

    delete model;
    // What an assistive technology still holds of the list answers without the model.
    QCOMPARE(QAccessible::accessibleInterface(rowId), row);
    QVERIFY(!row->isValid());
    QCOMPARE(row->text(QAccessible::Name), QString());
    QVERIFY(row->state().invisible);
    QVERIFY(row->actionInterface());
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(list->childCount(), 0);
    QVERIFY(!list->child(0));
}

namespace {

// The height a delegate that has laid out nothing before gives the row at the view's width.
int freshRowHeight(chat::ChatMessageView* view, ChatController* chat, const QModelIndex& index)
{
    chat::MessageBubbleDelegate fresh;
    fresh.setContext(chat->inputs().user, chat->sharedPeople(), QString());
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, view->viewport()->width(), 0);
    return fresh.sizeHint(option, index).height();
}

QImage rowImage(chat::ChatMessageView* view, const QModelIndex& index)
{
    return view->viewport()->grab(view->visualRect(index)).toImage();
}

}  // namespace

// A message a refresh changed (to a text of the same length that wraps otherwise) is laid out
// and painted anew, and so is every row at a new width.
void ChatPageTest::bubblesFollowAChangedMessageAndWidth()
{
    ChatFixture f(kDocument);
    const auto page1 = [](const std::string& text) {
        JsonArray items;
        items.emplace_back(JsonObject{{"id", "t1"},
                                      {"groupId", "g1"},
                                      {"userId", "u2"},
                                      {"by", "李老师"},
                                      {"text", text},
                                      {"createdAt", "2024-05-01T08:00:00Z"},
                                      {"at", "08:00"}});
        return JsonObject{{"items", items}, {"nextCursor", nullptr}};
    };
    // Sixty narrow letters fit one line; sixty Chinese characters of the same count wrap.
    const std::string narrow(60, 'i');
    std::string wide;
    for (int i = 0; i < 60; ++i)
        wide += "很";
    bool changed = false;
    f.server.on("GET", QStringLiteral("/api/chat/messages")).respond([&](const RecordedRequest&) {
        return FakeResponse::json(200, page1(changed ? wide : narrow));
    });
    chat::ChatWorkspacePage page(nullptr);
    showWithSidebar(page, f);
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->messages().size() == 1 && !chat->isLoadingMessages());
    auto* view = page.findChild<chat::ChatMessageView*>(QStringLiteral("chat-message-list"));
    auto* model = qobject_cast<chat::ChatMessageModel*>(view->model());
    const QModelIndex row = model->index(model->rowOfMessage(0));
    QCoreApplication::processEvents();
    const int oneLine = view->visualRect(row).height();
    QCOMPARE(oneLine, freshRowHeight(view, chat, row));
    const QImage before = rowImage(view, row);

    changed = true;
    f.bumpRevision();
    page.setInputs(f.inputs());
    QTRY_COMPARE(textValue(field(chat->messages().front(), "text")), QString::fromStdString(wide));
    QCoreApplication::processEvents();
    const int twoLines = view->visualRect(row).height();
    QVERIFY2(twoLines > oneLine, qPrintable(QStringLiteral("%1 %2").arg(twoLines).arg(oneLine)));
    QCOMPARE(twoLines, freshRowHeight(view, chat, row));
    QVERIFY(rowImage(view, row) != before);

    // Wider: the bubble grows to its 520 pixels, the text needs fewer lines.
    page.resize(1700, 736);
    QTRY_VERIFY(view->viewport()->width() > 900);
    QCoreApplication::processEvents();
    QCOMPARE(view->visualRect(row).height(), freshRowHeight(view, chat, row));
    QVERIFY(view->visualRect(row).height() < twoLines);
}

// A refresh repaints only the tiles that read differently, and those show what they read now.
void ChatPageTest::tilesRepaintOnlyWhatARefreshChanged()
{
    ChatFixture f(kSidebarDocument);
    chat::ChatWorkspacePage page(nullptr);
    auto* list = showWithSidebar(page, f);
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->selectedId() && settled(chat));
    QAbstractItemModel* model = list->model();
    QCoreApplication::processEvents();
    const QStringList rows = accessibleRows(model);
    // (Earlier tests of this run may have left it pinned in the user's state file.)
    const auto found = std::find_if(rows.begin(), rows.end(), [](const QString& row) {
        return row.startsWith(QStringLiteral("三班 · "));
    });
    QVERIFY2(found != rows.end(), qPrintable(rows.join(u'|')));
    const int renamed = int(found - rows.begin());
    const QString renamedText = QStringLiteral("三年级一班") + found->mid(2);
    const QImage before
        = list->viewport()->grab(list->visualRect(model->index(renamed, 0))).toImage();

    // The same conversations, one of them renamed.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QString text = QString::fromUtf8(kSidebarDocument);
    text.replace(QStringLiteral("\"三班\""), QStringLiteral("\"三年级一班\""));
    f.document
        = std::make_shared<const SectionedDocument>(fixtureObject(text.toUtf8().constData()));
    page.setInputs(f.inputs());
    QTRY_VERIFY(settled(chat));
    QCOMPARE(resets.count(), 0);
    QSet<int> repainted;
    for (const QList<QVariant>& change : changed) {
        for (int r = change[0].toModelIndex().row(); r <= change[1].toModelIndex().row(); ++r)
            repainted.insert(r);
    }
    QCOMPARE(repainted, QSet<int>{renamed});
    QCOMPARE(model->index(renamed, 0).data(Qt::AccessibleTextRole).toString(), renamedText);
    QCoreApplication::processEvents();
    const QImage after
        = list->viewport()->grab(list->visualRect(model->index(renamed, 0))).toImage();
    QVERIFY(after != before);

    // Named as before again, it is painted as before.
    f.document = std::make_shared<const SectionedDocument>(fixtureObject(kSidebarDocument));
    page.setInputs(f.inputs());
    QTRY_VERIFY(settled(chat));
    QCoreApplication::processEvents();
    QCOMPARE(list->viewport()->grab(list->visualRect(model->index(renamed, 0))).toImage(), before);
}

// The search's rows are the hits of the messages shown now (an older page adds its own), in
// their order with their texts; opened from the keyboard they highlight their message; a
// refresh that finds the same hits keeps the current row.
void ChatPageTest::searchResultsFollowTheListAndKeepTheirRow()
{
    ChatFixture f(kTwoGroups);
    const auto message = [](int i, const std::string& text) {
        return JsonObject{
            {"id", "m" + std::to_string(i)},
            {"groupId", "g1"},
            {"userId", i % 2 ? "u3" : "u2"},
            {"by", ""},
            {"text", text},
            {"createdAt", "2024-05-01T08:" + QString::number(10 + i).toStdString() + ":00Z"},
            {"at", "08:" + QString::number(10 + i).toStdString()}};
    };
    f.server.on("GET", QStringLiteral("/api/chat/messages"))
        .respond([&](const RecordedRequest& request) {
            JsonArray items;
            const bool older = !request.rawPath.contains("cursor=0");
            for (int i = older ? 0 : 10; i < (older ? 10 : 20); ++i)
                items.emplace_back(message(
                    i, i == 3 || i == 14 ? "找到我\n第二行" : "第 " + std::to_string(i) + " 条"));
            JsonObject page{{"items", items}};
            page["nextCursor"] = older ? JsonValue(nullptr) : JsonValue(1);
            return FakeResponse::json(200, page);
        });
    chat::ChatWorkspacePage page(nullptr);
    showWithSidebar(page, f);
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->messages().size() == 10 && !chat->isLoadingMessages());
    page.findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
    auto* field = page.findChild<QLineEdit*>(QStringLiteral("chat-search-field"));
    field->setText(QStringLiteral("找到"));
    auto* results = page.findChild<ui::RowListView*>(QStringLiteral("chat-search-results"));
    QAbstractItemModel* rows = results->model();
    QCOMPARE(accessibleRows(rows), QStringList{QStringLiteral("李老师：找到我 第二行 · 08:24")});

    // An older page brings its own hit, above the other.
    chat->loadOlderMessages();
    QTRY_VERIFY(chat->messages().size() == 20 && !chat->isLoadingMessages());
    QCOMPARE(accessibleRows(rows),
             (QStringList{QStringLiteral("王老师：找到我 第二行 · 08:13"),
                          QStringLiteral("李老师：找到我 第二行 · 08:24")}));
    QCOMPARE(rows->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("王老师"));
    QCOMPARE(rows->index(0, 0).data(chat::ChatSearchResultDelegate::PreviewRole).toString(),
             QStringLiteral("找到我 第二行"));
    QCOMPARE(rows->index(0, 0).data(chat::ChatSearchResultDelegate::TimeRole).toString(),
             QStringLiteral("08:13"));
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible() && label->text() == QStringLiteral("找到 2 条聊天记录");
    }));

    // From the keyboard: the second row opens its message.
    results->setFocus();
    QTest::keyClick(results, Qt::Key_Down);
    QTest::keyClick(results, Qt::Key_Down);
    QCOMPARE(results->currentIndex().row(), 1);
    QTest::keyClick(results, Qt::Key_Return);
    QCOMPARE(chat->focusedMessageId(), std::optional<QString>(QStringLiteral("m14")));
    QCOMPARE(results->currentIndex().row(), 1);

    // A refresh of the root with the same messages keeps the rows and the current one.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    f.bumpRevision();
    page.setInputs(f.inputs());
    QTRY_VERIFY(!chat->isLoadingMessages());
    QCOMPARE(resets.count(), 0);
    QCOMPARE(results->currentIndex().row(), 1);
    QTest::keyClick(results, Qt::Key_Up);
    QTest::keyClick(results, Qt::Key_Space);
    QCOMPARE(chat->focusedMessageId(), std::optional<QString>(QStringLiteral("m3")));
}

// A search of many hits gives the list its rows a batch at a time: the count is the whole of
// them at once, and the rows after the first batch come as the user scrolls to the end, by the
// keyboard or the wheel, until the last hit opens its message. A refresh with the same hits
// keeps the rows the list has.
void ChatPageTest::manySearchResultsComeAsTheListScrolls_data()
{
    QTest::addColumn<bool>("byWheel");
    QTest::newRow("keyboard") << false;
    QTest::newRow("wheel") << true;
}

void ChatPageTest::manySearchResultsComeAsTheListScrolls()
{
    QFETCH(bool, byWheel);
    constexpr int kMessages = 600;
    ChatFixture f(kTwoGroups);
    f.server.on("GET", QStringLiteral("/api/chat/messages")).respond([](const RecordedRequest&) {
        JsonArray items;
        for (int i = 0; i < kMessages; ++i) {
            const std::string minute = std::to_string(10 + i / 60) + ":" + (i % 60 < 10 ? "0" : "")
                + std::to_string(i % 60);
            items.emplace_back(JsonObject{{"id", "m" + std::to_string(i)},
                                          {"groupId", "g1"},
                                          {"userId", "u3"},
                                          {"by", ""},
                                          {"text", "找到第 " + std::to_string(i) + " 条"},
                                          {"createdAt", "2024-05-01T" + minute + ":00Z"},
                                          {"at", minute}});
        }
        return FakeResponse::json(200, JsonObject{{"items", items}, {"nextCursor", nullptr}});
    });
    chat::ChatWorkspacePage page(nullptr);
    showWithSidebar(page, f);
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->messages().size() == kMessages && !chat->isLoadingMessages());
    page.findChild<QAbstractButton*>(QStringLiteral("chat-search-button"))->click();
    page.findChild<QLineEdit*>(QStringLiteral("chat-search-field"))
        ->setText(QStringLiteral("找到"));
    auto* results = page.findChild<ui::RowListView*>(QStringLiteral("chat-search-results"));
    QAbstractItemModel* rows = results->model();
    QCOMPARE(rows->rowCount(), int(chat::ChatSearchResultModel::kRowBatch));
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible() && label->text() == QStringLiteral("找到 600 条聊天记录");
    }));

    // To the end of what the list has: the next batch comes.
    const auto toTheEnd = [&] {
        if (byWheel) {
            // Notch by notch, as a wheel turns, until the list stands at its end.
            QScrollBar* bar = results->verticalScrollBar();
            for (int notch = 0; notch < 400 && bar->value() < bar->maximum(); ++notch) {
                QWheelEvent wheel(
                    QPointF(20, 20), results->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(results->viewport(), &wheel);
            }
        } else {
            results->setFocus();
            QTest::keyClick(results, Qt::Key_End);
        }
    };
    toTheEnd();
    QTRY_COMPARE(rows->rowCount(), 2 * int(chat::ChatSearchResultModel::kRowBatch));

    // A refresh with the same hits keeps the rows the list has.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    f.bumpRevision();
    page.setInputs(f.inputs());
    QTRY_VERIFY(!chat->isLoadingMessages());
    QCOMPARE(resets.count(), 0);
    QCOMPARE(rows->rowCount(), 2 * int(chat::ChatSearchResultModel::kRowBatch));

    for (int step = 0; step < 10 && rows->rowCount() < kMessages; ++step) {
        toTheEnd();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(rows->rowCount(), kMessages);
    QCOMPARE(rows->index(kMessages - 1, 0).data(chat::ChatSearchResultDelegate::PreviewRole),
             QVariant(QStringLiteral("找到第 599 条")));
    // The last hit opens its message.
    results->setFocus();
    QTest::keyClick(results, Qt::Key_End);
    QCOMPARE(results->currentIndex().row(), kMessages - 1);
    QTest::keyClick(results, Qt::Key_Return);
    QCOMPARE(chat->focusedMessageId(), std::optional<QString>(QStringLiteral("m599")));
}

int main(int argc, char** argv)
{
    QTemporaryDir profile;
    qputenv("APPDATA", profile.path().toUtf8());
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    QApplication app(argc, argv);
    ChatPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_page_test.moc"
