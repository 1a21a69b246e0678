// Meeting cards name their meeting, token request bodies go out in the service's key order,
// and session paths never change which endpoint a request reaches.

#include "core/app_exception.h"
#include "core/meetings/meeting_entry.h"
#include "json_fixture.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

// Each check is a pair: the _data function fills a table and the function of the same name runs
// once per row. No server is involved, as the functions under test only turn values into ids,
// bodies and paths.
class MeetingEntryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryOfMessage_data();
    void entryOfMessage();
    void createBody_data();
    void createBody();
    void joinBody_data();
    void joinBody();
    void blankEntryIsRefused_data();
    void blankEntryIsRefused();
    void sessionPath_data();
    void sessionPath();
};

// Rows give a message and the ids read from it. Ids come out as text, whether they were numbers or
// strings.
void MeetingEntryTest::entryOfMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("entryId");
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<bool>("canJoin");
    QTest::newRow("nested numeric id") << R"({"meetingEntry":{"id":42},"roomId":8801})"
                                       << "42"
                                       << "8801" << true;
    // Both the flat and the nested or older key are present. meetingEntryId beats meetingEntry.id,
    // meetingRoomId beats roomId, and blanks around the id are removed.
    QTest::newRow("flat keys win")
        << R"({"meetingEntryId":" me-1 ","meetingEntry":{"id":"x"},"meetingRoomId":"9","roomId":"1"})"
        << "me-1"
        << "9" << true;
    // An empty string counts as given, so the nested "x" is not consulted. Only a null or absent
    // key falls through, as the next row shows for null.
    QTest::newRow("present empty does not fall back")
        << R"({"meetingEntryId":"","meetingEntry":{"id":"x"}})"
        << ""
        << "" << false;
    QTest::newRow("null falls back")
        << R"({"meetingEntryId":null,"meetingEntry":{"id":"me-7"},"meetingRoomId":null,"roomId":5})"
        << "me-7"
        << "5" << true;
    QTest::newRow("neither") << R"({"text":"old card"})"
                             << ""
                             << "" << false;
    // A plain string under meetingEntry is not taken as the id.
    QTest::newRow("nested not an object") << R"({"meetingEntry":"me-3"})"
                                          << ""
                                          << "" << false;
}

// In the rows that can be joined, both an entry id and a room id were found.
void MeetingEntryTest::entryOfMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, entryId);
    QFETCH(QString, roomId);
    QFETCH(bool, canJoin);
    const MeetingEntryRef ref
        = MeetingEntryRef::fromMessage(fixtureObject(message.toUtf8().constData()));
    QCOMPARE(ref.entryId, entryId);
    QCOMPARE(ref.roomId, roomId);
    QCOMPARE(ref.canJoin(), canJoin);
}

// The bodies are compared as text, so the order of keys is part of the expectation. planId comes
// last, and only if something is left after trimming.
void MeetingEntryTest::createBody_data()
{
    QTest::addColumn<QString>("planId");  // "<none>": not given
    QTest::addColumn<QString>("json");
    QTest::newRow("chat: no plan")
        << "<none>"
        << R"({"roomType":"meeting","startNew":true,"conversationKind":"group","conversationId":" g-1 "})";
    QTest::newRow("padded plan trimmed")
        << "  plan-1 "
        << R"({"roomType":"meeting","startNew":true,"conversationKind":"group","conversationId":" g-1 ","planId":"plan-1"})";
    QTest::newRow("blank plan left out")
        << "   "
        << R"({"roomType":"meeting","startNew":true,"conversationKind":"group","conversationId":" g-1 "})";
}

void MeetingEntryTest::createBody()
{
    QFETCH(QString, planId);
    QFETCH(QString, json);
    const auto plan = planId == "<none>" ? std::nullopt : std::optional<QString>(planId);
    // The kind and id go out unchanged.
    QCOMPARE(
        QString::fromStdString(toJsonText(buildCreateMeetingTokenRequest(" g-1 ", "group", plan))),
        json);
}

// Joining trims every part, whereas the create body passes the conversation id on with its blanks.
void MeetingEntryTest::joinBody_data()
{
    QTest::addColumn<QString>("conversationId");  // "<none>": not given
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entryId");
    QTest::addColumn<QString>("json");
    QTest::newRow("all parts trimmed")
        << " g-1 "
        << " group "
        << " me-1 "
        << R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-1","conversationKind":"group","conversationId":"g-1"})";
    // A blank kind and an absent conversation drop their keys entirely instead of sending empty
    // strings.
    QTest::newRow("blank kind, no conversation")
        << "<none>"
        << ""
        << "me-1"
        << R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-1"})";
    // Only the conversation id is dropped here. The kind is judged separately and still goes out.
    QTest::newRow("blank conversation")
        << "  "
        << "plan"
        << "me-1"
        << R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-1","conversationKind":"plan"})";
}

void MeetingEntryTest::joinBody()
{
    QFETCH(QString, conversationId);
    QFETCH(QString, kind);
    QFETCH(QString, entryId);
    QFETCH(QString, json);
    const auto conversation
        = conversationId == "<none>" ? std::nullopt : std::optional<QString>(conversationId);
    QCOMPARE(QString::fromStdString(
                 toJsonText(buildJoinMeetingTokenRequest(conversation, kind, entryId))),
             json);
}

void MeetingEntryTest::blankEntryIsRefused_data()
{
    QTest::addColumn<QString>("entryId");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
}

// Joining without an entry id must throw before a body exists. An exception of another type is not
// caught here and so fails the test as well.
void MeetingEntryTest::blankEntryIsRefused()
{
    QFETCH(QString, entryId);
    try {
        buildJoinMeetingTokenRequest(QStringLiteral("g-1"), QStringLiteral("group"), entryId);
        // Reached only if the call above did not throw.
        QFAIL("a blank entry id was accepted");
    } catch (const InvalidArgumentError& error) {
        QCOMPARE(error.name(), QStringLiteral("meetingEntryId"));
        QCOMPARE(error.reason(),
                 QStringLiteral("Joining a meeting requires an existing meeting entry."));
        // The error carries the id as given, not the trimmed one, so for the second row the
        // message quotes three blanks.
        QCOMPARE(error.value(), entryId);
        QCOMPARE(error.message(),
                 QStringLiteral("Invalid argument (meetingEntryId): Joining a meeting requires an "
                                "existing meeting entry.: \"")
                     + entryId + "\"");
    }
}

// Ids are written as JSON text, so a row can be a number or null as well as a string.
void MeetingEntryTest::sessionPath_data()
{
    QTest::addColumn<QString>("id");  // JSON text of the value
    QTest::addColumn<QString>("path");  // "<none>": no request
    // Left raw, the slash would start a new segment, the question mark a query and the hash a
    // fragment, so the request would go to another address.
    QTest::newRow("reserved characters encoded") << R"("a/b?c#d")"
                                                 << "/api/trtc/session/a%2Fb%3Fc%23d";
    QTest::newRow("padded") << R"(" m1 ")"
                            << "/api/trtc/session/m1";
    QTest::newRow("integer") << "42"
                             << "/api/trtc/session/42";
    // The percent sign needs escaping too, or it could be read as the start of an escape sequence.
    QTest::newRow("percent") << R"("100%")"
                             << "/api/trtc/session/100%25";
    QTest::newRow("null") << "null"
                          << "<none>";
    QTest::newRow("empty") << R"("")"
                           << "<none>";
    QTest::newRow("blank") << R"("  ")"
                           << "<none>";
    // Percent-encoding leaves dots as they are, and URL normalisation would resolve "." and ".."
    // away, ending at a different endpoint. So they give no path at all.
    QTest::newRow("dot") << R"(".")"
                         << "<none>";
    QTest::newRow("dot dot") << R"("..")"
                             << "<none>";
}

void MeetingEntryTest::sessionPath()
{
    QFETCH(QString, id);
    QFETCH(QString, path);
    const auto value = tryParseJson(id.toStdString());
    // Stops on a malformed row before the parsed value is dereferenced.
    QVERIFY(value);
    const auto made = meetingSessionPath(*value);
    QCOMPARE(made.value_or(QStringLiteral("<none>")), path);
}

QTEST_GUILESS_MAIN(MeetingEntryTest)
#include "meeting_entry_test.moc"
