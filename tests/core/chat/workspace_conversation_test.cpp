/*
 * Checks the data side of the chat: directory entries and their paged loading, the merging of
 * message lists, the context normalisers, voice detection, query encoding and read-mark times.
 * Inputs are JSON texts read by small helpers, and message lists are folded into short strings so
 * that an order is compared in one line. Paged loads run against a scripted coroutine that records
 * the cursors asked. The store tests at the end hold ConversationMessageStore to the order of
 * mergeWorkspaceMessages, and also check which rows it reports as changed.
 */
#include "core/attachments/file_types.h"
#include "core/app_exception.h"
#include "core/chat/conversation_message_store.h"
#include "core/chat/workspace_conversation.h"
#include "core/net/query_encoding.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QTest>

#include <deque>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Ends the whole run when the text is not JSON, so a typo in a fixture cannot pass for a result of
// the code under test.
JsonValue parsed(const char* text)
{
    auto value = tryParseJson(text);
    if (!value)
        qFatal("bad fixture: %s", text);
    return std::move(*value);
}

std::vector<JsonObject> messagesOf(const char* text)
{
    return listOfMaps(parsed(text));
}

// Writes each message as id=text, so one comparison shows both its place and which copy won: "a=2"
// is message a with the text 2, "=k1" one without an id.
template<typename List>
QStringList idsOf(const List& messages)
{
    QStringList out;
    for (const JsonObject& message : messages)
        out << textValue(field(message, "id")) + u'=' + textValue(field(message, "text"));
    return out;
}

// A scripted directory server: the "nextCursor" each call answers with, and the cursors asked.
struct ScriptedDirectory
{
    // Returns a raw JSON value, not a number, so that a script can also answer with text, reals,
    // null or flags.
    std::function<JsonValue(qint64 cursor)> next;
    // Counted from 0; the default -1 matches no call.
    int failAtCall = -1;
    std::vector<qint64> asked;
};

// Holds the script by pointer, so the script must outlive the task; the tests wait for the load
// before theirs goes out of scope. The item's id comes from the cursor (cursor 7 gives "g7"), so
// each distinct cursor adds one entry to the directory.
QCoro::Task<JsonObject> scriptedPage(ScriptedDirectory* script, qint64 cursor)
{
    const int call = int(script->asked.size());
    // Recorded before the failure check, so a page that fails still counts as asked.
    script->asked.push_back(cursor);
    if (call == script->failAtCall)
        throw TextException(QStringLiteral("page failed"));
    JsonObject item{{"id", fromQString(QStringLiteral("g%1").arg(cursor))}, {"kind", "group"}};
    co_return JsonObject{{"items", JsonArray{item}}, {"nextCursor", script->next(cursor)}};
}

}  // namespace

// Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same name
// once per row. Both have to be declared as private slots to be found.
class WorkspaceConversationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsDirectoryEntries_data();
    void readsDirectoryEntries();
    void parsesDirectoryLists();
    void loadsDirectoryPages_data();
    void loadsDirectoryPages();
    void failingPageFailsTheLoad();
    void mergesMessages();
    void ordersMixedTimesTheSameEveryTime();
    void normalisesContexts();
    void recognisesVoiceMessages_data();
    void recognisesVoiceMessages();
    void encodesQueryComponents();
    void writesReadMarkTexts_data();
    void writesReadMarkTexts();
    void storeMergesPagesInPlace();
    void storeAgreesWithTheMerge_data();
    void storeAgreesWithTheMerge();
    void storeFindsMessagesOfOneTimeInPlace();
};

// An unread count is taken from an integer or from the text of one ("5"); 5.0, "5.0" and true all
// give 0. Ids become text without trimming: 7 gives "7", " g1 " keeps its blanks and null gives an
// empty id.
void WorkspaceConversationTest::readsDirectoryEntries_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("hasTime");
    QTest::addColumn<QString>("last");
    QTest::newRow("text count") << QByteArray(R"({"id":"g1","unreadCount":"5"})") << qint64(5)
                                << "g1" << false << "";
    QTest::newRow("real count") << QByteArray(R"({"id":" g1 ","unreadCount":5.0})") << qint64(0)
                                << " g1 " << false << "";
    QTest::newRow("real text") << QByteArray(R"({"unreadCount":"5.0"})") << qint64(0) << "" << false
                               << "";
    QTest::newRow("flag") << QByteArray(R"({"id":null,"unreadCount":true})") << qint64(0) << ""
                          << false << "";
    QTest::newRow("missing") << QByteArray(R"({"id":7})") << qint64(0) << "7" << false << "";
    QTest::newRow("integer, time, last text") << QByteArray(
        R"({"id":"d1","unreadCount":3,"updatedAt":"2024-05-01T10:00:00Z","lastMessage":{"text":"你好"}})")
                                              << qint64(3) << "d1" << true << "你好";
    // Neither field has a usable form here: the time stays unset and the last text empty, and the
    // entry is still read.
    QTest::newRow("no date, last not a map")
        << QByteArray(R"({"updatedAt":"yesterday","lastMessage":"hi"})") << qint64(0) << "" << false
        << "";
    QTest::newRow("last text null")
        << QByteArray(R"({"lastMessage":{"text":null}})") << qint64(0) << "" << false << "";
}

void WorkspaceConversationTest::readsDirectoryEntries()
{
    QFETCH(QByteArray, json);
    const auto entry = WorkspaceConversation::fromJson(fixtureObject(json.constData()));
    QFETCH(qint64, unread);
    QCOMPARE(entry.unreadCount(), unread);
    QFETCH(QString, id);
    QCOMPARE(entry.id(), id);
    QFETCH(bool, hasTime);
    QCOMPARE(entry.updatedAt().has_value(), hasTime);
    QFETCH(QString, last);
    QCOMPARE(entry.lastMessageText(), last);
    // Without arguments copyWith() does not keep the unread count but sets it to 0; id, time and
    // last text carry over.
    const auto read = entry.copyWith();
    QCOMPARE(read.unreadCount(), 0);
    QCOMPARE(read.id(), entry.id());
    QCOMPARE(read.updatedAt(), entry.updatedAt());
    QCOMPARE(read.lastMessageText(), entry.lastMessageText());
}

void WorkspaceConversationTest::parsesDirectoryLists()
{
    const auto directory = parseWorkspaceConversations(parsed(R"([
        {"id":"g1","kind":"group","title":"一"},
        {"id":"c1","kind":"channel"},
        {"id":"","kind":"group"},
        "text", 5, null,
        {"id":"u2","kind":"direct"},
        {"id":"g1","kind":"group","title":"二"}
    ])"));
    // Two of the eight elements remain. The channel, the empty id and the three values that are
    // not maps are skipped, and the second g1 replaces the first because the key is kind and id
    // together.
    QCOMPARE(directory.size(), 2);
    QCOMPARE(directory.value(QStringLiteral("group:g1")).title(), QStringLiteral("二"));
    QVERIFY(directory.contains(QStringLiteral("direct:u2")));
    // The list has to be the value itself; a page object around it is not unwrapped.
    QVERIFY(parseWorkspaceConversations(parsed(R"({"items":[]})")).isEmpty());
}

// The cursors column is the exact sequence of pages asked for. A load starts at 0 and goes on only
// while the next cursor is an integer, or the text of one, greater than the current one: 0 leads
// to 7, and 7 answered with 7 ends it.
void WorkspaceConversationTest::loadsDirectoryPages_data()
{
    QTest::addColumn<int>("script");
    QTest::addColumn<QList<qint64>>("cursors");
    QTest::newRow("text 7 then 7") << 0 << QList<qint64>{0, 7};
    QTest::newRow("x stops") << 1 << QList<qint64>{0};
    QTest::newRow("null stops") << 2 << QList<qint64>{0};
    QTest::newRow("smaller stops") << 3 << QList<qint64>{0, 5};
    QTest::newRow("real, 1e3, huge, negative stop") << 4 << QList<qint64>{0};
}

void WorkspaceConversationTest::loadsDirectoryPages()
{
    QFETCH(int, script);
    ScriptedDirectory directory;
    switch (script) {
    case 0:
        directory.next = [](qint64 cursor) { return cursor == 0 ? JsonValue("7") : JsonValue(7); };
        break;
    case 1:
        directory.next = [](qint64) { return JsonValue("x"); };
        break;
    case 2:
        directory.next = [](qint64) { return JsonValue(nullptr); };
        break;
    case 3:
        directory.next = [](qint64 cursor) { return cursor == 0 ? JsonValue(5) : JsonValue(2); };
        break;
    case 4: {
        // Each odd form ends the load after the first page.
        for (const char* odd :
             {"7.0", "\"1e3\"", "99999999999999999999", "-3", "true", "\"7.0\""}) {
            // Each form needs a fresh script, since asked grows with every page. The twenty-digit
            // number is beyond the range of qint64, so it cannot become a cursor either.
            ScriptedDirectory one;
            const JsonValue next = parsed(odd);
            one.next = [next](qint64) { return next; };
            waitForTask(loadWorkspaceConversationDirectory(
                [&one](qint64 cursor) { return scriptedPage(&one, cursor); }));
            QCOMPARE(one.asked, std::vector<qint64>{0});
        }
        // The checks after the switch run for this row too, so the outer script needs a plain
        // ending of its own.
        directory.next = [](qint64) { return JsonValue(nullptr); };
        break;
    }
    }
    const auto result = waitForTask(loadWorkspaceConversationDirectory(
        [&directory](qint64 cursor) { return scriptedPage(&directory, cursor); }));
    QFETCH(QList<qint64>, cursors);
    QCOMPARE(QList<qint64>(directory.asked.begin(), directory.asked.end()), cursors);
    // Every page holds one item with an id of its own, so the entries must equal the pages read; a
    // lost page would show here.
    QCOMPARE(result.size(), cursors.size());
}

void WorkspaceConversationTest::failingPageFailsTheLoad()
{
    // This cursor always grows, so the rule of greater cursors would never end the load. A cap of
    // 100 pages does, with the cursors 0 to 99.
    ScriptedDirectory growing;
    growing.next = [](qint64 cursor) { return JsonValue(cursor + 1); };
    const auto all = waitForTask(loadWorkspaceConversationDirectory(
        [&growing](qint64 cursor) { return scriptedPage(&growing, cursor); }));
    QCOMPARE(growing.asked.size(), std::size_t(100));
    QCOMPARE(growing.asked.back(), 99);
    QCOMPARE(all.size(), 100);

    ScriptedDirectory failing;
    failing.next = [](qint64 cursor) { return JsonValue(cursor + 1); };
    // Call 1 is the second page. The first has already been read by then, but the load throws and
    // does not return the part it has; two recorded cursors show that the page is not tried again.
    failing.failAtCall = 1;
    bool failed = false;
    try {
        waitForTask(loadWorkspaceConversationDirectory(
            [&failing](qint64 cursor) { return scriptedPage(&failing, cursor); }));
    } catch (const TextException&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(failing.asked.size(), std::size_t(2));
}

void WorkspaceConversationTest::mergesMessages()
{
    // " a " replaces "a" whole; messages without id are all kept, first; the rest by time.
    const auto merged = mergeWorkspaceMessages(
        messagesOf(R"([{"id":"a","text":"1","createdAt":"2024-05-01T10:00:00Z","extra":true},
                       {"text":"k1"},
                       {"id":"b","text":"b","createdAt":"2024-05-01T09:00:00Z"}])"),
        messagesOf(R"([{"id":" a ","text":"2","createdAt":"2024-05-01T08:00:00Z"},
                       {"id":null,"text":"k2"},
                       {"id":"c","text":"c","createdAt":"2024-05-01T18:00:00+08:00"}])"));
    // The replaced copy brings its own time, which moves a from 10:00 to 08:00 and so before b at
    // 09:00. c is compared as an instant: 18:00 at +08:00 is 10:00 UTC, after b.
    QCOMPARE(idsOf(merged), (QStringList{"=k1", "=k2", "a=2", "b=b", "c=c"}));
    // The fields of the two copies are not combined: what only the old copy had is gone.
    QVERIFY(field(merged[2], "extra").is_null());

    // A time that does not parse sorts against a parsed one by its text.
    const auto mixed = mergeWorkspaceMessages(
        messagesOf(
            R"([{"id":"g","createdAt":"garbage"},{"id":"t","createdAt":"2024-05-01T10:00:00Z"},
                       {"id":"e"}])"),
        {});
    // The message without a time comes first. "2024-..." stands before "garbage" because the digit
    // 2 sorts before the letter g.
    QCOMPARE(idsOf(mixed), (QStringList{"e=", "t=", "g="}));
}

void WorkspaceConversationTest::ordersMixedTimesTheSameEveryTime()
{
    // The pairwise rule is not transitive here ("2024-05-02..." < "3" by text, "3" < "2024-05-01
    // ..." is false, 05-01 < 05-02 by time); the order must still be one fixed total order.
    const char* fixture
        = R"([{"id":"p2","createdAt":"2024-05-02T00:00:00Z"},{"id":"x","createdAt":"3"},
                              {"id":"p1","createdAt":"2024-05-01T00:00:00+08:00"},{"id":"y","createdAt":"1"},
                              {"id":"p3","createdAt":"2023-01-01 08:00"}])";
    const auto once = mergeWorkspaceMessages(messagesOf(fixture), {});
    auto reversed = messagesOf(fixture);
    std::reverse(reversed.begin(), reversed.end());
    // With a rule that is not transitive, a plain sort could give a result that depends on the
    // order of its input; feeding the same messages backwards would show that.
    const auto twice = mergeWorkspaceMessages(reversed, {});
    QCOMPARE(idsOf(once), idsOf(twice));
    QCOMPARE(once.size(), std::size_t(5));
    // The readable times keep their own order.
    const QStringList order = idsOf(once);
    // p1 is 2024-04-30T16:00 in UTC and p3 lies in 2023 whatever the local zone. The two
    // unreadable times keep their text order between themselves, "1" before "3".
    QVERIFY(order.indexOf("p3=") < order.indexOf("p1="));
    QVERIFY(order.indexOf("p1=") < order.indexOf("p2="));
    QVERIFY(order.indexOf("y=") < order.indexOf("x="));
}

void WorkspaceConversationTest::normalisesContexts()
{
    // Input of the wrong type still gives the full shape with empty parts, so a reader finds every
    // key.
    QCOMPARE(toJsonText(normalizeWorkspaceMemberContext(parsed("[1]"))),
             std::string(R"({"group":{},"members":[],"memberRequests":[]})"));
    const auto members = normalizeWorkspaceMemberContext(parsed(
        R"({"group":{"id":"g1","name":"群"},"members":["text",{"name":"no id"},{"id":"  "},{"id":"u1"}],
            "memberRequests":"none"})"));
    // Entries without an id are dropped, but an id of blanks counts as one here, unlike in the
    // materials below. A list given as text becomes an empty list.
    QCOMPARE(
        toJsonText(members),
        std::string(
            R"({"group":{"id":"g1","name":"群"},"members":[{"id":"  "},{"id":"u1"}],"memberRequests":[]})"));

    // A plan without an id is replaced by an empty map, though it has a name.
    QCOMPARE(toJsonText(normalizeWorkspaceStudentContext(
                 parsed(R"({"plan":{"name":"p"},"feedbacks":[{"id":"f1"},{}]})"))),
             std::string(R"({"plan":{},"feedbacks":[{"id":"f1"}]})"));
    QCOMPARE(toJsonText(normalizeWorkspaceStudentContext(parsed("null"))),
             std::string(R"({"plan":{},"feedbacks":[]})"));

    // Here blanks do not count as an id, so the first assignment goes. planId is trimmed, while "
    // a1 " passes the test and is still written with its blanks; the numeric id 2 is accepted as
    // it is.
    const auto materials = normalizeWorkspaceMaterialsContext(parsed(
        R"({"planId":"  p1 ","assignments":[{"id":"  "},{"id":" a1 "}],"resources":{},"archiveFiles":[{"id":2}]})"));
    QCOMPARE(
        toJsonText(materials),
        std::string(
            R"({"planId":"p1","assignments":[{"id":" a1 "}],"resources":[],"archiveFiles":[{"id":2}]})"));
    QCOMPARE(toJsonText(normalizeWorkspaceMaterialsContext(parsed(R"({"planId":null})"))),
             std::string(R"({"planId":"","assignments":[],"resources":[],"archiveFiles":[]})"));
}

// One sign is enough: the kind once trimmed, an audio/ MIME type whatever the file name, or an
// audio extension in any case. Only the last extension counts, so voice.wav.txt is no voice
// message, and a name in the message text is not looked at.
void WorkspaceConversationTest::recognisesVoiceMessages_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("voice");
    QTest::newRow("upper-case m4a") << QByteArray(R"({"fileOriginalName":"memo.M4A"})") << true;
    QTest::newRow("wav then txt") << QByteArray(R"({"fileOriginalName":"voice.wav.txt"})") << false;
    QTest::newRow("kind voice") << QByteArray(R"({"kind":" voice "})") << true;
    QTest::newRow("audio mime") << QByteArray(
        R"({"fileMimeType":"audio/webm","fileOriginalName":"a.bin"})")
                                << true;
    QTest::newRow("video mime") << QByteArray(
        R"({"fileMimeType":"video/mp4","fileOriginalName":"a.mp4"})")
                                << false;
    QTest::newRow("plain text") << QByteArray(R"({"kind":"message","text":"voice.mp3"})") << false;
}

void WorkspaceConversationTest::recognisesVoiceMessages()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, voice);
    QCOMPARE(isVoiceMessage(fixtureObject(json.constData())), voice);
    QVERIFY(looksLikeAudioFile(QStringLiteral("a.AAC")));
    // The extension needs its dot; a file simply called mp3 is not audio.
    QVERIFY(!looksLikeAudioFile(QStringLiteral("mp3")));
}

void WorkspaceConversationTest::encodesQueryComponents()
{
    // A space is written as +, so a real plus sign has to become %2B or it would read back as a
    // space. The characters ~ . _ - stay as they are.
    QCOMPARE(encodeQueryComponent(QStringLiteral("a b&c#d+e%f/g~h.i_j-k")),
             QStringLiteral("a+b%26c%23d%2Be%25f%2Fg~h.i_j-k"));
    // Characters outside ASCII are escaped byte by byte from their UTF-8 form, three bytes for
    // this one.
    QCOMPARE(encodeQueryComponent(QStringLiteral("群")), QStringLiteral("%E7%BE%A4"));
}

// The fraction has three digits, and six when there are microseconds to keep. A time with an
// offset is written in UTC with Z, one without a zone stays local and gets no Z, and the
// five-digit year is written with a sign and six digits.
void WorkspaceConversationTest::writesReadMarkTexts_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("offset to UTC") << "2024-05-01T18:00:00+08:00"
                                   << "2024-05-01T10:00:00.000Z";
    QTest::newRow("milliseconds") << "2024-05-01T10:00:00.120Z"
                                  << "2024-05-01T10:00:00.120Z";
    QTest::newRow("microseconds") << "2024-05-01T10:00:00.000123Z"
                                  << "2024-05-01T10:00:00.000123Z";
    QTest::newRow("local stays local") << "2024-05-01 08:30"
                                       << "2024-05-01T08:30:00.000";
    // This instant is half a second before the epoch, a negative count, yet its fraction must
    // still run forward from the second: .500 after 59.
    QTest::newRow("before 1970") << "1969-12-31T23:59:59.5Z"
                                 << "1969-12-31T23:59:59.500Z";
    QTest::newRow("large year") << "+012024-05-01T00:00:00Z"
                                << "+012024-05-01T00:00:00.000Z";
}

void WorkspaceConversationTest::writesReadMarkTexts()
{
    QFETCH(QString, input);
    const auto time = parseAppDateTime(jsonText(input));
    QVERIFY(time);
    QFETCH(QString, expected);
    QCOMPARE(formatAppDateTime(*time), expected);
    // What is written reads back as the same instant.
    QCOMPARE(parseAppDateTime(jsonText(formatAppDateTime(*time))), time);
}

void WorkspaceConversationTest::storeMergesPagesInPlace()
{
    ConversationMessageStore store;
    auto change = store.merge(messagesOf(R"([{"id":"m3","createdAt":"2024-05-01T03:00:00Z"},
                                             {"id":"m4","createdAt":"2024-05-01T04:00:00Z"}])"));
    // insertedFirst and insertedCount describe a block of rows in the list as it is after the
    // merge.
    QCOMPARE(change.insertedFirst, 0);
    QCOMPARE(change.insertedCount, 2);
    // An older page lands on top, a newer one at the end, an edited copy in its place.
    change = store.merge(messagesOf(R"([{"id":"m2","createdAt":"2024-05-01T02:00:00Z"},
                                        {"id":"m1","createdAt":"2024-05-01T01:00:00Z"}])"));
    // The page came newest first; the store sorts it, so m1 and m2 take rows 0 and 1 and push the
    // others down.
    QCOMPARE(change.insertedFirst, 0);
    QCOMPARE(change.insertedCount, 2);
    QVERIFY(!change.reset);
    change = store.merge(messagesOf(R"([{"id":"m5","createdAt":"2024-05-01T05:00:00Z"},
                                        {"id":" m3 ","text":"edited","createdAt":"2024-05-01T03:00:00Z"},
                                        {"id":"m4","createdAt":"2024-05-01T04:00:00Z"}])"));
    // Rows 0 to 3 hold m1 to m4, so m5 is row 4.
    QCOMPARE(change.insertedFirst, 4);
    QCOMPARE(change.insertedCount, 1);
    // Only m3 is reported: its id matches in spite of the blanks and its text differs. m4 came
    // again unchanged and is left out.
    QCOMPARE(change.replacedRows, std::vector<int>{2});
    QCOMPARE(idsOf(store.messages()), (QStringList{"m1=", "m2=", "m3=edited", "m4=", "m5="}));
    // Interleaved rows and unreadable times go through the whole merge.
    QVERIFY(store.merge(messagesOf(R"([{"id":"m25","createdAt":"2024-05-01T02:30:00Z"}])")).reset);
    // An unchanged copy changes nothing.
    QVERIFY(store.merge(messagesOf(R"([{"id":"m5","createdAt":"2024-05-01T05:00:00Z"}])")).empty());
    // The time "later" cannot be parsed and is compared as text; it sorts after the times starting
    // with 2024, which puts mx last.
    QVERIFY(store.merge(messagesOf(R"([{"id":"mx","createdAt":"later"}])")).reset);
    QCOMPARE(store.size(), std::size_t(7));
    QCOMPARE(idsOf(store.messages()).last(), QStringLiteral("mx="));
}

// Few distinct times mean many ties, so these rows test the order among equal times as well as the
// order by time.
void WorkspaceConversationTest::storeAgreesWithTheMerge_data()
{
    QTest::addColumn<int>("times");  // how many distinct creation times the 300 messages share
    QTest::newRow("distinct times") << 300;
    QTest::newRow("seven times") << 7;
    QTest::newRow("one time") << 1;
}

void WorkspaceConversationTest::storeAgreesWithTheMerge()
{
    QFETCH(int, times);
    // 300 messages, delivered as a newest page, older pages, a reload of the newest page with
    // edits and new messages, and a page that overlaps everything.
    std::vector<JsonObject> all;
    for (int i = 0; i < 300; ++i) {
        // 97 shares no factor with 300, so the minutes 0 to 299 each occur once but in scattered
        // order: message 4 gets 388 % 300 = 88 minutes plus 4 seconds. With seven times it gets
        // 388 % 7 = 3 minutes, shared with many others.
        const qint64 seconds
            = times == 300 ? qint64(i) * 97 % 300 * 60 + i : qint64(i) * 97 % times * 60;
        all.push_back(JsonObject{{"id", fromQString(QStringLiteral("m%1").arg(i))},
                                 {"text", fromQString(QStringLiteral("t%1").arg(i))},
                                 {"createdAt",
                                  fromQString(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC)
                                                  .addSecs(seconds)
                                                  .toString(Qt::ISODateWithMs))}});
    }
    std::vector<std::vector<JsonObject>> pages;
    // Gives eight pages, the last with only 20 messages. As the times are scattered, most pages
    // have to be woven in between rows already stored.
    for (int start = 0; start < 300; start += 40)
        pages.emplace_back(all.begin() + start, all.begin() + std::min(300, start + 40));
    pages.push_back({all[5], all[100], all[299]});
    // Index 1 is m100, the one message of this small page that differs from the stored copy.
    pages.back()[1]["text"] = "edited";
    // Brings m20 to m199 once more with their first texts, so m100 loses its edit again in both
    // lists.
    pages.push_back({all.begin() + 20, all.begin() + 200});
    ConversationMessageStore store;
    std::vector<JsonObject> merged;
    for (const auto& page : pages) {
        store.merge(page);
        merged = mergeWorkspaceMessages(merged, page);
        // Compared after each page and not only at the end, so a difference shows at the page that
        // caused it.
        QCOMPARE(idsOf(store.messages()), idsOf(merged));
    }
    // The last two pages brought only known ids, so they may not add rows.
    QCOMPARE(store.size(), std::size_t(300));
}

void WorkspaceConversationTest::storeFindsMessagesOfOneTimeInPlace()
{
    // A thousand messages of one time: a known one is found in its place (not by its time, which
    // all share), and new ones of that time come after them, in the page's order.
    std::vector<JsonObject> all;
    for (int i = 0; i < 1000; ++i) {
        all.push_back(JsonObject{{"id", fromQString(QStringLiteral("m%1").arg(i))},
                                 {"text", ""},
                                 {"createdAt", "2024-05-01T08:00:00Z"}});
    }
    ConversationMessageStore store;
    QCOMPARE(store.merge(all).insertedCount, 1000);

    // m3 and m999 come back unchanged and m998 edited, so row 998 alone may be reported as
    // replaced.
    std::vector<JsonObject> reload{all[3], all[998], all[999]};
    reload[1]["text"] = "edited";
    auto change = store.merge(reload);
    QVERIFY(!change.reset);
    QCOMPARE(change.insertedCount, 0);
    QCOMPARE(change.replacedRows, std::vector<int>{998});
    QCOMPARE(textValue(field(store.messages()[998], "text")), QStringLiteral("edited"));

    change = store.merge(messagesOf(R"([{"id":"n2","createdAt":"2024-05-01T08:00:00Z"},
                                        {"id":"m0","text":"again","createdAt":"2024-05-01T08:00:00Z"},
                                        {"id":"n1","createdAt":"2024-05-01T08:00:00Z"}])"));
    QVERIFY(!change.reset);
    // The known m0 stands between the two new messages in the page, yet they arrive as one block
    // behind the 1000 rows.
    QCOMPARE(change.insertedFirst, 1000);
    QCOMPARE(change.insertedCount, 2);
    QCOMPARE(change.replacedRows, std::vector<int>{0});
    const QStringList ids = idsOf(store.messages());
    QCOMPARE(ids.first(), QStringLiteral("m0=again"));
    // The last four of 1002 rows. n2 stays before n1 because equal times keep the order of the
    // page, not that of the ids.
    QCOMPARE(ids.mid(998), (QStringList{"m998=edited", "m999=", "n2=", "n1="}));
}

// Called from main() for this class; the result is 0 when every test passed.
int runWorkspaceConversationTest(int argc, char** argv)
{
    WorkspaceConversationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "workspace_conversation_test.moc"
