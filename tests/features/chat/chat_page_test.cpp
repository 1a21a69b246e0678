// The chat page offscreen against a fake server: Enter sends and Shift+Enter breaks the line, a
// refresh keeps the composer's text, a click on the failed marker sends again, a search hit is
// highlighted and brought into view, and a repaint reads only the rows near the view.

#include "core/chat/chat_test_support.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/forward_target_dialog.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

QByteArray manyMessages(int count)
{
    JsonArray items;
    for (int i = 0; i < count; ++i) {
        items.emplace_back(JsonObject{{"id", "m" + std::to_string(i)},
                                      {"groupId", "g1"},
                                      {"userId", "u2"},
                                      {"by", "李老师"},
                                      {"text", i == 5 ? std::string("找到我") : "第 " + std::to_string(i) + " 条消息"},
                                      {"createdAt", "2024-05-01T08:" + QString::number(10 + i / 60).rightJustified(2, '0').toStdString()
                                                        + ":" + QString::number(i % 60).rightJustified(2, '0').toStdString() + "Z"},
                                      {"at", "08:00"}});
    }
    return QByteArray::fromStdString(toJsonText(JsonObject{{"items", items}, {"nextCursor", nullptr}}));
}

const char* kDocument = R"({
  "serviceGroups":[{"id":"g1","name":"一班"}],
  "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
  "groupMessages":[], "directMessages":[]
})";

}  // namespace

class ChatPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ui::applyTheme(*qApp); }
    void composerKeysAndFailedMarker();
    void searchHitIsHighlightedAndInView();
    void actionMenuEntriesAndForwardDialog();
    void olderPageLandsWithoutMovingTheView();
    void sidebarRowsFollowTheChat();
};

void ChatPageTest::composerKeysAndFailedMarker()
{
    ChatFixture f(kDocument);
    f.server.on("POST", QStringLiteral("/api/group-messages"))
        .replyJson(200, fixtureObject(R"({"id":"s1","groupId":"g1","userId":"u1","text":"二"})"))
        .then(FakeResponse::json(400, fixtureObject(R"({"error":"<b>x</b>"})")));
    chat::ChatWorkspacePage page(nullptr);
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_VERIFY(chat->selectedId() && !chat->isLoadingMessages());
    auto* composer = page.findChild<QPlainTextEdit*>(QStringLiteral("chat-composer-field"));
    composer->setFocus();
    composer->insertPlainText(QStringLiteral("一"));
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(composer->toPlainText(), QStringLiteral("一\n"));
    QVERIFY(chat->pendingMessages().empty());
    // A refresh of the root keeps the typed text.
    f.bumpRevision();
    page.setInputs(f.inputs());
    QCOMPARE(composer->toPlainText(), QStringLiteral("一\n"));
    QTest::keyClick(composer, Qt::Key_Return);
    QCOMPARE(composer->toPlainText(), QString());
    QTRY_VERIFY(!chat->isSending());
    QCOMPARE(chat->pendingMessages().size(), std::size_t(1));
    QCOMPARE(chat->statusText(), QStringLiteral("消息发送失败，点击红色感叹号重试"));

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

void ChatPageTest::searchHitIsHighlightedAndInView()
{
    ChatFixture f(kDocument);
    f.server.on("GET", QStringLiteral("/api/chat/messages")).reply(200, manyMessages(300)).header("Content-Type", "application/json");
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
    page.findChild<QLineEdit*>(QStringLiteral("chat-search-field"))->setText(QStringLiteral("找到我"));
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
    f.server.on("GET", QStringLiteral("/api/chat/messages")).respond([recent, older](const RecordedRequest& request) {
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
    QVERIFY2(std::abs(view->visualRect(model->index(row)).top() - topY) <= 1,
             qPrintable(QStringLiteral("%1 -> %2").arg(topY).arg(view->visualRect(model->index(row)).top())));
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
    f.server.on("POST", QStringLiteral("/api/group-messages")).replyJson(400, fixtureObject(R"({"error":"x"})"));
    f.server.on("POST", QStringLiteral("/api/chat-message-actions")).replyJson(200, fixtureObject(R"({"ok":true})"));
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
    QVERIFY(chat->sendText(QStringLiteral("本地")));
    QVERIFY(!page.openMessageActions(model->rowOfMessage(2), at));
    QTRY_VERIFY(!chat->isSending());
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
    QCOMPARE(f.server.requestsTo("POST", QStringLiteral("/api/chat-message-actions")).front().body,
             QByteArray(R"({"action":"forward","sourceKind":"group","messageId":"t1","targetKind":"direct","targetId":"u2"})"));
    QTRY_COMPARE(chat->statusText(), QStringLiteral("已转发消息"));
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
    page.resize(1184, 736);
    page.show();
    page.setInputs(f.inputs());
    ChatController* chat = page.controller();
    QTRY_COMPARE(chat->selectedId(), std::optional<QString>(QStringLiteral("g1")));
    auto* list = page.findChild<ui::RowListView*>(QStringLiteral("chat-conversation-list"));
    QVERIFY(list && list->isVisible());
    QAbstractItemModel* model = list->model();
    // By name without directory times; the latest line and unread count from the document.
    QCOMPARE(accessibleRows(model), (QStringList{QStringLiteral("一班 · 体验课接待群 · 暂无消息"),
                                                 QStringLiteral("三班 · 班级群 · 上传了 讲义.pdf"),
                                                 QStringLiteral("二班 · 班级群 · 最新一条 · 2 条未读")}));

    // Opening a row from the keyboard selects it and reads it; only the rows it touches change.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    list->setFocus();
    list->setCurrentIndex(model->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(chat->selectedId(), std::optional<QString>(QStringLiteral("g2")));
    QCOMPARE(model->index(2, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("二班 · 班级群 · 最新一条"));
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
    f.document = std::make_shared<const JsonObject>(fixtureObject(R"({
      "serviceGroups":[{"id":"g2","name":"二班"},{"id":"g4","name":"四班"}],
      "contactUsers":[{"id":"u1","name":"我"},{"id":"u2","name":"李老师"}],
      "groupMessages":[{"id":"d","groupId":"g4","userId":"u2","text":"新群的消息","createdAt":"2024-05-02T09:00:00Z"}]})"));
    page.setInputs(f.inputs());
    QCOMPARE(model->rowCount(), 3);
    page.show();
    QCOMPARE(accessibleRows(model), (QStringList{QStringLiteral("二班 · 班级群 · 暂无消息"), QStringLiteral("四班 · 班级群 · 新群的消息 · 1 条未读")}));

    // The contacts without the user; a filter that matches nothing shows the empty text.
    page.findChild<QAbstractButton*>(QStringLiteral("chat-tab-friends"))->click();
    QCOMPARE(accessibleRows(model), (QStringList{QStringLiteral("李老师 · 暂无消息")}));
    page.findChild<QLineEdit*>(QStringLiteral("chat-list-filter"))->setText(QStringLiteral("没有这个人"));
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!list->isVisible());
    auto labels = page.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible() && label->text() == QStringLiteral("暂无联系人");
    }));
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
