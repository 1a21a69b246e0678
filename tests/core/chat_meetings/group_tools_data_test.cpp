// The group tools pane's data: member requests, plan and feedbacks from the contexts or the
// document, the invite candidates, the lesson number rule, the feedback body and the encoded paths.

#include "core/chat/group_tools_data.h"
#include "core/json/lenient.h"
#include "json_fixture.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Reads one field of each entry as text, in list order, so a single QCOMPARE checks which entries
// came back, how many and in what order. A number reads the same way as a string: the id 7 comes
// out as "7".
QStringList ids(const std::vector<JsonObject>& list, const char* key = "id")
{
    QStringList out;
    for (const JsonObject& entry : list)
        out << textValue(field(entry, key));
    return out;
}

}  // namespace

class GroupToolsDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookupsPreferTheLoadedContexts();
    void inviteCandidates();
    void lessonNumbers_data();
    void lessonNumbers();
    void feedbackBodyInOrder();
    void pathsEncodeEachId_data();
    void pathsEncodeEachId();
};

void GroupToolsDataTest::lookupsPreferTheLoadedContexts()
{
    // The second entry of each kind is a decoy: r2 belongs to another group, f2 to another plan.
    // p0 stands before p1 and has no student name, so a lookup that just took the first plan would
    // fail the name check below.
    const SectionedDocument document = fixtureDocument(R"({
      "groupMemberRequests":[{"id":"r1","groupId":"g1"},{"id":"r2","groupId":"g2"}],
      "plans":[{"id":"p0"},{"id":"p1","studentName":"小林"}],
      "lessonFeedbacks":[{"id":"f1","planId":"p1"},{"id":"f2","planId":"p2"},{"id":"f3","planId":"p1"}]})");
    const JsonObject group = fixtureObject(R"({"id":"g1","planId":"p1"})");
    QCOMPARE(ids(chatGroupMemberRequests(group, document, nullptr)), QStringList{"r1"});
    // r9 is not in the document and has no groupId, so getting it back shows that the loaded list
    // is taken as it stands, without the filter by group that the document's requests go through.
    const JsonObject members = fixtureObject(R"({"memberRequests":[{"id":"r9"}]})");
    QCOMPARE(ids(chatGroupMemberRequests(group, document, &members)), QStringList{"r9"});

    const std::optional<JsonObject> plan = chatPlanForGroup(group, document, nullptr);
    QVERIFY(plan);
    QCOMPARE(textValue(field(*plan, "studentName")), QStringLiteral("小林"));
    QCOMPARE(ids(chatFeedbacksForPlan(&*plan, document, {})), (QStringList{"f1", "f3"}));
    QVERIFY(!chatPlanForGroup(fixtureObject(R"({"id":"g2","planId":""})"), document, nullptr));
    // A loaded student context decides, with no fallback to the document.
    const JsonObject noPlan = fixtureObject(R"({"plan":{}})");
    QVERIFY(!chatPlanForGroup(group, document, &noPlan));
    // This context's plan is p1, the plan asked about, so its own list [f8] replaces f1 and f3
    // from the document.
    const JsonObject student = fixtureObject(R"({"plan":{"id":"p1"},"feedbacks":[{"id":"f8"}]})");
    QCOMPARE(ids(chatFeedbacksForPlan(&*plan, document, {&student})), QStringList{"f8"});
    // A context for a different plan is passed over: p5 is not p1, so f9 stays out and the
    // document's f1 and f3 are used again.
    const JsonObject other = fixtureObject(R"({"plan":{"id":"p5"},"feedbacks":[{"id":"f9"}]})");
    QCOMPARE(ids(chatFeedbacksForPlan(&*plan, document, {&other})), (QStringList{"f1", "f3"}));
    // An id of a single space counts as no id, so the plan has no feedbacks.
    const JsonObject blank = fixtureObject(R"({"id":" "})");
    QVERIFY(chatFeedbacksForPlan(&blank, document, {}).empty());
}

void GroupToolsDataTest::inviteCandidates()
{
    // One person for each rule. u1 is already a member, u2 has a pending request, u3 is a platform
    // administrator and the fourth has no id, so these four drop out. u8 stays, because a rejected
    // request does not stop a new invitation.
    const ChatPeople people(listOfMaps(tryParseJson(R"([
      {"id":"u1","name":"成员甲","role":"teacher"},
      {"id":"u2","name":"被邀请","role":"teacher"},
      {"id":"u3","name":"平台","role":"platform_admin"},
      {"name":"无编号","role":"teacher"},
      {"id":"u5","name":"赵","role":"student"},
      {"id":"u6","name":"钱","role":"teacher"},
      {"id":7,"name":"孙","role":"teacher"},
      {"id":"u8","name":"驳回过","role":"parent"},
      {"id":"u6","name":"钱（联系人）","role":"teacher"}])")
                                           .value()));
    const std::vector<JsonObject> requests = listOfMaps(tryParseJson(R"([
      {"id":"r1","status":"pending","invitedUserId":"u2"},
      {"id":"r2","status":"rejected","invitedUserId":"u8"}])")
                                                            .value());
    const JsonObject group = fixtureObject(R"({"id":"g1","memberUserIds":["u1"]})");
    // The taliro:: prefix is needed: inside this member function the plain name finds the test
    // method inviteCandidates first, which takes no arguments.
    const std::vector<JsonObject> candidates = taliro::inviteCandidates(group, people, requests);
    // Role names first ("伴学老师" < "学生" < "家长" by code units), then display names ("孙" <
    // "钱"); u6, a user and a contact, once.
    QCOMPARE(ids(candidates), (QStringList{"7", "u6", "u5", "u8"}));
    // An id kept as stored: the number stays a number for the request body.
    for (const JsonObject& person : candidates) {
        if (textValue(field(person, "id")) == QLatin1String("7"))
            QVERIFY(field(person, "id").is_int64());
    }
    // "memberUserIds" that is not a list excludes nobody by membership.
    const std::vector<JsonObject> loose
        = taliro::inviteCandidates(fixtureObject(R"({"memberUserIds":"u1"})"), people, requests);
    // u1 was left out above as a member and is offered here, with the same people and requests.
    QVERIFY(ids(loose).contains("u1"));
}

void GroupToolsDataTest::lessonNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("number");
    // Spaces around the digits are dropped. Text that is not a whole number within 64 bits gives
    // lesson 1.
    QTest::newRow("trimmed") << " 12 " << qint64(12);
    QTest::newRow("not a number") << "abc" << qint64(1);
    // Reading the text as a floating-point number first would accept this row as 1000 and the next
    // as 2; both must give 1.
    QTest::newRow("exponent") << "1e3" << qint64(1);
    QTest::newRow("real") << "2.0" << qint64(1);
    // One more than the largest qint64. It must neither wrap to a negative number nor stop at the
    // maximum, which the next row shows to be valid itself.
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << qint64(1);
    QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    QTest::newRow("empty") << "" << qint64(1);
}

void GroupToolsDataTest::lessonNumbers()
{
    QFETCH(QString, text);
    QFETCH(qint64, number);
    QCOMPARE(lessonNumberFromText(text), number);
}

void GroupToolsDataTest::feedbackBodyInOrder()
{
    // The fields are filled by position, in the order of the keys below from lessonNo to
    // encouragement, so a new or moved member shifts these values. The padded ones show the
    // trimming: " 4 " becomes the number 4, " 重点 " becomes "重点".
    LessonFeedbackFields fields{" 4 ",    "规划", " 重点 ", "良好", "按计划",
                                " 专注 ", "收获", "训练",   "加油"};
    // The comparison is on the serialized text, so the order of the keys counts as well as their
    // values.
    QCOMPARE(
        QString::fromStdString(toJsonText(lessonFeedbackCreateBody("p1", fields))),
        QStringLiteral(
            R"({"planId":"p1","lessonNo":4,"lessonType":"规划","focusPoint":"重点","scoreValue":"良好",)"
            R"("progress":"按计划","performance":"专注","gains":"收获","training":"训练","encouragement":"加油"})"));
}

void GroupToolsDataTest::pathsEncodeEachId_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "g1"
                           << "r1"
                           << "/api/service-groups/g1/member-requests/r1";
    // Each id must remain one path segment: "/" becomes %2F, "?" becomes %3F and "=" becomes %3D.
    // Left raw, the slash would add a segment and the question mark would start the query.
    QTest::newRow("slashes and queries stay inside")
        << "g/1"
        << "r?x=1"
        << "/api/service-groups/g%2F1/member-requests/r%3Fx%3D1";
    // Percent-encoding leaves dots alone, and resolving a URL folds dot segments away:
    // /api/service-groups/../member-requests/r1 would turn into /api/member-requests/r1. Such an
    // id therefore gets no path at all.
    QTest::newRow("dot dot") << ".."
                             << "r1"
                             << "";
    QTest::newRow("empty request") << "g1"
                                   << ""
                                   << "";
    QTest::newRow("dot request") << "g1"
                                 << "."
                                 << "";
}

void GroupToolsDataTest::pathsEncodeEachId()
{
    QFETCH(QString, group);
    QFETCH(QString, request);
    QFETCH(QString, path);
    // value_or turns a missing path into an empty string, which is what the refused rows expect.
    QCOMPARE(memberRequestPath(group, request).value_or(QString()), path);
    // The request column doubles as a feedback id here. In the "dot dot" row only the group is
    // refused, so its request r1 still gets a feedback path.
    QCOMPARE(lessonFeedbackPath(request).has_value(), !request.isEmpty() && request != ".");
    QCOMPARE(lessonFeedbackPath("f/1").value_or(QString()),
             QStringLiteral("/api/lesson-feedbacks/f%2F1"));
}

// main creates the QCoreApplication before it calls this, adds up the results of the runners and
// exits with 1 unless the sum is 0.
int runGroupToolsDataTest(int argc, char** argv)
{
    GroupToolsDataTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "group_tools_data_test.moc"
