// The chat page offscreen against a fake server: Enter sends and Shift+Enter breaks the line, a
// refresh keeps the composer's text, a click on the failed marker sends again, a search hit is
// highlighted and brought into view, and a repaint reads only the rows near the view.

#include "core/chat/chat_test_support.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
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
