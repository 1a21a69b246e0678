/*
 * Checks how RealtimeEvent::tryParse reads an event from its JSON text and a stream id, and which
 * business types isChatMessageMutation accepts. Both tests are table-driven: a slot ending in
 * _data fills the rows, and the slot of the same name without that ending runs once per row and
 * fetches the columns by name. Parsing yields an optional, so each test makes sure an event is
 * there before it looks inside. The class brings no main; runRealtimeEventTest starts it.
 */
#include "core/realtime/realtime_event.h"

#include <QTest>

using namespace taliro;

// Q_OBJECT inside a .cpp file needs the .moc include at the end of the file; without it the class
// does not link.
class RealtimeEventTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tryParse_data();
    void tryParse();
    void isChatMessageMutation_data();
    void isChatMessageMutation();
};

// Rows with usable false give an empty id, type and scope list only to fill the columns;
// tryParse() returns before it would compare them.
void RealtimeEventTest::tryParse_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("streamId");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<QString>("businessType");
    QTest::addColumn<QStringList>("scopes");

    // The scopes expected when the list is missing, is not a list, or has nothing left once blanks
    // are dropped.
    const QStringList bootstrap{"bootstrap"};
    QTest::newRow("full")
        << R"({"eventId":"e1","businessType":"tasks","refreshScopes":["tasks","notifications"]})"
        << "s1" << true << "e1"
        << "tasks" << QStringList{"tasks", "notifications"};
    QTest::newRow("eventId wins over stream id, trimmed") << R"({"eventId":"  e2 "})"
                                                          << "s2" << true << "e2"
                                                          << "system" << bootstrap;
    // The stream id is trimmed just as eventId is: " s3 " comes out as "s3".
    QTest::newRow("stream id when eventId missing") << R"({"businessType":"x"})"
                                                    << " s3 " << true << "s3"
                                                    << "x" << bootstrap;
    QTest::newRow("stream id when eventId null") << R"({"eventId":null})"
                                                 << "s4" << true << "s4"
                                                 << "system" << bootstrap;
    // A number keeps its JSON spelling: 2.0 must stay "2.0", where a trip through double and
    // QString::number would give "2".
    QTest::newRow("numeric ids and types in text form") << R"({"eventId":42,"businessType":2.0})"
                                                        << "" << true << "42"
                                                        << "2.0" << bootstrap;
    QTest::newRow("businessType null") << R"({"eventId":"e","businessType":null})"
                                       << "" << true << "e"
                                       << "system" << bootstrap;
    // Order of first appearance is kept: " chat " trims to chat, the next chat is a repeat, "" and
    // "  " go, 3 becomes the text "3", tasks is new and the last 3 is a repeat.
    QTest::newRow("scopes trimmed, empty and repeats dropped")
        << R"({"eventId":"e","refreshScopes":[" chat ","chat","",3,"  ","tasks",3]})"
        << "" << true << "e"
        << "system" << QStringList{"chat", "3", "tasks"};
    QTest::newRow("scope name with spaces, same name, empty")
        << R"({"eventId":"e","refreshScopes":[" a ","a",""]})"
        << "" << true << "e"
        << "system" << QStringList{"a"};
    QTest::newRow("empty scope list") << R"({"eventId":"e","refreshScopes":[]})"
                                      << "" << true << "e"
                                      << "system" << bootstrap;
    QTest::newRow("scopes not a list") << R"({"eventId":"e","refreshScopes":"chat"})"
                                       << "" << true << "e"
                                       << "system" << bootstrap;
    QTest::newRow("only blank scopes") << R"({"eventId":"e","refreshScopes":[" ",""]})"
                                       << "" << true << "e"
                                       << "system" << bootstrap;
    QTest::newRow("no id anywhere") << R"({"businessType":"x"})"
                                    << "" << false << ""
                                    << "" << QStringList{};
    // Blank is not the same as missing or null: the stream id s5 is there, yet the event is
    // unusable.
    QTest::newRow("blank eventId does not fall back") << R"({"eventId":"  "})"
                                                      << "s5" << false << ""
                                                      << "" << QStringList{};
    // A good stream id does not rescue text that fails to parse; the same holds for the array and
    // the empty text below.
    QTest::newRow("not JSON") << "{\"eventId\":"
                              << "s6" << false << ""
                              << "" << QStringList{};
    QTest::newRow("not an object") << R"(["eventId"])"
                                   << "s7" << false << ""
                                   << "" << QStringList{};
    QTest::newRow("empty text") << ""
                                << "s8" << false << ""
                                << "" << QStringList{};
    QTest::newRow("non-ASCII") << QStringLiteral(R"({"eventId":"事件","businessType":"审批"})")
                               << "" << true << QStringLiteral("事件") << QStringLiteral("审批")
                               << bootstrap;
}

void RealtimeEventTest::tryParse()
{
    QFETCH(QString, data);
    QFETCH(QString, streamId);
    QFETCH(bool, usable);

    const std::optional<RealtimeEvent> event = RealtimeEvent::tryParse(data, streamId);
    // Compared in both directions, so a row also fails when unusable text yields an event.
    QCOMPARE(event.has_value(), usable);
    if (!usable)
        return;
    QTEST(event->eventId(), "eventId");
    QTEST(event->businessType(), "businessType");
    QTEST(event->refreshScopes(), "scopes");
}

// The match is exact and case-sensitive: groupMessages counts, GroupMessages does not.
void RealtimeEventTest::isChatMessageMutation_data()
{
    QTest::addColumn<QString>("businessType");
    QTest::addColumn<bool>("chat");
    QTest::newRow("group-messages") << "group-messages" << true;
    QTest::newRow("groupMessages") << "groupMessages" << true;
    QTest::newRow("direct-messages") << "direct-messages" << true;
    QTest::newRow("directMessages") << "directMessages" << true;
    QTest::newRow("other case") << "GroupMessages" << false;
    QTest::newRow("chat conversations") << "conversations" << false;
    QTest::newRow("system") << "system" << false;
}

void RealtimeEventTest::isChatMessageMutation()
{
    QFETCH(QString, businessType);
    // The type is pasted into the JSON as it stands, so a row must not hold quotes or backslashes.
    // The stream id is empty, and the event is usable through eventId "e" alone.
    const auto event = RealtimeEvent::tryParse(
        QStringLiteral(R"({"eventId":"e","businessType":"%1"})").arg(businessType), {});
    QVERIFY(event);
    QTEST(event->isChatMessageMutation(), "chat");
}

// Returns what qExec returns: 0 when the tests pass, otherwise the number of failures.
int runRealtimeEventTest(int argc, char** argv)
{
    RealtimeEventTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "realtime_event_test.moc"
