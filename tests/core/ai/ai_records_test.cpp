/*
 * Checks how AI conversations, messages, agents and models are built from loosely typed JSON, and
 * how copies of them behave. The JSON literals are parsed first and then handed either to the
 * ai_json helpers or to a record's fromJson, and the results are compared with fixed values. The
 * early tests pin down the scalar rules for text, integers and null skipping, and the record tests
 * show the same rules at work on whole objects. No state is shared between tests, so they can run
 * in any order or singly.
 */
#include "core/ai/ai_service.h"

#include <QTest>
#include <QTimeZone>

using namespace taliro;

namespace {

// Falls back to an empty object when the text does not parse or its top level is not an object. A
// mistyped literal therefore shows up as default field values, not as a parse error.
JsonObject parse(const char* text)
{
    auto value = tryParseJson(text);
    return value && value->is_object() ? value->get_object() : JsonObject{};
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot it is named after. Q_OBJECT inside a .cpp file needs the .moc include at the end,
// or the class's meta-object code is not built.
class AiRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // A plain literal is stored as a QString, which suits the expected column. The json column
        // needs the explicit QByteArray, because a cell's type must match its column.
        QTest::newRow("null gives the fallback") << QByteArray("null") << "fb";
        QTest::newRow("blank gives the fallback") << QByteArray("\"  \"") << "fb";
        // The doubled backslash leaves a JSON newline escape, so the parsed string ends in a real
        // line break. It is trimmed with the outer spaces, while the inner space stays.
        QTest::newRow("trimmed") << QByteArray("\" a b \\n\"") << "a b";
        QTest::newRow("integer") << QByteArray("3") << "3";
        QTest::newRow("real") << QByteArray("2.0") << "2.0";
        QTest::newRow("flag") << QByteArray("true") << "true";
    }
    void text()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // The parse result is dereferenced unchecked, so every row must hold valid JSON.
        QCOMPARE(ai_json::text(*tryParseJson(json.toStdString()), QStringLiteral("fb")), expected);
    }

    void integer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("7") << qint64(7);
        QTest::newRow("text 7") << QByteArray("\"7\"") << qint64(7);
        QTest::newRow("signed text") << QByteArray("\" -12 \"") << qint64(-12);
        // Text must be a whole decimal number to count: "7.5" gives 0 instead of being truncated
        // to 7, unlike a JSON real.
        QTest::newRow("text 7.5") << QByteArray("\"7.5\"") << qint64(0);
        QTest::newRow("word") << QByteArray("\"seven\"") << qint64(0);
        QTest::newRow("no hexadecimal") << QByteArray("\"0x10\"") << qint64(0);
        // Truncation goes toward zero; rounding down would give -8.
        QTest::newRow("real truncated") << QByteArray("-7.9") << qint64(-7);
        // Converting an out-of-range double to an integer is undefined in C++, so the limits have
        // to be applied before any cast.
        QTest::newRow("huge real saturates")
            << QByteArray("1e300") << std::numeric_limits<qint64>::max();
        QTest::newRow("huge negative saturates")
            << QByteArray("-1e300") << std::numeric_limits<qint64>::min();
        // This is 2^64 - 1, which would turn into -1 if its bits were simply reinterpreted as
        // signed.
        QTest::newRow("unsigned beyond int64")
            << QByteArray("18446744073709551615") << std::numeric_limits<qint64>::max();
        QTest::newRow("flag") << QByteArray("true") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
    }
    void integer()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QCOMPARE(ai_json::integer(*tryParseJson(json.toStdString())), expected);
    }

    void firstPresentSkipsOnlyNull()
    {
        const JsonObject map = parse(R"({"a": null, "b": "", "c": "x"})");
        // "a" is null and is skipped, but the empty "b" counts as present and is chosen. text()
        // then replaces the blank with "fb", so the "x" under "c" is never reached.
        QCOMPARE(ai_json::text(ai_json::firstPresent(map, {"a", "b", "c"}), QStringLiteral("fb")),
                 QStringLiteral("fb"));
        QCOMPARE(ai_json::text(ai_json::firstPresent(map, {"a", "c"})), QStringLiteral("x"));
        QVERIFY(ai_json::firstPresent(map, {"a", "missing"}).is_null());
    }

    void conversation_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("agentId");
        QTest::newRow("empty") << QByteArray("{}") << "新会话" << false << false << "";
        QTest::newRow("blank title")
            << QByteArray(R"({"title":"  "})") << "新会话" << false << false << "";
        // A flag is true for JSON true or the number 1. Text never sets it, whether it reads
        // "true" or, as in the next row, "1".
        QTest::newRow("pinned text true is false")
            << QByteArray(R"({"pinned":"true","archived":1})") << "新会话" << false << true << "";
        QTest::newRow("text 1 is false")
            << QByteArray(R"({"pinned":"1","archived":"1"})") << "新会话" << false << false << "";
        QTest::newRow("pinned 1") << QByteArray(R"({"pinned":1,"archived":true})") << "新会话"
                                  << true << true << "";
        QTest::newRow("snake case agent")
            << QByteArray(R"({"title":" T ","agent_id":"a2"})") << "T" << false << false << "a2";
        QTest::newRow("camel case first") << QByteArray(R"({"agentId":"a1","agent_id":"a2"})")
                                          << "新会话" << false << false << "a1";
        QTest::newRow("camel null falls back") << QByteArray(R"({"agentId":null,"agent_id":"a2"})")
                                               << "新会话" << false << false << "a2";
        // An empty string is not null, so it hides the snake case key, whereas the null in the row
        // above lets "a2" through.
        QTest::newRow("camel empty wins")
            << QByteArray(R"({"agentId":"","agent_id":"a2"})") << "新会话" << false << false << "";
    }
    void conversation()
    {
        QFETCH(QByteArray, json);
        const AiConversation read = AiConversation::fromJson(parse(json));
        QTEST(read.title, "title");
        QTEST(read.pinned, "pinned");
        QTEST(read.archived, "archived");
        QTEST(read.agentId, "agentId");
    }

    void conversationTimes()
    {
        // A missing or unreadable time is expected to become roughly the current time. Only a
        // lower bound is checked, set one second back to leave some slack.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(AiConversation::fromJson({}).updatedAt >= before);
        QVERIFY(AiConversation::fromJson(parse(R"({"updatedAt":"soon"})")).updatedAt >= before);
        const AiConversation utc
            = AiConversation::fromJson(parse(R"({"updated_at":"2024-05-01T08:30:00Z"})"));
        QCOMPARE(utc.updatedAt.toUTC(),
                 QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone::utc()));
        // A space may stand in for the T, and the offset is honoured: 16:30 at +08:00 is 08:30
        // UTC, the same instant as above.
        const AiConversation offset
            = AiConversation::fromJson(parse(R"({"updatedAt":"2024-05-01 16:30+08:00"})"));
        QCOMPARE(offset.updatedAt.toUTC(),
                 QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone::utc()));
        // Without a zone the time is read as local, so it is compared with a local QDateTime and
        // the check holds in whatever zone the machine uses.
        const AiConversation local
            = AiConversation::fromJson(parse(R"({"updatedAt":"2024-05-01T08:30:00"})"));
        QCOMPARE(local.updatedAt, QDateTime(QDate(2024, 5, 1), QTime(8, 30)));
    }

    void messages()
    {
        const AiConversation read = AiConversation::fromJson(parse(R"({"messages": [
            {"content": "  hi\n", "role": "user", "agentVersion": "7", "tool_states": ["a", " ", 3],
             "attachments": [{"fileId": "f1"}, "x", {"path": "/p", "filename": "a.txt"}]},
            "not a map", {},
            {"agent_version": "7.5", "model_id": "m"}]})"));
        // Four entries go in and the bare string is dropped. The empty object is kept as a message
        // with defaults, so the last entry ends up at index 2.
        QCOMPARE(read.messages.size(), size_t(3));
        const AiMessage& first = read.messages[0];
        QCOMPARE(first.content, QStringLiteral("hi"));
        QVERIFY(first.isUser());
        QCOMPARE(first.agentVersion, qint64(7));
        // The blank entry is dropped and the number 3 becomes text.
        QCOMPARE(first.toolStates, (QStringList{"a", "3"}));
        // The non-object "x" is dropped. The first attachment has no name and gets the default
        // one; the second has no fileId, so its path takes that place.
        QCOMPARE(first.attachments, (std::vector<AiAttachment>{{"f1", "附件"}, {"/p", "a.txt"}}));
        const AiMessage& empty = read.messages[1];
        QVERIFY(empty.id.isEmpty());
        QCOMPARE(empty.role, QStringLiteral("assistant"));
        QVERIFY(!empty.isUser());
        QVERIFY(empty.content.isEmpty());
        // "7.5" is not whole-number text, so it yields 0, as in the integer rows.
        QCOMPARE(read.messages[2].agentVersion, qint64(0));
        QCOMPARE(read.messages[2].modelId, QStringLiteral("m"));
    }

    void agentsAndModels()
    {
        const AiAgent agent
            = AiAgent::fromJson(parse(R"({"code": "c1", "tags": ["word", " ", 3]})"));
        QCOMPARE(agent.id, QStringLiteral("c1"));
        QCOMPARE(agent.name, QStringLiteral("未命名智能体"));
        QCOMPARE(agent.capabilities, (QStringList{"word", "3"}));
        // An empty list is still present, so tags are consulted only when capabilities is absent,
        // as in the agent above.
        QCOMPARE(AiAgent::fromJson(parse(R"({"capabilities": [], "tags": ["t"]})")).capabilities,
                 QStringList());
        QCOMPARE(AiModel::fromJson(parse(R"({"model": "m3"})")).id, QStringLiteral("m3"));
        // With no id given, code takes precedence over model.
        QCOMPARE(AiModel::fromJson(parse(R"({"code": "c", "model": "m3"})")).id,
                 QStringLiteral("c"));
    }

    void copies()
    {
        const AiConversation base = AiConversation::fromJson(parse(
            R"({"id": "c1", "title": "T", "agentId": "a", "modelId": "m", "pinned": true, "archived": true})"));
        const QDateTime when(QDate(2024, 1, 1), QTime(0, 0));
        const AiConversation same = base.copyWith({}, when);
        QCOMPARE(same.title, QStringLiteral("T"));
        QCOMPARE(same.updatedAt, when);
        QVERIFY(same.pinned && same.archived);
        // For the optional arguments, nullopt keeps the old value while a supplied one replaces
        // it, even when empty. So agentId stays "a" but modelId is cleared by QString().
        const AiConversation renamed
            = base.copyWith({AiMessage{}}, when, QStringLiteral("N"), std::nullopt, QString());
        QCOMPARE(renamed.title, QStringLiteral("N"));
        QCOMPARE(renamed.agentId, QStringLiteral("a"));
        QCOMPARE(renamed.modelId, QString());
        QCOMPARE(renamed.messages.size(), size_t(1));
        QCOMPARE(renamed.id, QStringLiteral("c1"));

        AiMessage message
            = AiMessage::fromJson(parse(R"({"id": "m1", "content": "x", "toolStates": ["t"]})"));
        const AiMessage edited = message.copyWith(QStringLiteral("y"));
        QCOMPARE(edited.content, QStringLiteral("y"));
        QCOMPARE(edited.toolStates, QStringList{"t"});
        QCOMPARE(edited.id, QStringLiteral("m1"));
        // The same rule applies to messages: an empty list that is passed in clears the tool
        // states, whereas leaving the argument out, as above, keeps them.
        QCOMPARE(message.copyWith(std::nullopt, QStringList()).toolStates, QStringList());
    }

    void eventTypeText()
    {
        QCOMPARE(aiStreamEventTypeText(AiStreamEventType::started),
                 QStringLiteral("AiStreamEventType.started"));
        QCOMPARE(aiStreamEventTypeText(AiStreamEventType::toolFinished),
                 QStringLiteral("AiStreamEventType.toolFinished"));
        QCOMPARE(aiStreamEventTypeText(AiStreamEventType::error),
                 QStringLiteral("AiStreamEventType.error"));
        // Pins the numeric value as well as the text, so adding or reordering enumerators in a way
        // that moves error away from 8 fails here.
        QCOMPARE(int(AiStreamEventType::error), 8);
    }
};

// Returns the qExec result, which is 0 when all tests pass and otherwise reflects the number of
// failures. The arguments are passed on, so Qt Test's command line options work here too.
int runAiRecordsTest(int argc, char** argv)
{
    AiRecordsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ai_records_test.moc"
