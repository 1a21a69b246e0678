/*
 * Fills the simulator's document with sample chat content: service groups, group messages,
 * contacts and direct messages. addChatDemoData first reads the current user's id, since groups
 * and direct chats are built around it, then appends to each list through arrayIn, which creates a
 * missing list. Messages are shaped by groupMessage and directMessage and dated back from the
 * `now` passed in, not from the clock. Each message list is sorted after its last append. Only
 * parents are checked against existing contacts, so a second run on the same document would add
 * the other entries again.
 */
#include "chat_demo_data.h"

#include "core/json/lenient.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace taliro::platformsim {

namespace {

// The strings are unowned pointers to literals, which lets the struct sit in constexpr tables.
// Text read from the document at run time does not fit here, so it is written into the JSON
// afterwards, as for the current user's reply.
struct Person
{
    const char* id;
    const char* name;
    const char* role;
};

// The tutoring team of 张子涵's long-running group, and the family.
constexpr std::array<Person, 6> kTeam{{
    {"u-1011", "黄若曦", "advisor"},
    {"u-1005", "刘思远", "planner"},
    {"u-1007", "孙浩然", "teacher"},
    {"u-1008", "李欣然", "teacher"},
    {"u-3001", "张建国", "parent"},
    {"u-2001", "张子涵", "student"},
}};

// Lines of that team; `speaker` indexes kTeam.
struct Line
{
    // Must stay within 0 to 5, because the lookup in kTeam is not bounds checked. Reordering kTeam
    // changes who says which line.
    int speaker;
    const char* text;
};

// The conversation starts over when it runs out: 300 messages make 8 full rounds of 36 and then
// the first 12 lines again. The size is spelled out, so removing lines without lowering it would
// leave entries with a null text at the end.
constexpr std::array<Line, 36> kLines{{
    {0, "各位家长好，本周的课表已经发到群里，请查收。"},
    {4, "收到，谢谢黄老师。"},
    {2, "今晚数学课讲导数压轴题，请子涵提前把第三章的错题整理好。"},
    {5, "好的孙老师，我晚饭后整理。"},
    {1, "本月的阶段目标：数学稳定在 130 分以上，物理选择题零失误。"},
    {3, "物理作业已批改，受力分析还需要加强，我标注了三道典型题。"},
    {4, "孩子最近晚上学到十一点多，会不会太累了？"},
    {0, "张爸爸放心，我们会和子涵一起调整作息，保证 11 点前休息。"},
    {2, "今天课堂表现很好，数列求和的方法掌握得很扎实。"},
    {5, "老师，第 12 题的第二问我还是没想明白。"},
    {2, "明天课前我单独给你讲十分钟，先看看解析的第二种思路。"},
    {1, "下周三安排一次阶段测评，范围是函数与导数、力学综合。"},
    {3, "测评前我会发一份物理公式清单，考前过一遍就好。"},
    {4, "测评是线上还是到校？"},
    {0, "线上进行，链接会提前一天发在群里。"},
    {5, "物理公式清单收到了，谢谢李老师！"},
    {2, "本周作业：导数专题卷一套，周五晚上交。"},
    {3, "电磁感应部分下节课开始，建议先预习课本第九章。"},
    {1, "测评成绩出来了：数学 128，物理 86，进步很明显。"},
    {4, "太好了，辛苦各位老师！"},
    {0, "接下来两周重点放在错题回顾和限时训练上。"},
    {5, "我想多做一些压轴题，老师能推荐几套吗？"},
    {2, "我整理了近三年的压轴题合集，晚点上传到资料区。"},
    {3, "今天的实验题讲解录屏已经上传，可以回看。"},
    {1, "寒假规划初稿已完成，周末和家长沟通一下时间。"},
    {4, "周六上午十点可以吗？"},
    {0, "可以的，周六十点视频会议，我提前发会议链接。"},
    {2, "今天的限时训练完成得不错，用时比上周少了八分钟。"},
    {5, "老师，我这次选择题全对了！"},
    {3, "很棒，继续保持，注意大题的书写规范。"},
    {1, "提醒：下周一开始进入一轮复习冲刺阶段。"},
    {4, "好的，我们在家也会配合督促。"},
    {0, "本周学习报告已生成，家长可以在学情报告里查看。"},
    {2, "明天的课调整到晚上七点半，请留意。"},
    {5, "收到，七点半准时上线。"},
    {3, "周末作业：力学综合卷，附答案解析，周一课上讲评。"},
}};

// Qt prints a local time in ISO form without an offset. Converting it to its own current offset
// keeps the clock reading but makes the text end in something like +08:00, so the moment is
// unambiguous when it is parsed back for sorting.
QString isoAt(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// "createdAt" carries the full moment and is what the sort reads; "at" is just the hour and minute
// of the same time, ready for display.
JsonObject groupMessage(const QString& id, const QString& groupId, const Person& who,
                        const QString& text, const QDateTime& at)
{
    return JsonObject{{"id", fromQString(id)},
                      {"groupId", fromQString(groupId)},
                      {"userId", who.id},
                      {"by", who.name},
                      {"role", who.role},
                      {"kind", "message"},
                      {"text", fromQString(text)},
                      {"createdAt", fromQString(isoAt(at))},
                      {"at", fromQString(at.toString(QStringLiteral("HH:mm")))}};
}

// Names the sender with "fromUserId" and "fromName" where a group message uses "userId" and "by",
// so the two shapes are not interchangeable.
JsonObject directMessage(const QString& id, const Person& from, const QString& toUserId,
                         const QString& text, const QDateTime& at)
{
    return JsonObject{{"id", fromQString(id)},
                      {"fromUserId", from.id},
                      {"toUserId", fromQString(toUserId)},
                      {"fromName", from.name},
                      {"role", from.role},
                      {"kind", "message"},
                      {"text", fromQString(text)},
                      {"createdAt", fromQString(isoAt(at))},
                      {"at", fromQString(at.toString(QStringLiteral("HH:mm")))}};
}

// Indexing with a new key inserts a null, which is then turned into an empty array. A value of
// another type under that key is discarded. The result refers into the document, so appending to
// it changes the document directly.
JsonArray& arrayIn(JsonObject& document, const char* key)
{
    JsonValue& value = document[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

// Entries with equal times keep the order they were appended in. A message whose "createdAt"
// cannot be parsed counts as time 0 and so lands behind the dated ones.
void sortNewestFirst(JsonArray& list)
{
    std::stable_sort(list.begin(), list.end(), [](const JsonValue& a, const JsonValue& b) {
        const auto at = parseAppDateTime(field(asMap(a), "createdAt"));
        const auto bt = parseAppDateTime(field(asMap(b), "createdAt"));
        return (at ? at->microsecondsSinceEpoch : 0) > (bt ? bt->microsecondsSinceEpoch : 0);
    });
}

// A colleague who has left (direct messages to them are refused) and a voice message waiting to
// be transcribed.
void addDepartedContactAndVoice(JsonObject& document, const QString& me, const QDateTime& now)
{
    // The "departed" status is what PlatformSimulator::refuseDepartedContact looks for when it
    // answers 403.
    arrayIn(document, "contactUsers")
        .emplace_back(JsonObject{{"id", "u-1090"},
                                 {"name", "周明（已离职）"},
                                 {"account", "zhouming"},
                                 {"role", "teacher"},
                                 {"status", "departed"}});
    // The ids from 7901 up stay clear of the numbered direct chats, which run from dm-7001 to
    // dm-7015.
    JsonArray& directMessages = arrayIn(document, "directMessages");
    directMessages.emplace_back(directMessage(
        QStringLiteral("dm-7901"), {"u-1090", "周明（已离职）", "teacher"}, me,
        QStringLiteral("交接文档已经发给教务，后续请联系吴老师。"), now.addDays(-12)));
    JsonObject voice = directMessage(QStringLiteral("dm-7902"), {"u-3001", "张建国", "parent"}, me,
                                     QStringLiteral("语音 8秒"), now.addSecs(-170 * 60));
    // Replaces the "message" kind that directMessage sets. The file is described by name and type
    // only; no stored copy is registered for it here.
    voice["kind"] = "voice";
    voice["fileOriginalName"] = "voice-8s.wav";
    voice["fileMimeType"] = "audio/wav";
    directMessages.emplace_back(std::move(voice));
}

}  // namespace

void addChatDemoData(JsonObject& document, const QDateTime& now)
{
    const QString me = textValue(field(asMap(field(document, "currentUser")), "id"));

    // Groups of every labelled type; the groups already in the document carry types without a
    // label of their own.
    struct GroupSpec
    {
        const char* id;
        const char* name;
        const char* type;
        // Empty for a group that belongs to no plan.
        const char* planId;
    };
    constexpr std::array<GroupSpec, 4> kGroups{{
        {"g-2001", "张子涵 · 高三正式专属群", "formal_service", "plan-3001"},
        {"g-2002", "陈可欣 · 体验课接待群", "trial_reception", ""},
        {"g-2003", "陈可欣 · 体验课服务群", "trial_service", ""},
        {"g-2004", "寒假物理体验大课", "trial_big_class", ""},
    }};
    JsonArray& groups = arrayIn(document, "serviceGroups");
    for (const GroupSpec& spec : kGroups) {
        // The current user comes first, then the six of kTeam, so "memberCount" is 7. The same
        // list goes under both member keys; scripted group replies pick their sender from
        // "memberUserIds".
        JsonArray members{fromQString(me)};
        for (const Person& person : kTeam)
            members.emplace_back(person.id);
        groups.emplace_back(JsonObject{{"id", spec.id},
                                       {"name", spec.name},
                                       {"type", spec.type},
                                       {"planId", spec.planId},
                                       {"memberUserIds", members},
                                       {"memberIds", members},
                                       {"memberCount", members.size()}});
    }

    JsonArray& groupMessages = arrayIn(document, "groupMessages");
    // About 300 messages over the last three weeks: fifteen a day between 08:00 and 21:00.
    constexpr int kLongGroupMessages = 300;
    constexpr int kPerDay = 15;
    // 300 messages at 15 a day fill 20 days, and counting starts 20 days back, so the last
    // generated day is yesterday and none of these messages lies after `now`.
    const QDate firstDay = now.date().addDays(-(kLongGroupMessages / kPerDay));
    for (int i = 0; i < kLongGroupMessages; ++i) {
        const Line& line = kLines[std::size_t(i) % kLines.size()];
        // Slots are 52 minutes apart plus a shift of 0 to 49 minutes. For i = 16 that is day 1,
        // slot 1: 52 + 112 % 50 = 64 minutes after 08:00, so 09:04. The shift falls by at most 43
        // from one message to the next, which leaves at least 9 minutes between them and keeps the
        // script in order. The last slot starts at 728 minutes, so even the largest shift ends at
        // 20:57.
        const QDateTime at(firstDay.addDays(i / kPerDay),
                           QTime(8, 0).addSecs((i % kPerDay) * 52 * 60 + (i * 7) % 50 * 60));
        // The number is padded to three digits, giving gm-2001-001 up to gm-2001-300.
        groupMessages.emplace_back(
            groupMessage(QStringLiteral("gm-2001-%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                         QStringLiteral("g-2001"), kTeam[std::size_t(line.speaker)],
                         QString::fromUtf8(line.text), at));
    }
    const Person advisor = kTeam[0];
    // This parent is not part of kTeam and is therefore spelled out; the id matches the one used
    // among the direct chats below.
    const Person parent{"u-3004", "陈静", "parent"};
    groupMessages.emplace_back(
        groupMessage(QStringLiteral("gm-2002-1"), QStringLiteral("g-2002"), advisor,
                     QStringLiteral("陈妈妈您好，我是班主任黄老师，体验课安排在本周六下午三点。"),
                     now.addSecs(-5 * 3600)));
    groupMessages.emplace_back(groupMessage(QStringLiteral("gm-2002-2"), QStringLiteral("g-2002"),
                                            parent, QStringLiteral("好的，需要提前准备什么吗？"),
                                            now.addSecs(-4 * 3600)));
    groupMessages.emplace_back(groupMessage(
        QStringLiteral("gm-2003-1"), QStringLiteral("g-2003"), kTeam[3],
        QStringLiteral("体验课的课后小结已发送，可欣的物理基础不错。"), now.addSecs(-26 * 3600)));
    groupMessages.emplace_back(groupMessage(
        QStringLiteral("gm-2004-1"), QStringLiteral("g-2004"), kTeam[1],
        QStringLiteral("寒假物理体验大课共 6 节，报名截止到本周日。"), now.addSecs(-50 * 3600)));
    // Needed because the loop above appends oldest first. Messages that were in the document
    // before are sorted along with the new ones.
    sortNewestFirst(groupMessages);

    // Parents are contacts too.
    JsonArray& contacts = arrayIn(document, "contactUsers");
    // Seeded with the contacts already present, so a parent who is listed there is not added a
    // second time.
    QSet<QString> contactIds;
    for (const JsonValue& contact : contacts)
        contactIds.insert(textValue(field(asMap(contact), "id")));
    // The conditional yields an array of its own, empty when "users" is not a list, and that
    // temporary lives as long as the loop does.
    for (const JsonValue& user :
         field(document, "users").is_array() ? field(document, "users").get_array() : JsonArray()) {
        const JsonObject person = asMap(user);
        const QString id = textValue(field(person, "id"));
        if (textValue(field(person, "role")) == QLatin1String("parent")
            && !contactIds.contains(id)) {
            // The account is the id without its first two characters, so "u-3001" becomes "3001".
            contacts.emplace_back(JsonObject{{"id", field(person, "id")},
                                             {"name", field(person, "name")},
                                             {"account", fromQString(id.mid(2))},
                                             {"role", "parent"}});
            // Also catches a parent who occurs twice among the users.
            contactIds.insert(id);
        }
    }

    // Direct chats with colleagues and parents, most of them waiting to be read.
    struct DirectSpec
    {
        Person from;
        int minutesAgo;
        const char* text;
    };
    // The rows need not be in order of time, since the list is sorted at the end; the last row, at
    // 200 minutes, belongs between the ones at 180 and 240.
    const std::array<DirectSpec, 14> kDirect{{
        {{"u-1005", "刘思远", "planner"}, 35, "林总，张子涵的寒假规划初稿发您邮箱了。"},
        {{"u-1005", "刘思远", "planner"}, 33, "有两处课时安排想听听您的意见。"},
        {{"u-1007", "孙浩然", "teacher"}, 90, "明晚的数学课我想调到七点半，可以吗？"},
        {{"u-1011", "黄若曦", "advisor"}, 120, "陈可欣家长想了解正式课的价格方案。"},
        {{"u-1011", "黄若曦", "advisor"}, 118, "我先把体验课反馈整理给您。"},
        {{"u-1011", "黄若曦", "advisor"}, 115, "反馈表已经上传到群文件。"},
        {{"u-3001", "张建国", "parent"}, 180, "林老师您好，子涵这次测评进步很大，谢谢团队！"},
        {{"u-3002", "李华", "parent"}, 240, "明轩下周要参加学校的竞赛，课程能顺延一周吗？"},
        {{"u-3002", "李华", "parent"}, 238, "麻烦您安排一下，谢谢。"},
        {{"u-1003", "陈立伟", "sales"}, 300, "本周新增 6 位体验课客户，名单已同步到 CRM。"},
        {{"u-1008", "李欣然", "teacher"}, 420, "物理组的期末复习资料已经准备好了。"},
        {{"u-3003", "王芳", "parent"}, 600, "雨桐的试听课感觉很好，我们考虑报名。"},
        {{"u-1009", "吴佳琪", "teacher"}, 1440, "下周教研我来分享实验题的讲法。"},
        {{"u-3004", "陈静", "parent"}, 200, "体验课的时间我们可以的，周六见。"},
    }};
    JsonArray& directMessages = arrayIn(document, "directMessages");
    int index = 0;
    for (const DirectSpec& spec : kDirect) {
        // The counter is raised before use, so the ids start at dm-7001. Minutes become seconds in
        // 64 bits: 35 gives 2100 seconds before `now`.
        directMessages.emplace_back(directMessage(
            QStringLiteral("dm-7%1").arg(++index, 3, 10, QLatin1Char('0')), spec.from, me,
            QString::fromUtf8(spec.text), now.addSecs(-60 * qint64(spec.minutesAgo))));
    }
    // One answer of the current user.
    JsonObject reply = directMessage(
        QStringLiteral("dm-7%1").arg(++index, 3, 10, QLatin1Char('0')), {"", "", ""},
        QStringLiteral("u-1009"), QStringLiteral("好的，期待你的分享。"), now.addSecs(-60 * 1400));
    const JsonObject self = asMap(field(document, "currentUser"));
    reply["fromUserId"] = fromQString(me);
    reply["fromName"] = field(self, "name");
    reply["role"] = field(self, "role");
    directMessages.emplace_back(std::move(reply));
    // Must come before the sort so its two messages are placed by date. Both lists it fetches
    // exist by now, so it inserts no new key into the document while the directMessages reference
    // is still in use.
    addDepartedContactAndVoice(document, me, now);
    sortNewestFirst(directMessages);
}

}  // namespace taliro::platformsim
