/*
 * Checks how a planning snapshot and its records read loosely shaped JSON: which default stands
 * in, which key wins and what becomes of values of the wrong type. Most tests are table-driven: a
 * slot ending in _data fills rows, and Qt Test runs the slot with the matching name once per row.
 * One helper turns JSON text into a snapshot, while the lesson and order tests call fromJson on
 * their records directly. The final test pins that plans and teachers point into the shared
 * document instead of holding copies.
 */
#include "core/subject_planning/subject_planning_snapshot.h"
#include "json_fixture.h"

#include <QTest>

using namespace taliro;
using taliro::testing::fixtureObject;

// Qt Test finds the slots through the meta-object, so a table slot must carry the exact name of
// its test plus _data; otherwise QFETCH has no row to read from.
class SubjectPlanningModelTest : public QObject
{
    Q_OBJECT

private slots:
    void planFields_data();
    void planFields();
    void lessonKeyAlternatives_data();
    void lessonKeyAlternatives();
    void orderNumbers_data();
    void orderNumbers();
    void closedLessonsAndPendingCounts();
    void teacherRule_data();
    void teacherRule();
    void enabledModules_data();
    void enabledModules();
    void oddDocuments();
    void snapshotPointsIntoTheDocument();
};

namespace {

// The document is created here and handed over in a shared_ptr, so nothing at the call site keeps
// it alive. Tests that look into plans or teachers over several statements therefore keep the
// snapshot in a local variable.
SubjectPlanningSnapshot snapshotOf(const char* json)
{
    return SubjectPlanningSnapshot::fromBootstrap(
        std::make_shared<const SectionedDocument>(fixtureObject(json)));
}

}  // namespace

void SubjectPlanningModelTest::planFields_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("studentName");
    QTest::addColumn<bool>("formal");

    QTest::newRow("defaults") << QByteArray(R"({})") << "待设置"
                              << "进行中"
                              << "未命名学生" << false;
    // A blank grade is still present, so the search stops at the plan; trimming leaves nothing and
    // the default appears, not 高二. The next two rows show that a missing or null grade does pass
    // on to the profile.
    QTest::newRow("blank grade wins over the profile")
        << QByteArray(R"({"grade":"  ","studentProfile":{"grade":"高二"}})") << "待设置"
        << "进行中"
        << "未命名学生" << false;
    // The value taken from the profile is trimmed like one from the plan, and an empty status gets
    // the same default as a missing one.
    QTest::newRow("missing grade reads the profile")
        << QByteArray(R"({"studentProfile":{"grade":" 高二 "},"status":"","studentName":" 张三 "})")
        << "高二"
        << "进行中"
        << "张三" << false;
    QTest::newRow("null grade reads the profile") << QByteArray(
        R"({"grade":null,"studentProfile":{"grade":"初三"},"profileStatus":"formal"})")
                                                  << "初三"
                                                  << "进行中"
                                                  << "未命名学生" << true;
    // A real number keeps its decimal in text form, so 12.0 reads as "12.0" and not "12". The
    // formal check is case-sensitive: "Formal" does not count.
    QTest::newRow("numbers in their text form")
        << QByteArray(R"({"grade":12.0,"status":7,"profileStatus":"Formal"})") << "12.0"
        << "7"
        << "未命名学生" << false;
}

void SubjectPlanningModelTest::planFields()
{
    QFETCH(QByteArray, plan);
    const auto snapshot = snapshotOf(("{\"plans\":[" + plan + "]}").constData());
    // QCOMPARE leaves the function on a mismatch, so front() below is not reached with an empty
    // list.
    QCOMPARE(snapshot.plans().size(), size_t(1));
    const SubjectPlanningPlan& read = snapshot.plans().front();
    QTEST(read.grade, "grade");
    QTEST(read.status, "status");
    QTEST(read.studentName, "studentName");
    QTEST(read.isFormal(), "formal");
    // No row has to supply profileStatus: the record must fill in some text even when the plan has
    // none.
    QCOMPARE(read.profileStatus.isEmpty(), false);
}

void SubjectPlanningModelTest::lessonKeyAlternatives_data()
{
    QTest::addColumn<QByteArray>("lesson");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("courseType");
    QTest::addColumn<QString>("startsAt");
    QTest::addColumn<QString>("status");

    QTest::newRow("defaults") << QByteArray("{}") << ""
                              << "课程"
                              << "待排课"
                              << "待上课";
    QTest::newRow("lessonId without id") << QByteArray(R"({"lessonId":"L-2"})") << "L-2"
                                         << "课程"
                                         << "待排课"
                                         << "待上课";
    // Null counts as missing, so the search moves past id to scheduleId, whose text is trimmed to
    // "S-3".
    QTest::newRow("null id, missing lessonId, scheduleId")
        << QByteArray(R"({"id":null,"scheduleId":" S-3 "})") << "S-3"
        << "课程"
        << "待排课"
        << "待上课";
    // As with the grade, a blank value is present and ends the search: the default shows although
    // fixedClassTime holds a real time.
    QTest::newRow("blank startsAt does not fall through")
        << QByteArray(R"({"id":"L1","startsAt":"  ","fixedClassTime":"2025-03-07T09:05"})") << "L1"
        << "课程"
        << "待排课"
        << "待上课";
    // Here type stands in for courseType, time for startsAt and attendanceStatus for status. The
    // numeric id 7 is read as text.
    QTest::newRow("later keys when earlier are missing")
        << QByteArray(R"({"id":7,"type":"正课","time":"周六 9:00","attendanceStatus":"已上课"})")
        << "7"
        << "正课"
        << "周六 9:00"
        << "已上课";
    // With both course keys present, courseType beats lessonType; the null status is passed over
    // in favour of roomStatus.
    QTest::newRow("first present key wins") << QByteArray(
        R"({"courseType":"体验课","lessonType":"正课","roomStatus":"进行中","status":null})")
                                            << ""
                                            << "体验课"
                                            << "待排课"
                                            << "进行中";
}

void SubjectPlanningModelTest::lessonKeyAlternatives()
{
    QFETCH(QByteArray, lesson);
    const SubjectLesson read = SubjectLesson::fromJson(fixtureObject(lesson.constData()));
    QTEST(read.id, "id");
    QTEST(read.courseType, "courseType");
    QTEST(read.startsAt, "startsAt");
    QTEST(read.status, "status");
    // No row names a subject or a teacher, so these two defaults hold for the whole table.
    QCOMPARE(read.subjectName, QStringLiteral("未指定学科"));
    QCOMPARE(read.teacherName, QStringLiteral("待分配老师"));
}

void SubjectPlanningModelTest::orderNumbers_data()
{
    // Each value is used for both lessonCount and amount, which shows where the two readings part:
    // the count accepts whole numbers alone, while the amount also takes decimals.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("lessonCount");
    QTest::addColumn<QString>("amountText");

    QTest::newRow("integer") << QByteArray("15") << qint64(15) << "15";
    QTest::newRow("text integer") << QByteArray(R"("880")") << qint64(880) << "880";
    QTest::newRow("text with blanks") << QByteArray(R"(" 12 ")") << qint64(12) << "12";
    // Equal to a whole number is not enough for the count: a real 15.0 gives 0, and so does the
    // text "15.0". The amount keeps its decimal.
    QTest::newRow("real 15.0") << QByteArray("15.0") << qint64(0) << "15.0";
    QTest::newRow("text 15.0") << QByteArray(R"("15.0")") << qint64(0) << "15.0";
    QTest::newRow("decimal") << QByteArray("99.5") << qint64(0) << "99.5";
    // A boolean is not a number here; true gives 0, not 1.
    QTest::newRow("true") << QByteArray("true") << qint64(0) << "0";
    // A value past the range of a double, an infinity and hexadecimal text are all refused,
    // leaving 0 in both fields.
    QTest::newRow("1e400") << QByteArray(R"("1e400")") << qint64(0) << "0";
    QTest::newRow("inf") << QByteArray(R"("inf")") << qint64(0) << "0";
    QTest::newRow("hex") << QByteArray(R"("0x10")") << qint64(0) << "0";
    // 12345678901234567890 exceeds the qint64 maximum of 9223372036854775807, so the count is 0.
    // The amount survives as a double and prints 17 significant digits padded with zeros.
    QTest::newRow("20 digits") << QByteArray(R"("12345678901234567890")") << qint64(0)
                               << "12345678901234567000.0";
    QTest::newRow("no number") << QByteArray(R"("八百")") << qint64(0) << "0";
    QTest::newRow("null") << QByteArray("null") << qint64(0) << "0";
}

void SubjectPlanningModelTest::orderNumbers()
{
    QFETCH(QByteArray, value);
    const JsonObject map
        = fixtureObject(("{\"lessonCount\":" + value + ",\"amount\":" + value + "}").constData());
    const SubjectPaymentOrder order = SubjectPaymentOrder::fromJson(map);
    QTEST(order.lessonCount, "lessonCount");
    QTEST(order.amountText(), "amountText");
    QCOMPARE(order.status, QStringLiteral("finance_pending"));
}

void SubjectPlanningModelTest::closedLessonsAndPendingCounts()
{
    // Open lessons: p1 leaves two, 待上课 and the empty one, since the closed wording may sit inside
    // longer text; p2 leaves none, one of its statuses coming from roomStatus; p3 leaves only the
    // number 3. That makes 3.
    const auto snapshot = snapshotOf(R"({"plans":[
        {"id":"p1","upcomingLessons":[{"status":"已上课"},{"status":"本节已消课（家长确认）"},{"status":"待上课"},{}],
         "payment":{"orders":[{"status":"scheduled"},{"status":"completed"},{"status":"finance_confirmed"},{}]}},
        {"id":"p2","upcomingLessons":[{"roomStatus":"已结束"},{"status":"已完成"}],
         "payment":{"orders":[{"status":"dispatcher_pending"}]}},
        {"id":"p3","upcomingLessons":[{"status":{"note":"已上课"}},{"status":["已消课"]},{"status":3}]}]})");
    // A status that is no text is read in its text form, by the count as by the lesson's record.
    QCOMPARE(snapshot.pendingLessons(), 3);
    for (const SubjectPlanningPlan& plan : snapshot.plans()) {
        const std::vector<SubjectLesson> lessons = plan.upcomingLessons();
        // The count works on the raw maps and the record on parsed fields, so both must agree for
        // each lesson. The comparison relies on lessonMaps and upcomingLessons() having the same
        // order and length.
        for (std::size_t i = 0; i < lessons.size(); ++i)
            QCOMPARE(SubjectLesson::isClosed(*plan.lessonMaps[i]), lessons[i].isClosed());
    }
    // Of the five orders only the one with status scheduled is not pending. Completed,
    // finance_confirmed, dispatcher_pending and the order without a status make 4.
    QCOMPARE(snapshot.pendingPayments(), 4);
    QVERIFY(snapshot.plans()[0].paymentOrders()[0].isScheduled());
    QVERIFY(!snapshot.plans()[0].paymentOrders()[1].isScheduled());

    const auto empty = snapshotOf("{}");
    QVERIFY(empty.plans().empty());
    QCOMPARE(empty.pendingLessons(), 0);
    QCOMPARE(empty.pendingPayments(), 0);
}

void SubjectPlanningModelTest::teacherRule_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("teacher");

    // Any single sign makes a user a teacher: the canTeach flag, an id mentioned in a plan,
    // lesson, availability entry or subject, a teaching permission, or a teaching module.
    QTest::newRow("canTeach true") << QByteArray(R"({"id":"x","canTeach":true})") << true;
    // Only the JSON boolean counts; the text "true" does not.
    QTest::newRow("canTeach as text") << QByteArray(R"({"id":"x","canTeach":"true"})") << false;
    QTest::newRow("id only in a plan's teacherId") << QByteArray(R"({"id":"t-plan"})") << true;
    QTest::newRow("id in a lesson") << QByteArray(R"({"id":"t-lesson"})") << true;
    QTest::newRow("id in availability userId") << QByteArray(R"({"id":"t-avail"})") << true;
    // That availability entry holds both keys, so t-other alone is collected from it and
    // t-shadowed stays unknown.
    QTest::newRow("availability teacherId beats userId")
        << QByteArray(R"({"id":"t-shadowed"})") << false;
    QTest::newRow("id in subject teacherIds") << QByteArray(R"({"id":"t-subject"})") << true;
    // A null list entry is read in its text form, so it matches a user whose id is the text
    // "null".
    QTest::newRow("null in teacherIds is the id null") << QByteArray(R"({"id":"null"})") << true;
    QTest::newRow("permission") << QByteArray(R"({"id":"x","permissions":["lesson.teach"]})")
                                << true;
    // An empty list is present and blocks the second key; the null in the next row does not.
    QTest::newRow("empty permissions hide permissionCodes")
        << QByteArray(R"({"id":"x","permissions":[],"permissionCodes":["lesson.teach"]})") << false;
    QTest::newRow("permissionCodes when permissions is null")
        << QByteArray(R"({"id":"x","permissions":null,"permissionCodes":["feedback.create"]})")
        << true;
    QTest::newRow("module") << QByteArray(R"({"id":"x","moduleIds":["crm","classroom"]})") << true;
    // The role field plays no part in the rule, and crm is not a module that marks a teacher.
    QTest::newRow("nothing") << QByteArray(R"({"id":"x","moduleIds":["crm"],"role":"teacher"})")
                             << false;
}

void SubjectPlanningModelTest::teacherRule()
{
    QFETCH(QByteArray, user);
    // The references stay the same for each row and just one user is added, so a list of size 1
    // means that user passed the rule.
    const QByteArray document = R"({
        "teacherAvailability":[{"userId":"t-avail"},{"teacherId":"t-other","userId":"t-shadowed"}],
        "subjects":[{"id":"s1","teacherIds":["t-subject",null," "]}],
        "plans":[{"id":"p1","teacherId":"t-plan","upcomingLessons":[{"teacherId":"t-lesson"}]}],
        "users":[)"
        + user + "]}";
    const auto snapshot = snapshotOf(document.constData());
    QTEST(snapshot.teachers().size() == 1, "teacher");
}

void SubjectPlanningModelTest::enabledModules_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("modules");

    // Entries are trimmed, then blanks and repeats are dropped: four entries leave "schedule" and
    // the text form of null. The tenant settings are not merged in.
    QTest::newRow("available modules")
        << QByteArray(R"({"availableModules":["schedule"," schedule ","",null],
        "tenantSettings":{"enabledModules":["payment-check"]}})")
        << QStringList{"schedule", "null"};
    QTest::newRow("missing: tenant settings")
        << QByteArray(R"({"tenantSettings":{"enabledModules":["payment-check"]}})")
        << QStringList{"payment-check"};
    QTest::newRow("null: tenant settings") << QByteArray(R"({"availableModules":null,
        "tenantSettings":{"enabledModules":["payment-check"]}})")
                                           << QStringList{"payment-check"};
    // A value of the wrong type is still present, so it hides the tenant settings and yields an
    // empty list.
    QTest::newRow("text: nothing, no fallback")
        << QByteArray(R"({"availableModules":"payment-check",
        "tenantSettings":{"enabledModules":["payment-check"]}})")
        << QStringList{};
}

void SubjectPlanningModelTest::enabledModules()
{
    QFETCH(QByteArray, document);
    QTEST(snapshotOf(document.constData()).enabledModules(), "modules");
}

void SubjectPlanningModelTest::oddDocuments()
{
    QVERIFY(snapshotOf(R"({"plans":{"id":"p1"}})").plans().empty());
    // Of the five plan entries the two objects remain, the empty one included. Fields of the wrong
    // type in the first read as empty instead of spoiling the plan.
    const auto snapshot
        = snapshotOf(R"({"plans":[1,"p",null,{"id":42,"payment":[],"upcomingLessons":{},
        "serviceMetrics":[1],"path":[{},3]},{}],"users":"all","subjects":[[],{}]})");
    QCOMPARE(snapshot.plans().size(), size_t(2));
    const SubjectPlanningPlan& plan = snapshot.plans().front();
    QCOMPARE(plan.id, QStringLiteral("42"));
    QVERIFY(plan.paymentOrders().empty());
    QVERIFY(plan.upcomingLessons().empty());
    // The pointer is tested before it is followed. A list where an object belongs gives an empty
    // map, not null.
    QVERIFY(plan.serviceMetrics && plan.serviceMetrics->empty());
    QCOMPARE(plan.path.size(), size_t(1));  // the empty stage stays, the number does not
    QCOMPARE(snapshot.subjects().size(), size_t(1));
    QVERIFY(snapshot.teachers().empty());
    QVERIFY(SubjectPlanningSnapshot::fromBootstrap(nullptr).plans().empty());
}

void SubjectPlanningModelTest::snapshotPointsIntoTheDocument()
{
    // The test keeps its own shared_ptr so that it can take the addresses of the same nodes the
    // snapshot should point to.
    const auto document = std::make_shared<const SectionedDocument>(fixtureObject(
        R"({"plans":[{"id":"p1","scheduleInfo":{"room":"A"}}],"users":[{"id":"u","canTeach":true}]})"));
    const auto snapshot = SubjectPlanningSnapshot::fromBootstrap(document);
    QCOMPARE(snapshot.document(), WorkspaceDocument(document));
    // Addresses are compared, not contents: an equal copy would fail. Such pointers are valid only
    // while the document lives.
    QCOMPARE(snapshot.plans().front().raw, &field(*document, "plans").as_array().at(0).as_object());
    QCOMPARE(snapshot.teachers().front(), &field(*document, "users").as_array().at(0).as_object());
}

// Runs on QCoreApplication, without a display. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SubjectPlanningModelTest)
#include "subject_planning_model_test.moc"
