// The selection on its own: which messages its list shows (the loaded page over the bootstrap
// document, pending messages of the conversation only, the clear mark) and how each change of the
// list is told (rows at either end, rows replaced, a reset).

#include "core/chat/chat_selection.h"
#include "core/chat/workspace_conversation.h"
#include "chat_test_support.h"
#include "json_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <utility>

using namespace taliro;
using namespace taliro::testing;

namespace {

const char* kDocument = R"({
  "groupMessages":[{"id":"b","groupId":"g1","createdAt":"2024-05-01T09:00:00Z"},
                   {"id":"a","groupId":"g1","createdAt":"2024-05-01T08:00:00Z"},
                   {"id":"x","groupId":"g2","createdAt":"2024-05-01T08:30:00Z"}],
  "directMessages":[{"id":"d1","fromUserId":"u2","toUserId":"u1","createdAt":"2024-05-01T07:00:00Z"},
                    {"id":"d2","fromUserId":"u1","toUserId":"u3","createdAt":"2024-05-01T07:30:00Z"}]
})";

JsonObject message(const char* json)
{
    return fixtureObject(json);
}

// A pending message showing `json`.
PendingMessage pending(const char* json)
{
    PendingMessage p;
    p.message = fixtureObject(json);
    p.localId = textValue(field(p.message, "id"));
    return p;
}

// Which signal each change was told as, in order: "top 2", "end 1", "changed 0-1", "reset".
class Told : public QObject
{
public:
    explicit Told(ChatSelection* selection)
    {
        connect(selection, &ChatSelection::messagesInsertedAtTop, this,
                [this](int n) { said << QStringLiteral("top %1").arg(n); });
        connect(selection, &ChatSelection::messagesInsertedAtEnd, this,
                [this](int n) { said << QStringLiteral("end %1").arg(n); });
        connect(selection, &ChatSelection::messagesChanged, this, [this](int first, int last) {
            said << QStringLiteral("changed %1-%2").arg(first).arg(last);
        });
        connect(selection, &ChatSelection::messagesReset, this,
                [this] { said << QStringLiteral("reset"); });
    }
    QStringList take() { return std::exchange(said, {}); }
    QStringList said;
};

}  // namespace

class ChatSelectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsTheConversationsMessagesOnly();
    void tellsEachChangeAsRowsOrAReset();
    void startsOverEmpty();
};

void ChatSelectionTest::showsTheConversationsMessagesOnly()
{
    const SectionedDocument document = fixtureDocument(kDocument);
    ChatSelection selection;
    std::vector<PendingMessage> pendingMessages;
    ChatSelection::Sources sources{&document, nullptr, QStringLiteral("u1"),
                                   QString(), nullptr, &pendingMessages};
    selection.refresh(sources);
    QVERIFY(selection.messages().empty());  // nothing selected
    selection.select(QStringLiteral("group"), QStringLiteral("g1"));
    pendingMessages.push_back(
        pending(R"({"id":"local_1","groupId":"g1","createdAt":"2024-05-01T10:00:00Z"})"));
    pendingMessages.push_back(
        pending(R"({"id":"local_2","groupId":"g2","createdAt":"2024-05-01T10:00:00Z"})"));
    selection.refresh(sources);
    QCOMPARE(selection.key(), QStringLiteral("group:g1"));
    QCOMPARE(idsOf(selection.messages()), (QStringList{"a", "b", "local_1"}));
    // The clear mark hides what was created at or before it.
    sources.clearedAt = QStringLiteral("2024-05-01T08:00:00.000Z");
    selection.refresh(sources);
    QCOMPARE(idsOf(selection.messages()), (QStringList{"b", "local_1"}));
    // A contact's messages both ways; another pair's left out.
    sources.clearedAt.clear();
    selection.select(QStringLiteral("direct"), QStringLiteral("u2"));
    pendingMessages.push_back(pending(
        R"({"id":"local_3","fromUserId":"u1","toUserId":"u2","createdAt":"2024-05-01T11:00:00Z"})"));
    selection.refresh(sources);
    QCOMPARE(idsOf(selection.messages()), (QStringList{"d1", "local_3"}));
    QVERIFY(selection.is(QStringLiteral("direct"), QStringLiteral("u2")));
    QVERIFY(!selection.is(QStringLiteral("group"), QStringLiteral("u2")));
}

void ChatSelectionTest::tellsEachChangeAsRowsOrAReset()
{
    const SectionedDocument document = fixtureDocument(kDocument);
    ChatSelection selection;
    Told told(&selection);
    auto store = std::make_shared<ConversationMessageStore>();
    std::vector<PendingMessage> pendingMessages;
    ChatSelection::Sources sources{&document, nullptr, QStringLiteral("u1"),
                                   QString(), nullptr, &pendingMessages};
    selection.select(QStringLiteral("group"), QStringLiteral("g1"));
    selection.refresh(sources, true);
    QCOMPARE(told.take(), QStringList{"reset"});

    // The first page: the two bootstrap messages and an older one, shown from the store.
    store->merge({message(R"({"id":"o","groupId":"g1","createdAt":"2024-05-01T07:00:00Z"})"),
                  message(R"({"id":"a","groupId":"g1","createdAt":"2024-05-01T08:00:00Z"})"),
                  message(R"({"id":"b","groupId":"g1","createdAt":"2024-05-01T09:00:00Z"})")});
    sources.store = store;
    selection.refresh(sources);
    QCOMPARE(told.take(), QStringList{"top 1"});
    QCOMPARE(&selection.messages(), &store->messages());

    // The store changed in place: it says how.
    const ConversationMessageStore::Change newer = store->merge(
        {message(R"({"id":"c","groupId":"g1","createdAt":"2024-05-01T10:00:00Z"})")});
    selection.refresh(sources, false, &newer);
    QCOMPARE(told.take(), QStringList{"end 1"});
    const ConversationMessageStore::Change edited = store->merge(
        {message(R"({"id":"a","groupId":"g1","createdAt":"2024-05-01T08:00:00Z","text":"改"})")});
    selection.refresh(sources, false, &edited);
    QCOMPARE(told.take(), QStringList{"changed 1-1"});

    // A pending message of the conversation lays itself over the store: one row at the end.
    pendingMessages.push_back(
        pending(R"({"id":"local_1","groupId":"g1","createdAt":"2024-05-01T11:00:00Z"})"));
    selection.refresh(sources);
    QCOMPARE(told.take(), QStringList{"end 1"});
    QCOMPARE(idsOf(selection.messages()), (QStringList{"o", "a", "b", "c", "local_1"}));
    // Its state changed (it shows the same): its row is told as replaced.
    selection.messageShownChanged(QStringLiteral("local_1"));
    QCOMPARE(told.take(), QStringList{"changed 4-4"});
    selection.messageShownChanged(QStringLiteral("local_9"));
    QCOMPARE(told.take(), QStringList());
    // Sent: the store shows itself again, the pending row gone.
    pendingMessages.clear();
    selection.refresh(sources);
    QCOMPARE(told.take(), QStringList{"reset"});
    QCOMPARE(idsOf(selection.messages()), (QStringList{"o", "a", "b", "c"}));

    // Another conversation starts over.
    selection.select(QStringLiteral("group"), QStringLiteral("g2"));
    sources.store = nullptr;
    selection.refresh(sources);
    QCOMPARE(told.take(), QStringList{"reset"});
    QCOMPARE(idsOf(selection.messages()), QStringList{"x"});
}

void ChatSelectionTest::startsOverEmpty()
{
    ChatSelection selection;
    QVERIFY(selection.setSection(ChatSection::friends));
    QVERIFY(!selection.setSection(ChatSection::friends));
    selection.select(QStringLiteral("direct"), QStringLiteral("u2"));
    selection.reset();
    QCOMPARE(selection.section(), ChatSection::groups);
    QCOMPARE(selection.kind(), QStringLiteral("group"));
    QVERIFY(!selection.id());
    QCOMPARE(selection.key(), QStringLiteral("group:"));
}

int runChatSelectionTest(int argc, char** argv)
{
    ChatSelectionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_selection_test.moc"
