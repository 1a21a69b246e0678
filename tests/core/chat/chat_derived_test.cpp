// The chat's derived data: sidebar lists, previews, unread counts, members, rights, the in-chat
// search, header texts, the local text message and the composer's enablement.

#include "core/chat/chat_derived.h"
#include "core/chat/chat_document_lookups.h"
#include "core/json/lenient.h"
#include "chat_test_support.h"
#include "json_fixture.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

std::vector<JsonObject> mapsOf(const char* text)
{
    return listOfMaps(field(fixtureObject(text), "list"));
}

WorkspaceConversation entry(const QString& kind, const QString& id,
                            std::optional<QString> updatedAt, qint64 unread = 0,
                            QString last = QString())
{
    std::optional<AppDateTime> at;
    if (updatedAt)
        at = parseAppDateTime(jsonText(*updatedAt));
    return WorkspaceConversation(id, kind, QString(), QString(), 0, unread, at, last);
}

}  // namespace

class ChatDerivedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sidebarPreview_data();
    void sidebarPreview();
    void unreadPill_data();
    void unreadPill();
    void sortPinnedThenTimeThenName();
    void filterJoinsBothFields_data();
    void filterJoinsBothFields();
    void unreadCounts();
    void latestLinePrefersTheDirectory();
    void membersInRoleOrder();
    void peopleAreFoundByTheirFirstEntry();
    void lookupsLastWhileTheirSectionsDo();
    void indexMadeInSharesReadsAsOneMadeAtOnce();
    void rights_data();
    void rights();
    void contextLookups_data();
    void contextLookups();
    void searchHaystack_data();
    void searchHaystack();
    void searchAndForwardPreviews_data();
    void searchAndForwardPreviews();
    void headerTexts_data();
    void headerTexts();
    void favouritesAndSourceKind();
    void localTextMessage();
    void composerEnablement_data();
    void composerEnablement();
    void contentPlan_data();
    void contentPlan();
};

void ChatDerivedTest::sidebarPreview_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("preview");
    QTest::newRow("none") << ""
                          << "暂无消息";
    QTest::newRow("payment") << R"({"kind":"payment_order","text":"x","meetingRoomId":"r"})"
                             << "课程收费待处理";
    QTest::newRow("meeting") << R"({"meetingRoomId":"r1","text":"x"})"
                             << "发起了视频会议";
    QTest::newRow("voice with transcript")
        << R"({"kind":"voice","transcription":"你好","text":"t"})"
        << "语音转文字：你好";
    QTest::newRow("voice with text") << R"({"fileMimeType":"audio/webm","text":"12秒"})"
                                     << "12秒";
    QTest::newRow("voice bare") << R"({"fileOriginalName":"a.m4a"})"
                                << "语音消息";
    QTest::newRow("file") << R"({"fileOriginalName":"作业.pdf","text":"看看"})"
                          << "上传了 作业.pdf";
    QTest::newRow("empty text") << R"({"text":"  "})"
                                << "新消息";
    QTest::newRow("text") << R"({"text":"晚上好"})"
                          << "晚上好";
}

void ChatDerivedTest::sidebarPreview()
{
    QFETCH(QString, message);
    QFETCH(QString, preview);
    if (message.isEmpty()) {
        QCOMPARE(chatSidebarPreview(nullptr), preview);
        return;
    }
    const JsonObject map = fixtureObject(message.toUtf8().constData());
    QCOMPARE(chatSidebarPreview(&map), preview);
}

void ChatDerivedTest::unreadPill_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("pill");
    QTest::newRow("0") << qint64(0) << "";
    QTest::newRow("negative") << qint64(-3) << "";
    QTest::newRow("1") << qint64(1) << "1";
    QTest::newRow("99") << qint64(99) << "99";
    QTest::newRow("100") << qint64(100) << "99+";
    QTest::newRow("250") << qint64(250) << "99+";
}

void ChatDerivedTest::unreadPill()
{
    QFETCH(qint64, count);
    QFETCH(QString, pill);
    QCOMPARE(unreadPillText(count), pill);
}

void ChatDerivedTest::sortPinnedThenTimeThenName()
{
    WorkspaceConversationDirectory directory;
    directory.insert("group:recent",
                     entry("group", "recent", QStringLiteral("2024-05-02T10:00:00Z")));
    directory.insert("group:older",
                     entry("group", "older", QStringLiteral("2024-05-01T10:00:00Z")));
    directory.insert("group:b", entry("group", "b", QStringLiteral("2024-05-01T10:00:00Z")));
    OrderedKeySet pinned;
    pinned.insert("group:pinned");
    std::vector<JsonObject> groups = mapsOf(R"({"list":[
        {"id":"untimed2","name":"乙"},{"id":"older","name":"b班"},{"id":"b","name":"a班"},{"id":"untimed1","name":"甲"},
        {"id":"recent","name":"z"},{"id":"pinned","name":"zz"}]})");
    sortChatConversations(groups, "group", ChatListMarks{directory, pinned});
    // A pinned group without a time comes before a recent one; equal times go by name, code unit by
    // code unit ("乙" U+4E59 before "甲" U+7532).
    QCOMPARE(idsOf(groups),
             (QStringList{"pinned", "recent", "b", "older", "untimed2", "untimed1"}));
}

void ChatDerivedTest::filterJoinsBothFields_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("nothing") << ""
                             << "  " << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("体验 finds the trial types") << ""
                                                << "体验" << QStringList{"a", "b", "c"};
    QTest::newRow("班级群 finds unlabelled types") << "班级群"
                                                   << "" << QStringList{"d", "e"};
    QTest::newRow("joined with a blank") << "二班"
                                         << "班级群" << QStringList{"e"};
    QTest::newRow("joined, not each") << "接待"
                                      << "班级群" << QStringList{};
    QTest::newRow("case") << "MATH"
                          << "" << QStringList{"d"};
}

void ChatDerivedTest::filterJoinsBothFields()
{
    QFETCH(QString, search);
    QFETCH(QString, filter);
    QFETCH(QStringList, ids);
    const std::vector<JsonObject> groups = mapsOf(R"({"list":[
        {"id":"a","name":"1","type":"trial_reception"},{"id":"b","name":"2","type":"trial_service"},
        {"id":"c","name":"3","type":"trial_big_class"},{"id":"d","name":"4 Math","type":"weird"},
        {"id":"e","name":"5 二班"}]})");
    WorkspaceConversationDirectory directory;
    OrderedKeySet pinned;
    QCOMPARE(idsOf(filterChatGroups(groups, chatSidebarQuery(search, filter),
                                    ChatListMarks{directory, pinned})),
             ids);
}

void ChatDerivedTest::unreadCounts()
{
    JsonArray many;
    for (int i = 0; i < 150; ++i)
        many.emplace_back(JsonObject{{"id", i},
                                     {"fromUserId", "u3"},
                                     {"toUserId", "me"},
                                     {"createdAt", "2024-05-01T10:00:00Z"}});
    JsonObject document = fixtureObject(R"({
      "groupMessages":[
        {"id":"1","groupId":"g1","userId":"me","createdAt":"2024-05-01T12:00:00Z"},
        {"id":"2","groupId":"g1","userId":"u2","createdAt":"2024-05-01T12:00:00Z"},
        {"id":"3","groupId":"g1","userId":"u2","createdAt":"2024-05-01T08:00:00Z"},
        {"id":"4","groupId":"g1","userId":"u2","createdAt":"bad"},
        {"id":"5","groupId":"g2","userId":"u2"}],
      "directMessages":[{"id":"d","fromUserId":"u2","toUserId":"me","createdAt":"2024-05-02T00:00:00Z"},
                        {"id":"e","fromUserId":"me","toUserId":"u2","createdAt":"2024-05-02T00:00:00Z"}]})");
    for (JsonValue& message : many)
        document["directMessages"].as_array().push_back(message);
    WorkspaceConversationDirectory directory;
    directory.insert("direct:u2", entry("direct", "u2", std::nullopt, 0));
    directory.insert("group:g9", entry("group", "g9", std::nullopt, 150));
    const JsonObject readAt = fixtureObject(R"({"group:g1":"2024-05-01T10:00:00Z"})");
    const ChatConversationIndex index(SectionedDocument(document), "me");
    const ChatConversationFacts facts{index, directory, readAt};
    // Own messages never count; one before the mark is read; an unreadable time counts.
    QCOMPARE(chatUnreadCount(facts, "group", "g1"), qint64(2));
    QCOMPARE(chatUnreadCount(facts, "group", "g2"), qint64(1));
    // The directory's 0 beats newer bootstrap messages; its count is taken as it is.
    QCOMPARE(chatUnreadCount(facts, "direct", "u2"), qint64(0));
    QCOMPARE(chatUnreadCount(facts, "group", "g9"), qint64(150));
    // Without an entry, 150 unread bootstrap messages count as 99.
    QCOMPARE(chatUnreadCount(facts, "direct", "u3"), qint64(99));
}

void ChatDerivedTest::latestLinePrefersTheDirectory()
{
    const SectionedDocument document = fixtureDocument(R"({
      "groupMessages":[{"groupId":"g1","text":"新"},{"groupId":"g1","text":"旧"}],
      "directMessages":[{"fromUserId":"me","toUserId":"u2","fileOriginalName":"a.pdf"}]})");
    WorkspaceConversationDirectory directory;
    directory.insert("group:g2", entry("group", "g2", std::nullopt, 0, "目录里的"));
    directory.insert("group:g1", entry("group", "g1", std::nullopt, 0, QString()));
    const JsonObject readAt;
    const ChatConversationIndex index(document, "me");
    const ChatConversationFacts facts{index, directory, readAt};
    QCOMPARE(chatLatestText(facts, "group", "g1"), QStringLiteral("新"));
    QCOMPARE(chatLatestText(facts, "group", "g2"), QStringLiteral("目录里的"));
    QCOMPARE(chatLatestText(facts, "direct", "u2"), QStringLiteral("上传了 a.pdf"));
    QCOMPARE(chatLatestText(facts, "direct", "u9"), QStringLiteral("暂无消息"));
}

void ChatDerivedTest::peopleAreFoundByTheirFirstEntry()
{
    // Users first, then contacts; one person may be both, an id reads trimmed and an entry that is
    // not a map reads as an empty one.
    const ChatPeople people
        = ChatPeople::of(std::make_shared<const SectionedDocument>(fixtureObject(R"({
      "users":[{"id":" a ","name":"甲","role":"teacher"},"not a map",{"id":"b","name":"乙"}],
      "contactUsers":[{"id":"a","name":"甲（联系人）","role":"parent"},{"id":"c","name":"丙"}]})")));
    QCOMPARE(people.size(), std::size_t(5));
    QCOMPARE(displayName(*chatPersonById(people, "a")), QStringLiteral("甲"));
    QCOMPARE(displayName(*chatPersonById(people, "c")), QStringLiteral("丙"));
    QVERIFY(!chatPersonById(people, "z"));
    QVERIFY(!chatPersonById(people, " a "));
    QCOMPARE(chatSearchSenderName(fixtureObject(R"({"userId":"a"})"), people),
             QStringLiteral("甲"));
    // Members keep every entry of a listed person, in role order.
    const JsonObject group = fixtureObject(R"({"memberUserIds":["a","c"]})");
    QCOMPARE(idsOf(chatGroupMembers(group, people, nullptr, "")), (QStringList{"a", "a", "c"}));
}

// A refetch that replaced other sections keeps what was read of the people, the groups and the
// messages; a new list of one of them makes only what was read of it again.
void ChatDerivedTest::lookupsLastWhileTheirSectionsDo()
{
    const auto first = std::make_shared<const SectionedDocument>(fixtureObject(R"({
      "users":[{"id":"u1","name":"我"},{"id":"u2","name":"乙"}],
      "serviceGroups":[{"id":"g1","name":"一班"},{"id":"g2","name":"二班"}],
      "groupMessages":[{"id":"m1","groupId":"g1","createdAt":"2026-03-01T08:00:00Z"}],
      "plans":[]})"));
    ChatDocumentLookups lookups;
    const auto people = lookups.people(first);
    const ChatConversationIndex* index = &lookups.index(first, QStringLiteral("u1"));
    const JsonObject* group = lookups.entry(first, QStringLiteral("u1"), "group", "g2");
    QVERIFY(group);
    QCOMPARE(lookups.entry(first, QStringLiteral("u1"), "group", "g1"),
             &field(*first, "serviceGroups").as_array()[0].as_object());

    const auto replaced = [](const WorkspaceDocument& document, const char* key, const char* text) {
        SectionedDocument next = *document;
        next.set(key, *tryParseJson(text));
        return std::make_shared<const SectionedDocument>(std::move(next));
    };
    const WorkspaceDocument otherPlans = replaced(first, "plans", R"([{"id":"p1"}])");
    QCOMPARE(lookups.people(otherPlans), people);
    QCOMPARE(lookups.currentIndex(otherPlans, QStringLiteral("u1")), index);
    QCOMPARE(lookups.entry(otherPlans, QStringLiteral("u1"), "group", "g2"), group);

    const WorkspaceDocument otherUsers
        = replaced(otherPlans, "users", R"([{"id":"u1","name":"我"},{"id":"u3","name":"丙"}])");
    QVERIFY(lookups.people(otherUsers) != people);
    QVERIFY(chatPersonById(*lookups.people(otherUsers), "u3"));
    QCOMPARE(lookups.currentIndex(otherUsers, QStringLiteral("u1")), index);
    QVERIFY(!lookups.currentIndex(otherUsers, QStringLiteral("u2")));  // another user's index

    const WorkspaceDocument otherGroups
        = replaced(otherUsers, "serviceGroups", R"([{"id":"g2","name":"新二班"}])");
    const JsonObject* renamed = lookups.entry(otherGroups, QStringLiteral("u1"), "group", "g2");
    QVERIFY(renamed && renamed != group);
    QCOMPARE(textValue(field(*renamed, "name")), QStringLiteral("新二班"));

    const WorkspaceDocument otherMessages
        = replaced(otherGroups, "groupMessages",
                   R"([{"id":"m2","groupId":"g2","createdAt":"2026-03-02T08:00:00Z"}])");
    QVERIFY(!lookups.currentIndex(otherMessages, QStringLiteral("u1")));
    QCOMPARE(
        lookups.latestTime(otherMessages, QStringLiteral("u1"), "group", "g2")
            ->microsecondsSinceEpoch,
        parseAppDateTime(jsonText(QStringLiteral("2026-03-02T08:00:00Z")))->microsecondsSinceEpoch);
}

// An index made a few messages at a time (across turns of the event loop) holds what one made in
// one pass holds; the lookups hand it out once made, and index() finishes one half made.
void ChatDerivedTest::indexMadeInSharesReadsAsOneMadeAtOnce()
{
    JsonArray group, direct;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        group.push_back(
            JsonObject{{"id", "g" + n},
                       {"groupId", "g" + std::to_string(i % 4)},
                       {"userId", i % 3 ? "u2" : "u1"},
                       {"content", "第" + n + "条"},
                       {"createdAt", "2026-03-01T08:" + std::to_string(10 + i) + ":00Z"}});
        direct.push_back(
            JsonObject{{"id", "d" + n},
                       {"fromUserId", i % 2 ? "u1" : "u" + std::to_string(3 + i % 3)},
                       {"toUserId", i % 2 ? "u" + std::to_string(3 + i % 3) : "u1"},
                       {"content", "私信" + n},
                       {"createdAt", "2026-03-02T09:" + std::to_string(10 + i) + ":00Z"}});
    }
    const auto document
        = makeWorkspaceDocument(JsonObject{{"groupMessages", group}, {"directMessages", direct}});
    const ChatConversationIndex whole(*document, QStringLiteral("u1"));
    ChatConversationIndex shares(QStringLiteral("u1"));
    int calls = 1;
    while (!shares.build(*document, 7))
        ++calls;
    QCOMPARE(calls, 15);  // 100 messages, 7 at a time
    QStringList keys;
    for (int i = 0; i < 4; ++i)
        keys << "group:g" + QString::number(i);
    for (int i = 3; i < 6; ++i)
        keys << "direct:u" + QString::number(i);
    for (const QString& key : keys) {
        QCOMPARE(shares.latestPreview(key), whole.latestPreview(key));
        QCOMPARE(shares.latestTime(key)->microsecondsSinceEpoch,
                 whole.latestTime(key)->microsecondsSinceEpoch);
        QCOMPARE(shares.unreadAfter(key, "2026-03-01T08:30:00Z"),
                 whole.unreadAfter(key, "2026-03-01T08:30:00Z"));
        const QString kind = key.section(u':', 0, 0);
        QCOMPARE(shares.messagesIn(*document, kind, key)->size(),
                 whole.messagesIn(*document, kind, key)->size());
    }

    ChatDocumentLookups lookups;
    QVERIFY(!lookups.buildIndex(document, QStringLiteral("u1"), 30));
    QVERIFY(!lookups.currentIndex(document, QStringLiteral("u1")));
    QVERIFY(!lookups.buildIndex(document, QStringLiteral("u1"), 30));
    const ChatConversationIndex& finished = lookups.index(document, QStringLiteral("u1"));
    QCOMPARE(finished.latestPreview("direct:u4"), whole.latestPreview("direct:u4"));
    QCOMPARE(lookups.currentIndex(document, QStringLiteral("u1")), &finished);
    QVERIFY(lookups.buildIndex(document, QStringLiteral("u1"), 0));
    // Half made for one document, the next one starts anew.
    ChatDocumentLookups other;
    QVERIFY(!other.buildIndex(document, QStringLiteral("u1"), 60));
    SectionedDocument fewer = *document;
    fewer.set("directMessages", JsonValue(JsonArray{}));
    const auto next = std::make_shared<const SectionedDocument>(std::move(fewer));
    QVERIFY(!other.buildIndex(next, QStringLiteral("u1"), 49));
    QVERIFY(other.buildIndex(next, QStringLiteral("u1"), 1));
    QCOMPARE(other.index(next, QStringLiteral("u1")).latestPreview("direct:u4"),
             chatSidebarPreview(nullptr));
}

void ChatDerivedTest::membersInRoleOrder()
{
    const ChatPeople people(mapsOf(R"({"list":[
        {"id":"g","name":"访客","role":"guest"},{"id":"s2","name":"乙同学","role":"student"},
        {"id":"a","name":"顾问","role":"advisor"},{"id":"s1","name":"甲同学","role":"student"},
        {"id":"x","name":"外人","role":"teacher"},{"id":"n","name":"无角色","role":null}]})"));
    const JsonObject group
        = fixtureObject(R"({"id":"g1","memberUserIds":["g","s2","a","s1",null,"n"]})");
    QCOMPARE(idsOf(chatGroupMembers(group, people, nullptr, "")),
             (QStringList{"a", "s2", "s1", "n", "g"}));
    QCOMPARE(idsOf(chatGroupMembers(group, people, nullptr, "  学生 ")), (QStringList{"s2", "s1"}));
    // A loaded member context replaces the bootstrap members.
    const JsonObject context = fixtureObject(
        R"({"members":[{"id":"p","name":"家长","role":"parent"},{"id":"t","role":"teacher","name":"师"}]})");
    QCOMPARE(idsOf(chatGroupMembers(group, people, &context, "")), (QStringList{"t", "p"}));
    // "memberUserIds" not a list: no members.
    QVERIFY(
        chatGroupMembers(fixtureObject(R"({"memberUserIds":"a"})"), people, nullptr, "").empty());
}

void ChatDerivedTest::contextLookups_data()
{
    // Each row: the group, the member and student contexts ("" = not loaded), then the ids of the
    // member requests, of the plan ("-" for none) and of the plan's feedbacks.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("feedbacks");
    QTest::newRow("nothing loaded: the document")
        << R"({"id":"g1","planId":"p1"})"
        << ""
        << "" << QStringList{"r1"} << "p1" << QStringList{"f1"};
    QTest::newRow("loaded contexts win") << R"({"id":"g1","planId":"p1"})"
                                         << R"({"memberRequests":[{"id":"r9"}]})"
                                         << R"({"plan":{"id":"p1"},"feedbacks":[{"id":"f9"}]})"
                                         << QStringList{"r9"} << "p1" << QStringList{"f9"};
    QTest::newRow("loaded empty contexts: no fallback")
        << R"({"id":"g1","planId":"p1"})"
        << R"({"memberRequests":[]})"
        << R"({"plan":{},"feedbacks":[]})" << QStringList{} << "-" << QStringList{};
    QTest::newRow("no planId, unknown planId") << R"({"id":"g2","planId":"zz"})"
                                               << ""
                                               << "" << QStringList{"r2"} << "-" << QStringList{};
}

void ChatDerivedTest::contextLookups()
{
    QFETCH(QString, group);
    QFETCH(QString, members);
    QFETCH(QString, student);
    QFETCH(QStringList, requests);
    QFETCH(QString, plan);
    QFETCH(QStringList, feedbacks);
    const SectionedDocument document = fixtureDocument(R"({
      "groupMemberRequests":[{"id":"r1","groupId":"g1"},{"id":"r2","groupId":"g2"},"bad"],
      "plans":[{"id":"p0"},{"id":"p1","name":"计划"}],
      "lessonFeedbacks":[{"id":"f1","planId":"p1"},{"id":"f0","planId":"p0"}]})");
    const JsonObject groupMap = fixtureObject(group.toUtf8().constData());
    const std::optional<JsonObject> memberContext = members.isEmpty()
        ? std::nullopt
        : std::optional(fixtureObject(members.toUtf8().constData()));
    const std::optional<JsonObject> studentContext = student.isEmpty()
        ? std::nullopt
        : std::optional(fixtureObject(student.toUtf8().constData()));
    QCOMPARE(idsOf(chatGroupMemberRequests(groupMap, document,
                                           memberContext ? &*memberContext : nullptr)),
             requests);
    const std::optional<JsonObject> found
        = chatPlanForGroup(groupMap, document, studentContext ? &*studentContext : nullptr);
    QCOMPARE(found ? textValue(field(*found, "id")) : QStringLiteral("-"), plan);
    std::vector<const JsonObject*> loaded;
    if (studentContext)
        loaded.push_back(&*studentContext);
    QCOMPARE(idsOf(chatFeedbacksForPlan(found ? &*found : nullptr, document, loaded)), feedbacks);
}

void ChatDerivedTest::rights_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("manage");
    QTest::addColumn<bool>("feedback");
    QTest::newRow("tenant admin, any group") << "tenant_admin"
                                             << R"({"memberUserIds":[]})" << true << true;
    QTest::newRow("admin") << "admin"
                           << "{}" << true << true;
    QTest::newRow("advisor in group") << "advisor"
                                      << R"({"memberUserIds":["me"]})" << true << false;
    QTest::newRow("advisor not in group") << "advisor"
                                          << R"({"memberUserIds":["x"]})" << false << false;
    QTest::newRow("advisor, ids not a list") << "advisor"
                                             << R"({"memberUserIds":"me"})" << false << false;
    QTest::newRow("teacher") << "teacher"
                             << R"({"memberUserIds":["me"]})" << false << true;
    QTest::newRow("planner") << "planner"
                             << "{}" << false << true;
    QTest::newRow("parent") << "parent"
                            << "{}" << false << false;
}

void ChatDerivedTest::rights()
{
    QFETCH(QString, role);
    QFETCH(QString, group);
    QFETCH(bool, manage);
    QFETCH(bool, feedback);
    const JsonObject user{{"id", "me"}, {"role", fromQString(role)}};
    QCOMPARE(canManageChatGroup(user, fixtureObject(group.toUtf8().constData())), manage);
    QCOMPARE(canUseAiFeedback(user), feedback);
}

void ChatDerivedTest::searchHaystack_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("blank") << "   " << QStringList{};
    QTest::newRow("voice") << " VOICE " << QStringList{"v"};
    QTest::newRow("role label of the person") << "学生" << QStringList{"f"};
    QTest::newRow("role label of the message") << "伴学老师" << QStringList{"t"};
    QTest::newRow("file type") << "application/pdf" << QStringList{"f"};
    QTest::newRow("unknown sender") << "用户" << QStringList{"v"};
    QTest::newRow("sender name") << "小明" << QStringList{"f", "t"};
    QTest::newRow("room") << "room-7" << QStringList{"t"};
}

void ChatDerivedTest::searchHaystack()
{
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    const ChatPeople people(mapsOf(R"({"list":[{"id":"s","name":"小明","role":"student"}]})"));
    const std::vector<JsonObject> messages = mapsOf(R"({"list":[
        {"id":"v","kind":"voice","userId":"nobody"},
        {"id":"f","userId":"s","fileOriginalName":"a.pdf","fileMimeType":"application/pdf"},
        {"id":"t","fromUserId":"s","role":"teacher","by":"张","text":"上课","meetingRoomId":"room-7"}]})");
    QCOMPARE(idsOf(chatSearchResults(messages, query, people)), ids);
}

void ChatDerivedTest::searchAndForwardPreviews_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("forward");
    QTest::newRow("empty") << "{}"
                           << "聊天记录"
                           << "聊天消息";
    QTest::newRow("text") << R"({"text":"你好"})"
                          << "你好"
                          << "你好";
    QTest::newRow("voice with transcript")
        << R"({"kind":"voice","transcription":"转写","text":"3秒"})"
        << "3秒 · 语音消息"
        << "语音转文字：转写";
    QTest::newRow("voice file") << R"({"fileOriginalName":"a.mp3"})"
                                << "语音消息 · 附件：a.mp3"
                                << "语音消息";
    QTest::newRow("file with text") << R"({"text":"作业","fileOriginalName":"b.pdf"})"
                                    << "作业 · 附件：b.pdf"
                                    << "作业 · b.pdf";
    QTest::newRow("file only") << R"({"fileOriginalName":"b.pdf"})"
                               << "附件：b.pdf"
                               << "附件：b.pdf";
    QTest::newRow("meeting") << R"({"meetingRoomId":"88","text":"上课了"})"
                             << "上课了 · 会议房间：88"
                             << "TRTC 视频会议 · 房间 88";
}

void ChatDerivedTest::searchAndForwardPreviews()
{
    QFETCH(QString, message);
    QFETCH(QString, search);
    QFETCH(QString, forward);
    const JsonObject map = fixtureObject(message.toUtf8().constData());
    QCOMPARE(chatSearchPreview(map), search);
    QCOMPARE(chatMessagePreview(map), forward);
}

void ChatDerivedTest::headerTexts_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("nothing selected") << ""
                                      << ""
                                      << "用户"
                                      << " · 私聊";
    QTest::newRow("group") << R"({"name":"一班","type":"formal_service"})"
                           << ""
                           << "一班"
                           << "群成员 3 人 | 正式专属群";
    QTest::newRow("unnamed group") << R"({"name":""})"
                                   << ""
                                   << "选择一个会话"
                                   << "群成员 3 人 | 班级群";
    QTest::newRow("contact") << ""
                             << R"({"name":"李老师","role":"teacher"})"
                             << "李老师"
                             << "伴学老师 · 私聊";
    QTest::newRow("contact with empty name") << ""
                                             << R"({"name":""})"
                                             << "选择一个会话"
                                             << " · 私聊";
}

void ChatDerivedTest::headerTexts()
{
    QFETCH(QString, group);
    QFETCH(QString, contact);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    const JsonObject g = group.isEmpty() ? JsonObject() : fixtureObject(group.toUtf8().constData());
    const JsonObject c
        = contact.isEmpty() ? JsonObject() : fixtureObject(contact.toUtf8().constData());
    const JsonObject* gp = group.isEmpty() ? nullptr : &g;
    const JsonObject* cp = contact.isEmpty() ? nullptr : &c;
    QCOMPARE(chatHeaderTitle(gp, cp), title);
    QCOMPARE(chatHeaderSubtitle(gp, cp, 3), subtitle);
}

void ChatDerivedTest::favouritesAndSourceKind()
{
    const JsonObject groupMessage = fixtureObject(R"({"id":"m1","groupId":"g1"})");
    const JsonObject directMessage = fixtureObject(R"({"id":"m1","fromUserId":"a"})");
    const JsonObject user = fixtureObject(R"({"favorites":["chat:group:m1", 5]})");
    QVERIFY(isChatMessageFavorited(user, groupMessage));
    QVERIFY(!isChatMessageFavorited(user, directMessage));
    QVERIFY(
        !isChatMessageFavorited(fixtureObject(R"({"favorites":"chat:group:m1"})"), groupMessage));
    QCOMPARE(chatSourceKind(directMessage), QStringLiteral("direct"));
}

void ChatDerivedTest::localTextMessage()
{
    const JsonObject user
        = fixtureObject(R"({"id":"u1","tenantId":"t1","name":"王老师","role":"teacher"})");
    const qint64 micros = 1714557600123456;  // 2024-05-01T10:00:00.123456Z
    const JsonObject group = chatLocalTextMessage(user, "group", "g1", "  你好 ", micros);
    QStringList keys;
    for (const auto& item : group)
        keys << QString::fromUtf8(item.key().data(), int(item.key().size()));
    QCOMPARE(keys,
             (QStringList{"id", "tenantId", "userId", "by", "role", "kind", "text", "createdAt",
                          "at", "_localStatus", "_localKind", "_localConversationId", "_localText",
                          "groupId"}));
    QCOMPARE(textValue(field(group, "id")), QStringLiteral("local_1714557600123456"));
    QCOMPARE(textValue(field(group, "text")), QStringLiteral("你好"));
    QCOMPARE(textValue(field(group, "createdAt")), QStringLiteral("2024-05-01T10:00:00.123456Z"));
    QCOMPARE(
        textValue(field(group, "at")),
        QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toLocalTime().toString("HH:mm"));
    const JsonObject direct = chatLocalTextMessage(user, "direct", "u2", "x", micros);
    QCOMPARE(textValue(field(direct, "fromUserId")), QStringLiteral("u1"));
    QCOMPARE(textValue(field(direct, "toUserId")), QStringLiteral("u2"));
    QCOMPARE(textValue(field(direct, "fromName")), QStringLiteral("王老师"));
    QVERIFY(!direct.contains("groupId"));
}

void ChatDerivedTest::composerEnablement_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("starting");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("finishing");
    QTest::addColumn<QString>("expected");  // voice mode, attach, microphone, primary
    QTest::newRow("idle") << false << false << false << false << "0111";
    QTest::newRow("sending") << true << false << false << false << "0000";
    QTest::newRow("starting") << false << true << false << false << "1001";
    QTest::newRow("recording while sending") << true << false << true << false << "1011";
    QTest::newRow("finishing") << false << false << false << true << "1000";
}

void ChatDerivedTest::composerEnablement()
{
    QFETCH(bool, sending);
    QFETCH(bool, starting);
    QFETCH(bool, recording);
    QFETCH(bool, finishing);
    QFETCH(QString, expected);
    const ComposerEnablement e
        = taliro::composerEnablement(ComposerState{sending, starting, recording, finishing});
    const QString got = QString::number(e.voiceMode) + QString::number(e.attach)
        + QString::number(e.microphone) + QString::number(e.primary);
    QCOMPARE(got, expected);
}

void ChatDerivedTest::contentPlan_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>(
        "plan");  // favourite, meeting, payment, voice chip, transcript, file chip, text
    QTest::addColumn<QString>("duration");
    QTest::newRow("text") << R"({"id":"m","groupId":"g","text":"好"})"
                          << "1000001"
                          << "1''";
    QTest::newRow("voice without file or transcript") << R"({"kind":"voice","text":"说了 12 秒"})"
                                                      << "0000000"
                                                      << "12''";
    QTest::newRow("voice file with transcript")
        << R"({"fileOriginalName":"a.m4a","transcription":"t","text":"x"})"
        << "0001100"
        << "1''";
    QTest::newRow("audio type makes a voice chip whatever the kind")
        << R"({"kind":"text","fileMimeType":"audio/mpeg","fileOriginalName":"a.bin","text":"语音消息 · 12秒"})"
        << "0001000"
        << "12''";
    QTest::newRow("the first duration counts")
        << R"({"kind":"voice","fileOriginalName":"v.wav","text":"3秒后再听 7 秒"})"
        << "0001000"
        << "3''";
    QTest::newRow("payment hides its text") << R"({"kind":"payment_order","text":"收费"})"
                                            << "0010000"
                                            << "1''";
    QTest::newRow("meeting keeps its text") << R"({"meetingRoomId":"r","text":"上课"})"
                                            << "0100001"
                                            << "1''";
    QTest::newRow("file with text")
        << R"({"fileOriginalName":"a.pdf","text":"看","id":"d","fromUserId":"x"})"
        << "1000011"
        << "1''";
}

void ChatDerivedTest::contentPlan()
{
    QFETCH(QString, message);
    QFETCH(QString, plan);
    QFETCH(QString, duration);
    const JsonObject user = fixtureObject(R"({"favorites":["chat:group:m","chat:direct:d"]})");
    const JsonObject map = fixtureObject(message.toUtf8().constData());
    const MessageContentPlan p = messageContentPlan(user, map);
    QString got;
    for (bool flag :
         {p.favorite, p.meeting, p.payment, p.voiceChip, p.transcript, p.fileChip, p.text})
        got += flag ? u'1' : u'0';
    QCOMPARE(got, plan);
    QCOMPARE(voiceDurationLabel(map), duration);
}

int runChatDerivedTest(int argc, char** argv)
{
    ChatDerivedTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_derived_test.moc"
