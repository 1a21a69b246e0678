/*
 * Checks the editable form behind a student plan, first as a plain value and then inside the
 * controller that saves it. A draft is built from a stored plan object and a sectioned document,
 * edited through its fields and setters, and turned back into a request body by saveBody, which is
 * given the stored plan again so that keys the form does not know survive. The controller tests
 * put a fake operation in place of the server and watch the request, the notices, the sync text
 * and the saved callback. Many results are compared as JSON text, so key order is checked along
 * with the values.
 */
#include "core/api/api_exceptions.h"
#include "core/json/lenient.h"
#include "core/plans/plan_editor_controller.h"
#include "core/plans/plan_form_draft.h"
#include "json_fixture.h"
#include "wait_for.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

using namespace taliro;
using namespace taliro::plans;
using taliro::testing::fixtureDocument;
using taliro::testing::fixtureObject;
using taliro::testing::waitForTask;

namespace {

// The entries are uneven on purpose: one is complete, one has a numeric id and no name, one has a
// name and no id. The numeric one still counts as a subject at index 1 and is matched by the text
// "7".
const char* const kSubjects
    = R"({"subjects":[{"id":"sub-math","name":"数学"},{"id":7},{"name":"无编号"}]})";

QString jsonOf(const JsonValue& value)
{
    return QString::fromStdString(toJsonText(value));
}

// The recorded PUTs of a fake server operation that answers `reply` or refuses with `refusal`.
struct FakePut
{
    // One entry per request: the path, a space, then the body as JSON text.
    QStringList calls;
    JsonObject reply;
    // Empty means the operation answers with reply; other text is thrown as the message of the
    // exception.
    QString refusal;

    // The operation keeps a pointer to this object, so the FakePut has to outlive every controller
    // that may still call it. The tests declare it before the editor for that reason.
    PutOp op()
    {
        return [this](QString path, JsonObject body) -> QCoro::Task<JsonObject> {
            // Recorded before the refusal is thrown, so a refused request still counts as sent.
            calls << path + u' ' + jsonOf(body);
            if (!refusal.isEmpty())
                throw ApiRequestException(refusal);
            co_return reply;
        };
    }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without the suffix, which then runs once per row, so the two names must be
// changed together.
class PlanFormDraftTest : public QObject
{
    Q_OBJECT

private slots:
    void opensWithTheFallbacks();
    void stageAndSubjects_data();
    void stageAndSubjects();
    void scoreRowsFromEntries();
    void targetRowProgress_data();
    void targetRowProgress();
    void savesTheWholeFormInOrder();
    void editingRules();
    void badShapesReadAsDefaults();
    void editorSaves();
    void editorRefusals_data();
    void editorRefusals();
    void editorKeepsTypedTextForANewPlanObject();
    void replyLandsAfterTheEditorIsGone();
};

void PlanFormDraftTest::opensWithTheFallbacks()
{
    // Mixes padded text, an empty phone, a number among the tags, an unknown gender and an
    // older-looking track name, so that each reading rule shows up in a single draft.
    const JsonObject plan
        = fixtureObject(R"({"id":"p1","studentName":" 张子涵 ","grade":"高二","guestPhone":"138",
        "target":"一本线","solutionDraft":"  第一段\n","studentProfile":{"school":"一中","contactPhone":"",
        "freeTimePattern":"周末","specialTags":["艺术生",3,"竞赛"],"gender":"未知","examTrack":"历史类"}})");
    const PlanFormDraft draft(plan, fixtureDocument(kSubjects));
    // The name is trimmed on reading, while the solution text below keeps its leading spaces and
    // its line break.
    QCOMPARE(draft.studentName, QStringLiteral("张子涵"));
    QCOMPARE(draft.school, QStringLiteral("一中"));
    // An empty text is present: the guest phone does not stand in for it.
    QCOMPARE(draft.contactPhone, QString());
    QCOMPARE(draft.freeTime, QStringLiteral("周末"));
    // The tags become one editable text joined by "、". The number 3 is read as its text rather
    // than skipped.
    QCOMPARE(draft.specialTags, QStringLiteral("艺术生、3、竞赛"));
    QCOMPARE(draft.target, QStringLiteral("一本线"));
    QCOMPARE(draft.solutionDraft, QStringLiteral("  第一段\n"));
    // The band follows the plan's own grade; the grade comes from the plan when the profile has
    // none.
    QCOMPARE(draft.gradeBand(), QStringLiteral("高中"));
    QCOMPARE(draft.grade(), QStringLiteral("高二"));
    // The stored 历史类 is mapped to the form's own option 历史组. The gender 未知 matches no option and
    // reads as empty.
    QCOMPARE(draft.examTrack(), QStringLiteral("历史组"));
    QCOMPARE(draft.gender(), QString());
    // The plan has neither profileStatus nor isTrialOnly, and that counts as trial.
    QCOMPARE(draft.profileStatus(), QStringLiteral("trial"));
    // There are nine score rows and two target rows even though the plan stores none: both lists
    // start from built-in defaults.
    QCOMPARE(draft.scoreRows.size(), size_t(9));
    QCOMPARE(draft.targetRows.size(), size_t(2));
    QCOMPARE(draft.targetRows[1].stage, QStringLiteral("正式课前 2 周"));
    QCOMPARE(draft.targetRows[1].progressBasis, QStringLiteral("homework"));

    // Without a profile the guest phone is the contact phone.
    const PlanFormDraft guest(fixtureObject(R"({"guestPhone":"139","grade":"初二"})"),
                              SectionedDocument());
    QCOMPARE(guest.contactPhone, QStringLiteral("139"));
    QCOMPARE(guest.gradeBand(), QStringLiteral("初中"));
    QCOMPARE(guest.grade(), QStringLiteral("初二"));
}

void PlanFormDraftTest::stageAndSubjects_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("status");
    // Index of the subject the form shows as selected, or -1 for no selection.
    QTest::addColumn<int>("shown");
    // The subjectId written into the save body. It can differ from what is shown: a stale id is
    // displayed as nothing but still sent unchanged, so saving does not lose it.
    QTest::addColumn<QString>("sent");
    QTest::newRow("formal") << R"({"profileStatus":"formal","subjectId":"sub-math"})" << kSubjects
                            << "formal" << 0 << "sub-math";
    // A formal plan needs a subject, so a missing one is filled with the first of the document,
    // here sub-math at index 0.
    QTest::newRow("formal without subject takes the first")
        << R"({"profileStatus":"formal"})" << kSubjects << "formal" << 0 << "sub-math";
    // The number 7 is compared as text, finds the second subject and goes out as the string "7".
    QTest::newRow("numeric subject id")
        << R"({"profileStatus":"formal","subjectId":7})" << kSubjects << "formal" << 1 << "7";
    // Mended: a stored subject that is none of the subjects shows no selection, not the first one.
    QTest::newRow("stale subject shows nothing")
        << R"({"profileStatus":"formal","subjectId":"sub-gone"})" << kSubjects << "formal" << -1
        << "sub-gone";
    QTest::newRow("formal without any subject") << R"({"profileStatus":"formal"})"
                                                << "{}"
                                                << "formal" << -1 << "";
    // A true isTrialOnly outranks a formal profileStatus, and a trial plan drops its stored
    // subject.
    QTest::newRow("formal but only trial")
        << R"({"profileStatus":"formal","isTrialOnly":true,"subjectId":"sub-math"})" << kSubjects
        << "trial" << -1 << "";
    // Only a real boolean switches the plan to trial. The text "true" is ignored, so the plan
    // stays formal and keeps its subject.
    QTest::newRow("trial only as text")
        << R"({"profileStatus":"formal","isTrialOnly":"true","subjectId":"sub-math"})" << kSubjects
        << "formal" << 0 << "sub-math";
}

void PlanFormDraftTest::stageAndSubjects()
{
    QFETCH(QString, plan);
    QFETCH(QString, document);
    QFETCH(QString, status);
    QFETCH(int, shown);
    QFETCH(QString, sent);
    const JsonObject planObject = fixtureObject(plan.toUtf8().constData());
    const PlanFormDraft draft(planObject, fixtureDocument(document.toUtf8().constData()));
    QCOMPARE(draft.profileStatus(), status);
    QCOMPARE(draft.shownSubjectIndex(), shown);
    const JsonObject body = draft.saveBody(planObject);
    QCOMPARE(textValue(field(body, "subjectId")), sent);
    // The flag is derived from the resolved status, not copied from the plan: the row that stores
    // "true" as text is saved with false.
    QCOMPARE(field(body, "isTrialOnly").as_bool(), status == QLatin1String("trial"));
    // A trial always sends the same three subjects, and a formal plan sends an empty list rather
    // than leaving the key out.
    QCOMPARE(jsonOf(field(body, "trialSubjects")),
             status == QLatin1String("trial") ? QStringLiteral(R"(["语文","数学","英语"])")
                                              : QStringLiteral("[]"));
}

void PlanFormDraftTest::scoreRowsFromEntries()
{
    // Entries find their row by subjectKey or, as for 数学 here, by subjectName alone. The music
    // entry has no row and the plain string is no map, so neither leaves a trace in the result.
    const auto rows = studentScoreDrafts(listOfMaps(fixtureObject(R"({"s":[
        {"subjectName":"数学","currentScore":"88","subjectId":"sub-math"},
        {"subjectKey":"english","currentScore":"70"},
        {"subjectKey":"english","currentScore":"75","subjectId":"sub-english"},
        {"subjectKey":"music","currentScore":"99"},
        "no map",
        {"subjectKey":"physics","startRange":60,"targetScore":" 90 "}]})")
                                                        .at("s")));
    QCOMPARE(rows.size(), size_t(9));
    QStringList keys;
    for (const StudentScoreDraft& row : rows)
        keys << row.subjectKey;
    // The rows come in a fixed order that does not depend on the entries. The checks below index
    // into it: 1 is math, 2 is english, 3 is physics.
    QCOMPARE(keys,
             (QStringList{"chinese", "math", "english", "physics", "chemistry", "biology",
                          "history", "politics", "geography"}));
    QCOMPARE(rows[1].currentScore, QStringLiteral("88"));
    QCOMPARE(rows[2].currentScore, QStringLiteral("75"));  // the later entry wins
    // The stored number 60 becomes text, since the score fields hold what a user can type.
    QCOMPARE(rows[3].startRange, QStringLiteral("60"));
    // Mended: a matched row writes back its stored subject id; rows without an entry send "".
    QCOMPARE(
        jsonOf(rows[1].toJson()),
        QStringLiteral(
            R"({"subjectKey":"math","subjectName":"数学","subjectId":"sub-math","startRange":"","currentScore":"88","targetScore":""})"));
    // The padded target " 90 " goes out as "90", and the name 物理 is supplied by the row because
    // the entry had only a key.
    QCOMPARE(
        jsonOf(rows[3].toJson()),
        QStringLiteral(
            R"({"subjectKey":"physics","subjectName":"物理","subjectId":"","startRange":"60","currentScore":"","targetScore":"90"})"));
}

// Progress is accepted as a whole number, given either as an integer or as text. The other shapes
// in this table give 0 instead of being rounded or reported.
void PlanFormDraftTest::targetRowProgress_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<QString>("checkpoint");
    // When both spellings are present, checkpoint wins over checkPoint.
    QTest::newRow("integer") << R"({"progress":50,"checkpoint":"周测","checkPoint":"月考"})"
                             << qint64(50) << "周测";
    // The text is trimmed before it is parsed, so " 35 " gives 35. With no checkpoint key the
    // other spelling is used.
    QTest::newRow("text") << R"({"progress":" 35 ","checkPoint":"月考"})" << qint64(35) << "月考";
    // A fraction is not cut down to 50; the whole value is refused and becomes 0. The same goes
    // for the text form in the next row.
    QTest::newRow("real") << R"({"progress":50.5})" << qint64(0) << "";
    QTest::newRow("decimal text") << R"({"progress":"50.5"})" << qint64(0) << "";
    // Twenty nines exceed the largest qint64, 9223372036854775807. The result is 0, not the
    // largest value.
    QTest::newRow("beyond 64 bits") << R"({"progress":"99999999999999999999"})" << qint64(0) << "";
    // A null checkpoint counts as absent, unlike an empty text for the contact phone, which counts
    // as present. The boolean progress is not taken as 1.
    QTest::newRow("null checkpoint falls back")
        << R"({"checkpoint":null,"checkPoint":"月考","progress":true})" << qint64(0) << "月考";
}

void PlanFormDraftTest::targetRowProgress()
{
    QFETCH(QString, row);
    QFETCH(qint64, progress);
    QFETCH(QString, checkpoint);
    const TargetRowDraft draft = TargetRowDraft::fromMap(fixtureObject(row.toUtf8().constData()));
    QCOMPARE(draft.progress, progress);
    QCOMPARE(draft.checkpoint, checkpoint);
}

void PlanFormDraftTest::savesTheWholeFormInOrder()
{
    // custom, city and the breakdown's owner are keys the form does not edit; they are here to
    // prove that saving carries them over. The music score is here to prove that an entry without
    // a row is not.
    const JsonObject plan
        = fixtureObject(R"({"id":"p1","studentName":"旧名","profileStatus":"trial",
        "studentProfile":{"custom":"keep","city":"旧城","gradeBand":"高中","grade":"高二","examTrack":"物理组",
            "subjectScores":[{"subjectKey":"math","subjectId":"sub-math","currentScore":"80"},
                             {"subjectKey":"music","currentScore":"99"}]},
        "targetBreakdown":{"owner":"keep","rows":[{"stage":" 一 ","target":"t","owner":"o","checkPoint":"c",
            "progress":40,"progressBasis":"lesson"}]}})");
    PlanFormDraft draft(plan, SectionedDocument());
    // A blank name is replaced only in the save body, by 新学生.
    draft.studentName = QStringLiteral("   ");
    // Moving from 高中 to 初中 makes 高二 invalid, so the grade becomes 初一. The exam track 物理组 goes out
    // empty as well.
    draft.setGradeBand(QStringLiteral("初中"));
    // Four separators in one text: "、", the ASCII comma, the full-width comma and a space. They
    // yield five tags.
    draft.specialTags = QStringLiteral("数学、英语,物理，化学 生物");
    draft.solutionDraft = QStringLiteral(" 原样 ");
    draft.scoreRows[1].currentScore = QStringLiteral(" 85 ");
    const JsonObject body = draft.saveBody(plan);
    // Keys the stored profile already had keep their places, and the form's other keys are
    // appended after them, which is why custom and city come first. The breakdown works the same
    // way: owner stays in front, and status and visibleTo follow the rows. The new grade 初一
    // appears both at the top level and inside the profile.
    QCOMPARE(
        jsonOf(body),
        QStringLiteral(
            R"({"studentName":"新学生","grade":"初一","profileStatus":"trial","isTrialOnly":true,"subjectId":"",)"
            R"("trialSubjects":["语文","数学","英语"],"target":"","nextAction":"","solutionDraft":" 原样 ",)"
            R"("studentProfile":{"custom":"keep","city":"旧城","gradeBand":"初中","grade":"初一","examTrack":"",)"
            R"("subjectScores":[)"
            R"({"subjectKey":"chinese","subjectName":"语文","subjectId":"","startRange":"","currentScore":"","targetScore":""},)"
            R"({"subjectKey":"math","subjectName":"数学","subjectId":"sub-math","startRange":"","currentScore":"85","targetScore":""},)"
            R"({"subjectKey":"english","subjectName":"英语","subjectId":"","startRange":"","currentScore":"","targetScore":""},)"
            R"({"subjectKey":"physics","subjectName":"物理","subjectId":"","startRange":"","currentScore":"","targetScore":""},)"
            R"({"subjectKey":"chemistry","subjectName":"化学","subjectId":"","startRange":"","currentScore":"","targetScore":""},)"
            R"({"subjectKey":"biology","subjectName":"生物","subjectId":"","startRange":"","currentScore":"","targetScore":""},)"
            R"({"subjectKey":"history","subjectName":"历史","subjectId":"","startRange":"","currentScore":"","targetScore":""},)"
            R"({"subjectKey":"politics","subjectName":"政治","subjectId":"","startRange":"","currentScore":"","targetScore":""},)"
            R"({"subjectKey":"geography","subjectName":"地理","subjectId":"","startRange":"","currentScore":"","targetScore":""}],)"
            R"("gender":"","school":"","province":"","contactPhone":"","trialTime":"","totalScore":"",)"
            R"("assignedTotalScore":"","freeTimePattern":"","specialTags":["数学","英语","物理","化学","生物"]},)"
            R"("targetBreakdown":{"owner":"keep","rows":[{"stage":"一","target":"t","owner":"o","checkPoint":"c",)"
            R"("progress":40,"progressBasis":"lesson"}],"status":"阶段目标人工填写，进度由系统计算",)"
            R"("visibleTo":["学生","家长","销售","规划老师","伴学老师","班主任"]}})"));
    // The name field itself stays as typed.
    QCOMPARE(draft.studentName, QStringLiteral("   "));
    // The header has its own substitute for a blank name, 学生, which differs from the 新学生 that is
    // saved.
    QCOMPARE(draft.headerName(), QStringLiteral("学生"));

    // The full-width semicolon does not separate tags, so the whole text stays one tag.
    draft.specialTags = QStringLiteral("数学；英语");
    QCOMPARE(jsonOf(field(asMap(field(draft.saveBody(plan), "studentProfile")), "specialTags")),
             QStringLiteral(R"(["数学；英语"])"));
}

void PlanFormDraftTest::editingRules()
{
    const SectionedDocument document = fixtureDocument(kSubjects);
    PlanFormDraft draft(fixtureObject(R"({"grade":"高三"})"), document);
    QCOMPARE(draft.grade(), QStringLiteral("高三"));
    // 高三 does not belong to 初中, so the first grade of the new band is chosen.
    draft.setGradeBand(QStringLiteral("初中"));
    QCOMPARE(draft.grade(), QStringLiteral("初一"));
    draft.setGrade(QStringLiteral("初三"));
    // Choosing the band that is already set must not reset the grade, or picking the same option
    // again would lose 初三.
    draft.setGradeBand(QStringLiteral("初中"));
    QCOMPARE(draft.grade(), QStringLiteral("初三"));

    // Turning formal without a subject selects the first one, and turning back to trial below
    // clears even a subject that was picked by hand.
    draft.setProfileStatus(QStringLiteral("formal"));
    QCOMPARE(draft.subjectId(), QStringLiteral("sub-math"));
    draft.setSubjectId(QStringLiteral("7"));
    draft.setProfileStatus(QStringLiteral("trial"));
    QCOMPARE(draft.subjectId(), QString());

    // One row left: it cannot be removed.
    QVERIFY(draft.removeTargetRow(0));
    QVERIFY(!draft.canRemoveTargetRow());
    QVERIFY(!draft.removeTargetRow(0));
    // An added row starts blank, with progress as the number 0. Its basis is empty too, unlike the
    // default row that carries homework.
    draft.addTargetRow();
    QCOMPARE(
        jsonOf(draft.targetRows.back().toJson()),
        QStringLiteral(
            R"({"stage":"","target":"","owner":"","checkPoint":"","progress":0,"progressBasis":""})"));
}

void PlanFormDraftTest::badShapesReadAsDefaults()
{
    // Every value here has the wrong type for its key: a numeric id, a null name, strings in place
    // of a map and a list, and 1 in place of a boolean. Only profileStatus is usable, and the 1
    // does not override it.
    const JsonObject plan = fixtureObject(R"({"id":12,"studentName":null,"studentProfile":"none",
        "targetBreakdown":{"rows":"none"},"isTrialOnly":1,"profileStatus":"formal"})");
    const PlanFormDraft draft(plan, fixtureDocument(R"({"subjects":"none"})"));
    QCOMPARE(draft.studentName, QString());
    QCOMPARE(draft.scoreRows.size(), size_t(9));
    QCOMPARE(draft.targetRows.size(), size_t(2));
    QCOMPARE(draft.profileStatus(), QStringLiteral("formal"));
    // The subjects are no list, so the formal plan has no first subject to fall back on.
    QCOMPARE(draft.subjectId(), QString());
    QCOMPARE(draft.gradeBand(), QStringLiteral("初中"));
    // A profile that is no map is saved as a fresh one.
    const JsonObject profile = asMap(field(draft.saveBody(plan), "studentProfile"));
    // In a fresh profile nothing precedes the form's own keys, so gradeBand comes first.
    // Characters or keys taken from the string "none" would show up here.
    QCOMPARE(toQString(profile.begin()->key()), QStringLiteral("gradeBand"));
}

void PlanFormDraftTest::editorSaves()
{
    FakePut put;
    put.reply = fixtureObject(R"({"id":"a/b","studentName":"新名"})");
    // The id contains a slash to show how it is put into the request path.
    PlanEditorController editor(fixtureObject(R"({"id":"a/b","studentName":"旧名"})"),
                                SectionedDocument());
    editor.setPut(put.op());
    // The clock returns microseconds since the epoch, hence the factor 1000 on Qt's milliseconds.
    // The 47 seconds let the test prove that the shown time leaves seconds out.
    editor.setClock(
        [] { return QDateTime(QDate(2026, 3, 2), QTime(9, 5, 47)).toMSecsSinceEpoch() * 1000; });
    QStringList notices;
    connect(&editor, &PlanEditorController::notice, this,
            [&](const QString& text) { notices << text; });
    std::vector<JsonObject> saved;
    editor.setOnSaved([&](const JsonObject& plan) { saved.push_back(plan); });
    // Attached before save() starts, so the first recorded text is the one set while the request
    // is under way.
    QSignalSpy syncTexts(&editor, &PlanEditorController::syncTextChanged);
    editor.draft().studentName = QStringLiteral("新名");
    waitForTask(editor.save());
    QCOMPARE(put.calls.size(), 1);
    // The slash is escaped to %2F, so "a/b" remains a single path segment. Only the start of the
    // body is compared; the full body has its own test above.
    QVERIFY(put.calls[0].startsWith(
        QStringLiteral(R"(/api/plans/a%2Fb {"studentName":"新名","grade":"初一")")));
    QCOMPARE(saved.size(), size_t(1));
    // The callback receives the server's reply, not the body that was sent: the text has just the
    // two keys of the reply.
    QCOMPARE(jsonOf(saved[0]), QStringLiteral(R"({"id":"a/b","studentName":"新名"})"));
    QCOMPARE(syncTexts[0][0].toString(), QStringLiteral("保存中..."));
    QCOMPARE(editor.syncText(), PlanEditorController::syncedText(QTime(9, 5, 47)));
    QVERIFY2(!editor.syncText().contains(QStringLiteral("47")), qPrintable(editor.syncText()));
    QVERIFY(editor.syncText().startsWith(QStringLiteral("已同步 ")));
    QVERIFY(!editor.syncFailed());
    QCOMPARE(notices, QStringList{QStringLiteral("已保存到服务器")});
    QVERIFY(!editor.isSaving());
}

void PlanFormDraftTest::editorRefusals_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("notice");
    // Number of requests that reach the fake. Unusable ids are refused before anything is sent, so
    // they expect 0.
    QTest::addColumn<int>("sent");
    // The server's own message is shown to the user unchanged.
    QTest::newRow("refused") << "p1"
                             << "无权修改该档案"
                             << "无权修改该档案" << 1;
    QTest::newRow("empty id") << ""
                              << ""
                              << "学生档案缺少有效编号" << 0;
    // "." and ".." are dot segments, which URL resolution removes, so a path ending in one could
    // address something other than a plan. They get the same answer as an empty id.
    QTest::newRow("dot") << "."
                         << ""
                         << "学生档案缺少有效编号" << 0;
    QTest::newRow("dot dot") << ".."
                             << ""
                             << "学生档案缺少有效编号" << 0;
}

void PlanFormDraftTest::editorRefusals()
{
    QFETCH(QString, id);
    QFETCH(QString, refusal);
    QFETCH(QString, notice);
    QFETCH(int, sent);
    FakePut put;
    put.refusal = refusal;
    JsonObject plan;
    plan["id"] = fromQString(id);
    PlanEditorController editor(plan, SectionedDocument());
    editor.setPut(put.op());
    QStringList notices;
    connect(&editor, &PlanEditorController::notice, this,
            [&](const QString& text) { notices << text; });
    int saved = 0;
    editor.setOnSaved([&](const JsonObject&) { ++saved; });
    // Typed before the failing save and checked at the end: a failure must leave the user's input
    // in the draft.
    editor.draft().school = QStringLiteral("一中");
    waitForTask(editor.save());
    QCOMPARE(put.calls.size(), sent);
    QCOMPARE(notices, QStringList{notice});
    QCOMPARE(editor.syncText(), QStringLiteral("保存失败"));
    QVERIFY(editor.syncFailed());
    QCOMPARE(saved, 0);
    QVERIFY(!editor.isSaving());
    QCOMPARE(editor.draft().school, QStringLiteral("一中"));
}

void PlanFormDraftTest::editorKeepsTypedTextForANewPlanObject()
{
    // Formal, but with an empty document, so there is no subject to select yet.
    PlanEditorController editor(
        fixtureObject(R"({"id":"p1","studentName":"旧名","profileStatus":"formal",
        "serviceMetrics":{"lessonCompleted":1}})"),
        SectionedDocument());
    QCOMPARE(editor.draft().subjectId(), QString());
    editor.draft().studentName = QStringLiteral("正在输入");
    QSignalSpy changed(&editor, &PlanEditorController::planChanged);
    // The id is the same, so this is a refresh of the open plan and the draft survives it. The new
    // object has no profileStatus, which by itself would read as trial; the subject selected below
    // therefore depends on the kept draft still being formal.
    editor.setPlan(
        fixtureObject(
            R"({"id":"p1","studentName":"服务器名","serviceMetrics":{"lessonCompleted":2}})"),
        fixtureDocument(kSubjects));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(editor.draft().studentName, QStringLiteral("正在输入"));
    // plan() already returns the refreshed object while the draft keeps the typed name, so the two
    // differ until the next save.
    QCOMPARE(intValue(field(asMap(field(editor.plan(), "serviceMetrics")), "lessonCompleted")), 2);
    // Subjects that arrive later give a formal plan its first subject.
    QCOMPARE(editor.draft().subjectId(), QStringLiteral("sub-math"));
}

void PlanFormDraftTest::replyLandsAfterTheEditorIsGone()
{
    std::vector<JsonObject> saved;
    auto* editor = new PlanEditorController(fixtureObject(R"({"id":"p1"})"), SectionedDocument());
    // The lambda captures nothing. A coroutine lambda reads its captures through the closure
    // object, not from its own frame, so after the wait they could be gone together with the
    // editor.
    editor->setPut([](QString, JsonObject) -> QCoro::Task<JsonObject> {
        QTimer timer;
        timer.setSingleShot(true);
        // A timeout of 0 fires on the next turn of the event loop. That is enough for save() to
        // return while still suspended, which puts the delete inside the wait.
        timer.start(0);
        co_await timer;
        co_return fixtureObject(R"({"id":"p1","studentName":"已保存"})");
    });
    // saved belongs to the test and outlives the editor, so the callback may write to it after the
    // delete.
    editor->setOnSaved([&](const JsonObject& plan) { saved.push_back(plan); });
    auto task = editor->save();
    // The user opens another plan while the save waits: this editor goes away.
    delete editor;
    waitForTask(std::move(task));
    // The server has stored the change, so the reply must still reach the callback even with no
    // editor left to show it.
    QCOMPARE(saved.size(), size_t(1));
    QCOMPARE(textValue(field(saved[0], "studentName")), QStringLiteral("已保存"));
}

// The guiless main provides a QCoreApplication, whose event loop the timers and tasks need,
// without requiring a display. The .moc include after it is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(PlanFormDraftTest)
#include "plan_form_draft_test.moc"
