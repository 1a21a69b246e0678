/*
 * Checks how a user's chat state file is named, read and written. Reading is lenient: entries of
 * the wrong type are converted or dropped, and content that cannot be understood gives an empty
 * state and a logged warning. Writing is exact: compact text with a fixed key order, which lets
 * the tests compare whole byte strings. The cases that touch the disk write through the shared
 * test helpers' path and remove their file at the end.
 */
#include "chat_test_support.h"
#include "core/chat/chat_local_state.h"
#include "core/storage/app_folders.h"

#include <QRegularExpression>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

class ChatLocalStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesTheFileSafely_data();
    void namesTheFileSafely();
    void readsTheFileLeniently();
    void writesCompactOrderedText();
    void ignoresUnreadableFiles_data();
    void ignoresUnreadableFiles();
};

// An id must become a single file name. Other characters are percent-encoded from their UTF-8
// bytes, so 张 (E5 BC A0) gives %E5%BC%A0. Dots stay: once the slash is encoded, ..%2Fx is a plain
// name and no longer leads to the parent folder.
void ChatLocalStateTest::namesTheFileSafely_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "u-admin"
                           << "chat_state_u-admin.json";
    QTest::newRow("empty") << ""
                           << "chat_state_anonymous.json";
    QTest::newRow("parent folder") << "../x"
                                   << "chat_state_..%2Fx.json";
    QTest::newRow("separators and blanks") << "a\\b c:d"
                                           << "chat_state_a%5Cb%20c%3Ad.json";
    QTest::newRow("Chinese") << "张"
                             << "chat_state_%E5%BC%A0.json";
    // The percent sign is encoded too, so the id %2F gives %252F and cannot share a file with the
    // id /, whose slash gives %2F.
    QTest::newRow("percent") << "%2F"
                             << "chat_state_%252F.json";
}

void ChatLocalStateTest::namesTheFileSafely()
{
    QFETCH(QString, userId);
    QFETCH(QString, name);
    QCOMPARE(chatStateFileName(userId), name);
}

void ChatLocalStateTest::readsTheFileLeniently()
{
    // A key of the wrong type reads as empty while the others load; lists keep the text forms
    // of their entries without the empty ones.
    const auto state = ChatLocalState::fromJson(fixtureObject(
        R"({"pinnedConversations":["group:g1","",5,null,"group:g1"],"mutedConversations":{"a":1},
            "locallyClearedAt":["x"],"locallyReadAt":{"group:g1":"2024-05-01T10:00:00.000Z","direct:u2":7}})"));
    // Of the five entries, the empty string goes, 5 becomes "5", null has an empty text form and
    // goes, and the second group:g1 is a duplicate.
    QCOMPARE(state.pinned.keys(), (QStringList{"group:g1", "5"}));
    QCOMPARE(state.muted.size(), 0);
    QVERIFY(state.locallyClearedAt.empty());
    // The number 7 turns into text, and the keys keep the order of the file, not a sorted one.
    QCOMPARE(toJsonText(state.locallyReadAt),
             std::string(R"({"group:g1":"2024-05-01T10:00:00.000Z","direct:u2":"7"})"));
    // A root that is no object reads as an empty state.
    QVERIFY(ChatLocalState::fromJson(JsonValue(JsonArray{})).pinned.keys().isEmpty());
}

void ChatLocalStateTest::writesCompactOrderedText()
{
    ChatLocalState state;
    // An empty state still writes all four keys.
    QCOMPARE(
        state.toFileBytes(),
        QByteArray(
            R"({"pinnedConversations":[],"mutedConversations":[],"locallyClearedAt":{},"locallyReadAt":{}})"));
    state.pinned.insert(QStringLiteral("group:b"));
    state.pinned.insert(QStringLiteral("group:a"));
    state.pinned.insert(QStringLiteral("group:c"));
    // Removing from the middle keeps the order of the rest: b, a, c becomes b, c.
    state.pinned.remove(QStringLiteral("group:a"));
    // Text outside ASCII is expected in the file as plain UTF-8, not as escape sequences.
    state.muted.insert(QStringLiteral("direct:张"));
    state.locallyClearedAt["group:b"] = "2024-05-01T10:00:00.000Z";
    QCOMPARE(
        state.toFileBytes(),
        QByteArray(
            R"({"pinnedConversations":["group:b","group:c"],"mutedConversations":["direct:张"],)"
            R"("locallyClearedAt":{"group:b":"2024-05-01T10:00:00.000Z"},"locallyReadAt":{}})"));
    const QString name = QStringLiteral("chat_state_roundtrip.json");
    // Tests that open one of these paths and read the other depend on the two being equal.
    QCOMPARE(storage::userDataFile(name), stateFilePath(name));
    QVERIFY(saveChatLocalState(stateFilePath(name), state));
    // The mask leaves only the read bits of group and others, and neither may be set; the owner's
    // bits are not looked at.
    QCOMPARE(QFile(stateFilePath(name)).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    const auto back = loadChatLocalState(stateFilePath(name));
    // Comparing the bytes covers all four parts and their order in one step.
    QCOMPARE(back.toFileBytes(), state.toFileBytes());
    removeStateFile(name);
}

void ChatLocalStateTest::ignoresUnreadableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The bytes FF and FE never occur in UTF-8. The JSON around them is well formed, so the
    // encoding alone is at fault.
    QTest::newRow("not UTF-8") << QByteArray("{\"pinnedConversations\":[\"\xff\xfe\"]}");
    QTest::newRow("not JSON") << QByteArray("{\"pinnedConversations\":[");
    QTest::newRow("not an object") << QByteArray("[\"group:g1\"]");
    QTest::newRow("empty") << QByteArray();
}

void ChatLocalStateTest::ignoresUnreadableFiles()
{
    QFETCH(QByteArray, bytes);
    const QString name = QStringLiteral("chat_state_bad.json");
    writeStateFile(name, bytes);
    // Logged, not shown.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^the chat state file .*ignored")));
    // Must come after ignoreMessage, which takes only later messages. The test fails if the
    // warning never arrives.
    const auto state = loadChatLocalState(stateFilePath(name));
    QCOMPARE(state.pinned.size(), 0);
    QVERIFY(state.locallyReadAt.empty());
    removeStateFile(name);
    // Nothing wrote this file: a missing one loads as an empty state too.
    QCOMPARE(
        loadChatLocalState(stateFilePath(QStringLiteral("chat_state_missing.json"))).pinned.size(),
        0);
}

int runChatLocalStateTest(int argc, char** argv)
{
    ChatLocalStateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_local_state_test.moc"
