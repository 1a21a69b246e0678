/*
 * Checks what the classroom controller decides, displays and sends, with no network involved. A
 * JSON fixture goes in through bind() together with callbacks that append to a shared Recorder,
 * and the tests compare that log and the collected notices with the expected texts. init() builds
 * a new controller and empties both records, so bind() has to follow it. Asynchronous writes go
 * through waitForTask before their results are compared. The permission, file type, dialog check
 * and request body functions are called directly, without a controller.
 */
#include "core/api/api_exceptions.h"
#include "core/subject_planning/classroom_controller.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::subject_planning;
using taliro::testing::fixtureDocument;
using taliro::testing::fixtureObject;
using taliro::testing::waitForTask;

namespace {

// One log for writes and refreshes together, so a comparison proves their order and not just that
// both happened. The callbacks keep its address, which stays valid because init() resets the
// object by assignment.
struct Recorder
{
    QStringList calls;  // "POST /path {body}", "PUT ...", "refresh"
    // Makes a write throw after it has been logged, so a refused request still counts as one call.
    bool fail = false;
    // Overwritten by each refresh, so after several writes it tells about the last one.
    bool busyDuringRefresh = false;
    // Not owned; init() must point it at the new controller each time it replaces the old one.
    ClassroomController* controller = nullptr;
};

// The parameters are taken by value because a coroutine keeps copies of them in its frame, while
// references could dangle once the calling lambda returns.
QCoro::Task<JsonObject> recordWrite(Recorder* recorder, QString method, QString path,
                                    JsonObject body)
{
    // Logged before the failure check; failuresAndUnusableIds counts on seeing the refused call.
    recorder->calls.append(method + u' ' + path + u' ' + QString::fromStdString(toJsonText(body)));
    // The co_return below makes this function a coroutine, so the exception is stored in the task
    // and reaches whoever awaits it, not the lambda that created it.
    if (recorder->fail)
        throw ApiRequestException(QStringLiteral("作业已关闭"));
    co_return JsonObject();
}

QCoro::Task<void> recordRefresh(Recorder* recorder)
{
    recorder->calls.append(QStringLiteral("refresh"));
    // Sampled while the refresh is running, since checking after the write has finished could not
    // show whether the controller stayed busy this long.
    recorder->busyDuringRefresh = recorder->controller && recorder->controller->isBusy();
    co_return;
}

// Each call parses the text into a new shared, immutable document, so binding a second one
// imitates the arrival of refreshed data.
WorkspaceDocument documentOf(const QByteArray& json)
{
    return std::make_shared<const SectionedDocument>(fixtureObject(json.constData()));
}

// Many entries are odd on purpose: ids with a slash or made of dots, a text among the assignments,
// an attachment without a name, two feedback records for L1, a "sent" that is a text, and no
// feedback at all for L4. The tests name these ids and counts, so a change here moves their
// expected values.
const char* const kDocument = R"({"user":{"role":"teacher"},"availableModules":["homework"],
  "plans":[
    {"id":"plan-1","studentName":"张子涵","grade":"高三","status":"进行中",
     "assignments":[
       {"id":"as-1","title":"导数","status":"已提交","due":"2026-12-20 20:00","description":"做完 10 道",
        "attachments":[{"fileName":"讲义.pdf"},{"name":null,"originalName":"b.png"},{}],
        "submissionFiles":[{"name":"x.jpg"}],"teacherFeedback":"  很好 "},
       {"id":"as/2"}, "not a map"],
     "upcomingLessons":[{"id":"L1","subjectName":"数学","courseType":"正课","startsAt":"周六 09:00","teacherName":"孙浩然"},
                        {"id":"L2"},{"id":"L3"},{"id":"L4"}]},
    {"id":"plan/2","studentName":"李明轩"},
    {"id":"..","studentName":"王雨桐"}],
  "lessonFeedbacks":[
    {"id":"f1","planId":"plan-1","lessonId":"L1","sent":true,"aiDraft":"草稿一"},
    {"id":"f1b","planId":"plan-1","lessonId":"L1","sent":false,"aiDraft":"second"},
    {"id":"f2","planId":"plan-1","lessonId":"L2","sent":"true","aiDraft":null,"performance":"认真"},
    {"id":"f3","planId":"plan-1","lessonId":"L3","aiDraft":""}]})";

}  // namespace

// Qt Test runs init() before every test function and again before every data row, so no row sees
// the controller or the log of the row before.
class ClassroomControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void capability_data();
    void capability();
    void mimeTypes_data();
    void mimeTypes();
    void cards();
    void selectionAndTab();
    void dialogChecks();
    void bodiesInWireOrder();
    void writesRefreshThenNotify();
    void failuresAndUnusableIds_data();
    void failuresAndUnusableIds();
    void filesWithinLimits();

private:
    // Kept out of the slots section, otherwise Qt Test would try to treat it as a test function.
    void bind(WorkspaceDocument document);

    std::unique_ptr<ClassroomController> m_controller;
    Recorder m_recorder;
    QStringList m_notices;
};

void ClassroomControllerTest::init()
{
    m_recorder = Recorder();
    m_notices.clear();
    m_controller = std::make_unique<ClassroomController>();
    // Has to come after the Recorder reset above, which sets this pointer to null.
    m_recorder.controller = m_controller.get();
    // The connection disappears with its sender, so replacing the controller does not leave an old
    // one adding notices twice.
    connect(m_controller.get(), &ClassroomController::notice, this,
            [this](const QString& text) { m_notices << text; });
}

void ClassroomControllerTest::bind(WorkspaceDocument document)
{
    Recorder* recorder = &m_recorder;
    // The inputs are positional: document, POST, PUT, refresh. Calling bind() again without init()
    // swaps the inputs of the same controller, which is how selectionAndTab imitates a refresh.
    m_controller->setInputs({std::move(document),
                             [recorder](QString path, JsonObject body) {
                                 return recordWrite(recorder, "POST", path, body);
                             },
                             [recorder](QString path, JsonObject body) {
                                 return recordWrite(recorder, "PUT", path, body);
                             },
                             [recorder] { return recordRefresh(recorder); }});
}

void ClassroomControllerTest::capability_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");  // publish, review, feedback, student as 0/1

    // The student role outweighs explicit permission codes: both homework codes are present and
    // still only the last digit is 1.
    QTest::newRow("student with permissions")
        << R"({"user":{"role":"student","permissions":["homework.create","homework.review"]},
        "availableModules":["homework"]})"
        << "0001";
    QTest::newRow("parent") << R"({"user":{"role":"parent"},"availableModules":["homework"]})"
                            << "0000";
    // The feedback module alone gives a parent the third right, whereas the homework module in the
    // row above gives a parent nothing.
    QTest::newRow("feedback enabled for a parent")
        << R"({"user":{"role":"parent"},"availableModules":["feedback"]})"
        << "0010";
    // A teacher may review and write feedback by role; publishing also needs the homework module,
    // as the next row shows.
    QTest::newRow("teacher, nothing enabled")
        << R"({"user":{"role":"teacher"},"availableModules":[]})"
        << "0110";
    QTest::newRow("teacher with homework")
        << R"({"user":{"role":"teacher"},"availableModules":["homework"]})"
        << "1110";
    // Enabled modules count for nothing while the role is empty.
    QTest::newRow("empty role, modules alone")
        << R"({"user":{"role":""},"availableModules":["homework","feedback"]})"
        << "0000";
    // Permission codes do work without a role, and "permissionCodes" is read as well as
    // "permissions".
    QTest::newRow("empty role, permission codes")
        << R"({"user":{"permissionCodes":["assignment.create","lesson_feedback.create"]}})"
        << "1010";
    // A text in place of the list is ignored, even though it spells a valid code.
    QTest::newRow("permissions as a text")
        << R"({"user":{"role":"sales","permissions":"homework.create"}})"
        << "0000";
    // Null counts as absent, so the tenant's list is used and gives this role publishing and
    // reviewing.
    QTest::newRow("enabled modules from the tenant")
        << R"({"user":{"role":"sales"},"availableModules":null,
        "tenantSettings":{"enabledModules":["homework"]}})"
        << "1100";
    // An empty list is still a list: it means no modules and does not fall back to the tenant.
    QTest::newRow("available modules win over the tenant")
        << R"({"user":{"role":"sales"},"availableModules":[],
        "tenantSettings":{"enabledModules":["homework"]}})"
        << "0000";
    QTest::newRow("no user") << R"({"availableModules":["homework"]})"
                             << "0000";
}

void ClassroomControllerTest::capability()
{
    QFETCH(QString, document);
    QFETCH(QString, expected);
    const ClassroomDecisions d
        = ClassroomDecisions::of(fixtureDocument(document.toUtf8().constData()));
    // The four flags are joined into one text, so a failing row shows the whole combination at
    // once, for example 0110 against 1110.
    const QString actual = QString::number(d.mayPublish) + QString::number(d.mayReview)
        + QString::number(d.mayWriteFeedback) + QString::number(d.isStudent);
    QCOMPARE(actual, expected);
}

void ClassroomControllerTest::mimeTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("upper case") << "Report.PDF"
                                << "application/pdf";
    // Types outside the table get the generic binary type, even common ones such as txt.
    QTest::newRow("txt") << "notes.txt"
                         << "application/octet-stream";
    // Only the part after the last dot is looked up, here "gz".
    QTest::newRow("last dot") << "a.tar.gz"
                              << "application/octet-stream";
    // Without a dot the whole name is taken as the extension, so "png" is found and "README" in
    // the next row is not.
    QTest::newRow("no dot") << "png"
                            << "image/png";
    QTest::newRow("no dot, unknown") << "README"
                                     << "application/octet-stream";
    QTest::newRow("jpeg") << "photo.JPEG"
                          << "image/jpeg";
    QTest::newRow("docx")
        << "a.docx"
        << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
}

void ClassroomControllerTest::mimeTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(mimeFor(name), type);
}

void ClassroomControllerTest::cards()
{
    bind(documentOf(kDocument));
    const auto& assignments = m_controller->assignmentCards();
    // The third entry of the list is a text and is dropped rather than shown as an empty card.
    QCOMPARE(assignments.size(), size_t(2));
    QCOMPARE(assignments[0].title, QStringLiteral("导数"));
    // The count includes the attachment that has no name at all, which is why it says 3.
    QCOMPARE(assignments[0].lines,
             (QStringList{"截止：2026-12-20 20:00", "做完 10 道", "作业附件 3 个",
                          "学生已提交 1 个文件"}));
    // The chip names fall back from one key to the next: "b.png" comes from originalName because
    // name is null, and the empty object gets the general word.
    QCOMPARE(assignments[0].attachmentChips, (QStringList{"讲义.pdf", "b.png", "附件"}));
    QCOMPARE(assignments[0].footer, QStringLiteral("老师批改：很好"));
    QCOMPARE(assignments[0].buttons.size(), size_t(1));
    QCOMPARE(assignments[0].buttons[0].text, QStringLiteral("批改作业"));
    QCOMPARE(assignments[0].buttons[0].action, CardAction::review);
    QCOMPARE(assignments[1].title, QStringLiteral("未命名作业"));
    QCOMPARE(assignments[1].chip, QStringLiteral("待提交"));
    // A card with nothing but an id still shows the deadline line with its placeholder; the lines
    // for description and files are left out.
    QCOMPARE(assignments[1].lines, QStringList{"截止：待设置"});
    QVERIFY(assignments[1].buttons.empty());  // the review needs "已提交"

    const auto& lessons = m_controller->lessonCards();
    QCOMPARE(lessons.size(), size_t(4));
    // The first matching record counts; sent only for the boolean true.
    QCOMPARE(lessons[0].title, QStringLiteral("数学 · 正课"));
    QCOMPARE(lessons[0].chip, QStringLiteral("已发送"));
    QCOMPARE(lessons[0].lines, (QStringList{"周六 09:00 · 孙浩然", "草稿一"}));
    QCOMPARE(lessons[0].buttons,
             (std::vector<CardButton>{{CardAction::editFeedback, "查看/修改课后反馈"}}));
    QCOMPARE(lessons[1].title, QStringLiteral("未指定学科 · 课程"));
    QCOMPARE(lessons[1].chip, QStringLiteral("待填写/待发送"));
    // A null draft counts as missing, so the performance text takes its place.
    QCOMPARE(lessons[1].lines.last(), QStringLiteral("认真"));
    // The text "true" in "sent" leaves the feedback unsent, so the button for sending is offered.
    QCOMPARE(lessons[1].buttons.size(), size_t(2));
    QCOMPARE(lessons[1].buttons[1].action, CardAction::sendFeedback);
    QCOMPARE(lessons[2].lines.last(),
             QStringLiteral("反馈草稿已保存"));  // an empty draft, not the performance
    // L4 has no feedback record: there is no draft line, and the button says to fill in rather
    // than to view or change.
    QCOMPARE(lessons[3].lines.size(), 1);
    QCOMPARE(lessons[3].buttons,
             (std::vector<CardButton>{{CardAction::editFeedback, "填写课后反馈"}}));

    // A student submits, and "补充提交" once files are in.
    QByteArray student(kDocument);
    // Matches the fixture byte for byte, without spaces around the colon. If the fixture were
    // reformatted, nothing would be replaced and the teacher's buttons would appear below.
    student.replace(R"("role":"teacher")", R"("role":"student","permissions":["homework.review"])");
    // Called by hand for a new controller, so nothing from the teacher's half carries over.
    init();
    bind(documentOf(student));
    QCOMPARE(m_controller->assignmentCards()[0].buttons,
             (std::vector<CardButton>{{CardAction::submit, "补充提交"}}));
    QCOMPARE(m_controller->assignmentCards()[1].buttons,
             (std::vector<CardButton>{{CardAction::submit, "提交作业"}}));
    // The review permission added above does not give a student any feedback buttons.
    QVERIFY(m_controller->lessonCards()[0].buttons.empty());
}

void ClassroomControllerTest::selectionAndTab()
{
    const auto document = documentOf(kDocument);
    bind(document);
    // With nothing selected yet, the first plan is chosen.
    QCOMPARE(m_controller->selectedPlanId(), QStringLiteral("plan-1"));
    m_controller->setTab(2);
    m_controller->select(QStringLiteral("plan/2"));
    QVERIFY(m_controller->assignmentCards().empty());
    // A new document keeps tab and selection; a plan that has gone leaves the content empty.
    bind(documentOf(R"({"plans":[{"id":"plan-1"}]})"));
    QCOMPARE(m_controller->tab(), 2);
    QCOMPARE(m_controller->selectedPlanId(), QStringLiteral("plan/2"));
    QVERIFY(!m_controller->shownPlan());
    // An index out of range is ignored and not clamped, so the tab stays at 2.
    m_controller->setTab(7);
    QCOMPARE(m_controller->tab(), 2);
    // No plans at all: nothing selected, nothing shown.
    init();
    // A text where the plans belong is treated like an empty list.
    bind(documentOf(R"({"plans":"none"})"));
    QVERIFY(m_controller->selectedPlanId().isEmpty());
    QVERIFY(!m_controller->shownPlan());
}

void ClassroomControllerTest::dialogChecks()
{
    // The title is blank but the deadline is set, so the first complaint can only be about the
    // title.
    AssignmentDraft draft{"  ", "", "2026-01-01 20:00", {}, {}};
    QCOMPARE(std::get<QString>(checkAssignment(draft)), QStringLiteral("请填写作业名称"));
    draft.title = " 阅读 ";
    draft.due = " ";
    QCOMPARE(std::get<QString>(checkAssignment(draft)), QStringLiteral("请选择截止时间"));
    draft.due = "2026-01-01 20:00";
    draft.description = " 要求 ";
    // The result is a variant of an error text or a payload; std::get throws if it holds the other
    // one, so this line also proves that the draft was accepted.
    const auto payload = std::get<AssignmentPayload>(checkAssignment(draft));
    QCOMPARE(payload.title, QStringLiteral("阅读"));
    QCOMPARE(payload.description, QStringLiteral("要求"));

    QCOMPARE(std::get<QString>(checkSubmission(" \n", {})),
             QStringLiteral("请填写说明或至少选择一个文件"));
    QCOMPARE(std::get<SubmissionPayload>(checkSubmission(" ok ", {})).text, QStringLiteral("ok"));
    // One file is enough without any text; the line above shows the opposite case.
    QVERIFY(std::holds_alternative<SubmissionPayload>(
        checkSubmission("", {PickedAttachment{"a", "/a", 1}})));
    QCOMPARE(dueText(QDateTime(QDate(2025, 3, 7), QTime(20, 0))),
             QStringLiteral("2025-03-07 20:00"));

    const auto resources = libraryResources(fixtureDocument(R"({"resourceLibrary":null,
        "resources":[{"id":"r1","title":"真题"},{"name":"无编号"},{"id":"r3"}]})"));
    QCOMPARE(resources.size(), size_t(3));
    QCOMPARE(resources[0].name, QStringLiteral("真题"));
    // An entry without an id stays in the list with an empty id, so code that uses the id has to
    // expect that.
    QVERIFY(resources[1].id.isEmpty());
    QCOMPARE(resources[2].name, QStringLiteral("未命名资料"));
    // An empty library is still a library, so "resources" is not consulted; only null or a missing
    // key leads there.
    QVERIFY(libraryResources(fixtureDocument(R"({"resourceLibrary":[],"resources":[{"id":"r1"}]})"))
                .empty());
}

// The bodies are compared as text, so a changed key order fails here just like a changed value.
void ClassroomControllerTest::bodiesInWireOrder()
{
    // The resource ids are out of alphabetical order to show that they are sent as picked and not
    // sorted.
    const AssignmentPayload payload{"阅读", "要求", "2026-01-01 20:00", {}, {"r2", "r1"}};
    JsonArray files;
    files.push_back(encodedFile("Report.PDF", "data:application/pdf;base64,AA=="));
    QCOMPARE(
        QString::fromStdString(toJsonText(assignmentBody(payload, files))),
        QStringLiteral(
            R"({"title":"阅读","description":"要求","due":"2026-01-01 20:00","resourceIds":["r2","r1"],)"
            R"("files":[{"name":"Report.PDF","data":"data:application/pdf;base64,AA=="}]})"));
    // 21 is the length of the expected beginning, including the comma. An empty text is sent as an
    // empty value, not left out.
    QCOMPARE(QString::fromStdString(toJsonText(submissionBody("", files))).left(21),
             QStringLiteral(R"({"submissionText":"",)"));
    QCOMPARE(QString::fromStdString(toJsonText(reviewBody("好"))),
             QStringLiteral(R"({"teacherFeedback":"好","status":"已批改"})"));
    // One field is given, yet all seven text fields are sent, the others as empty texts.
    QCOMPARE(QString::fromStdString(toJsonText(feedbackDraftBody("p", "L", {{"gains", "会了"}}))),
             QStringLiteral(
                 R"({"planId":"p","lessonId":"L","focusPoint":"","scoreValue":"","progress":"",)"
                 R"("performance":"","gains":"会了","training":"","encouragement":""})"));
}

void ClassroomControllerTest::writesRefreshThenNotify()
{
    bind(documentOf(kDocument));
    waitForTask(
        m_controller->reviewAssignment("plan-1", "as-1", "  "));  // an empty text sends nothing
    QVERIFY(m_recorder.calls.isEmpty());
    QVERIFY(m_notices.isEmpty());

    // The slash in the id has to become %2F, or it would split the path into one more segment. The
    // text is trimmed before it is sent.
    waitForTask(m_controller->reviewAssignment("plan-1", "as/2", " 再练 "));
    // The controller does not repeat the dialog's check: a submission with neither text nor files
    // is sent as it is.
    waitForTask(m_controller->submitAssignment("plan-1", "as-1", SubmissionPayload{"", {}}));
    waitForTask(m_controller->saveFeedback("plan-1", "L1", {}));
    // This feedback id is not in the fixture and is sent anyway, unlike the assignment and lesson
    // ids further down, which must exist.
    waitForTask(m_controller->sendFeedback("f/1", "草稿"));
    QCOMPARE(
        m_recorder.calls,
        (QStringList{
            R"(PUT /api/assignments/plan-1/as%2F2 {"teacherFeedback":"再练","status":"已批改"})",
            "refresh", R"(PUT /api/assignments/plan-1/as-1 {"submissionText":"","files":[]})",
            "refresh",
            R"(POST /api/lesson-feedbacks {"planId":"plan-1","lessonId":"L1","focusPoint":"","scoreValue":"","progress":"","performance":"","gains":"","training":"","encouragement":""})",
            "refresh", R"(PUT /api/lesson-feedbacks/f%2F1 {"sent":true,"aiDraft":"草稿"})",
            "refresh"}));
    QVERIFY(m_recorder.busyDuringRefresh);
    QVERIFY(!m_controller->isBusy());
    // One notice for each of the four writes and none for the blank review at the start.
    QCOMPARE(m_notices,
             (QStringList{"批改已保存", "作业已提交，共 0 个附件", "反馈草稿已保存到成长档案",
                          "课后反馈已发送到服务群"}));

    // An assignment or a lesson whose dialog stayed open while a refresh removed it.
    m_recorder.calls.clear();
    m_notices.clear();
    waitForTask(m_controller->reviewAssignment("plan-1", "as-9", "好"));
    waitForTask(m_controller->submitAssignment("plan-1", "as-9", SubmissionPayload{"", {}}));
    waitForTask(m_controller->saveFeedback("plan-1", "L9", {}));
    QVERIFY(m_recorder.calls.isEmpty());
    QCOMPARE(m_notices, (QStringList{"该记录已不存在", "该记录已不存在", "该记录已不存在"}));
    QVERIFY(!m_controller->isBusy());
}

void ClassroomControllerTest::failuresAndUnusableIds_data()
{
    QTest::addColumn<QString>("planId");
    QTest::addColumn<QString>("assignmentId");
    QTest::addColumn<bool>("serverFails");
    QTest::addColumn<QString>("notice");
    QTest::newRow("refused") << "plan-1"
                             << "as-1" << true << "提交失败：作业已关闭";
    // The fixture does contain a plan with the id "..", so the refusal comes from the id itself
    // and not from a missing record.
    QTest::newRow("plan ..") << ".."
                             << "as-1" << false << "提交失败：学生档案缺少有效编号";
    QTest::newRow("empty plan") << ""
                                << "as-1" << false << "提交失败：学生档案缺少有效编号";
    QTest::newRow("assignment .") << "plan-1"
                                  << "." << false << "提交失败：记录缺少有效编号";
}

void ClassroomControllerTest::failuresAndUnusableIds()
{
    QFETCH(QString, planId);
    QFETCH(QString, assignmentId);
    QFETCH(bool, serverFails);
    QFETCH(QString, notice);
    bind(documentOf(kDocument));
    m_recorder.fail = serverFails;
    waitForTask(
        m_controller->submitAssignment(planId, assignmentId, SubmissionPayload{"说明", {}}));
    QCOMPARE(m_notices, QStringList{notice});
    // The busy state must end on failure too, or the controller would stay blocked after one
    // refused request.
    QVERIFY(!m_controller->isBusy());
    QVERIFY(!m_recorder.calls.contains("refresh"));
    // The refused request reached the callback once; unusable ids are stopped before it.
    QCOMPARE(m_recorder.calls.size(), serverFails ? 1 : 0);
}

void ClassroomControllerTest::filesWithinLimits()
{
    QTemporaryDir dir;
    QFile report(dir.filePath("Report.PDF"));
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write("%PDF");
    report.close();
    bind(documentOf(kDocument));
    const PickedAttachment good{"Report.PDF", report.fileName(), 4};
    const PickedAttachment missing{"gone.txt", dir.filePath("gone.txt"), 4};

    // One unreadable file: nothing is sent.
    waitForTask(m_controller->publishAssignment(
        "plan-1", AssignmentPayload{"t", "", "d", {good, missing}, {}}));
    QVERIFY(m_recorder.calls.isEmpty());
    QCOMPARE(m_notices.size(), 1);
    // Only the beginning is compared, because the rest depends on the temporary directory.
    QVERIFY(m_notices[0].startsWith(QStringLiteral("发布失败：文件不存在：")));
    QVERIFY(!m_controller->isBusy());

    waitForTask(
        m_controller->publishAssignment("plan-1", AssignmentPayload{"t", "", "d", {good}, {"r1"}}));
    // The POST and the refresh after it.
    QCOMPARE(m_recorder.calls.size(), 2);
    // The space at the end pins the complete path, since the body follows it in the log.
    QVERIFY(m_recorder.calls[0].startsWith("POST /api/assignments/plan-1 "));
    // JVBERg== is the Base64 form of the four bytes "%PDF", so this checks the content read from
    // disk and the type taken from the name.
    QVERIFY(m_recorder.calls[0].contains(
        R"({"name":"Report.PDF","data":"data:application/pdf;base64,JVBERg=="})"));
    // The count covers local files; the library resource r1 is not included.
    QCOMPARE(m_notices.last(), QStringLiteral("作业已发布，共 1 个本地附件"));
}

// The tests need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(ClassroomControllerTest)
#include "classroom_controller_test.moc"
