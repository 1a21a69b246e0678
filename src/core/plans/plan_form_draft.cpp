/*
 * Turns a stored plan into editable form state and back into the JSON a save sends. The
 * PlanFormDraft constructor reads the plan leniently and settles each selection to a value the
 * form can show. The setters then keep two linked pairs consistent: grade band with grade, and
 * profile status with subject. saveBody() writes the result over copies taken from the plan passed
 * at save time, so it can be given a newer plan than the one the form opened with.
 */
#include "core/plans/plan_form_draft.h"

#include "core/json/lenient.h"
#include "core/json/numbers.h"

#include <QHash>

#include <initializer_list>

namespace taliro::plans {

namespace {

// The text of the first key that is present and not null; "" when all are absent. An empty
// text counts as present.
QString firstPresent(std::initializer_list<std::pair<const JsonObject*, const char*>> sources)
{
    // Sources are tried in the order written, so the preferred key goes first. With "checkpoint"
    // set to "" and "checkPoint" set to "x" the result is "", because only null moves on to the
    // next source.
    for (const auto& [object, key] : sources) {
        const JsonValue& value = field(*object, key);
        if (!value.is_null())
            return textValue(value);
    }
    return {};
}

QString textOfKey(const JsonObject& object, const char* key)
{
    return textValue(field(object, key));
}

}  // namespace

// The array order is the order of the score rows, and each key is what stored entries are looked
// up by, so changing a key detaches the scores saved under it. The function-local static is built
// once and lives until the program ends, which makes the returned reference lasting.
const std::array<FixedSubject, 9>& fixedSubjects()
{
    static const std::array<FixedSubject, 9> kSubjects{{{"chinese", "语文"},
                                                        {"math", "数学"},
                                                        {"english", "英语"},
                                                        {"physics", "物理"},
                                                        {"chemistry", "化学"},
                                                        {"biology", "生物"},
                                                        {"history", "历史"},
                                                        {"politics", "政治"},
                                                        {"geography", "地理"}}};
    return kSubjects;
}

QStringList grades(const QString& band)
{
    if (band == kHighSchool)
        return {QStringLiteral("高一"), QStringLiteral("高二"), QStringLiteral("高三")};
    return {QStringLiteral("初一"), QStringLiteral("初二"), QStringLiteral("初三")};
}

// Relies on grades() returning a non-empty list for any band, else front() would be invalid. For
// example "高二" with band "初中" gives "初一", while "初三" is kept.
QString validGrade(const QString& grade, const QString& band)
{
    const QStringList list = grades(band);
    return list.contains(grade) ? grade : list.front();
}

TargetRowDraft TargetRowDraft::fromMap(const JsonObject& row)
{
    TargetRowDraft draft;
    draft.stage = textOfKey(row, "stage");
    draft.target = textOfKey(row, "target");
    draft.owner = textOfKey(row, "owner");
    draft.checkpoint = firstPresent({{&row, "checkpoint"}, {&row, "checkPoint"}});
    const JsonValue& progress = field(row, "progress");
    // The text is a temporary that lives until the end of the full expression, so the view passed
    // to the parser stays valid while it is read. A progress of "40" becomes 40; "abc" becomes 0.
    draft.progress
        = progress.is_null() ? 0 : parseWholeNumber(QStringView(textValue(progress))).value_or(0);
    draft.progressBasis = textOfKey(row, "progressBasis");
    return draft;
}

// Writes "checkPoint" whichever of the two spellings the row was read from. progress and
// progressBasis go back as held, unlike the trimmed texts.
JsonObject TargetRowDraft::toJson() const
{
    JsonObject row;
    row["stage"] = fromQString(stage.trimmed());
    row["target"] = fromQString(target.trimmed());
    row["owner"] = fromQString(owner.trimmed());
    row["checkPoint"] = fromQString(checkpoint.trimmed());
    row["progress"] = progress;
    row["progressBasis"] = fromQString(progressBasis);
    return row;
}

std::vector<TargetRowDraft> defaultTargetRows()
{
    // The values are positional and follow the member order of TargetRowDraft. Reordering the
    // QString members there would still compile and put these texts in the wrong fields.
    TargetRowDraft afterTrial{QStringLiteral("体验课后"),
                              QStringLiteral("明确薄弱点和目标分差"),
                              QStringLiteral("体验课老师"),
                              QStringLiteral("周测/错题本"),
                              0,
                              QStringLiteral("lesson")};
    TargetRowDraft beforeFormal{QStringLiteral("正式课前 2 周"),
                                QStringLiteral("完成基础错题归档和首轮专题训练"),
                                QStringLiteral("伴学老师"),
                                QStringLiteral("周测/错题本"),
                                0,
                                QStringLiteral("homework")};
    return {afterTrial, beforeFormal};
}

JsonObject StudentScoreDraft::toJson() const
{
    JsonObject entry;
    entry["subjectKey"] = fromQString(subjectKey);
    entry["subjectName"] = fromQString(subjectName);
    entry["subjectId"] = fromQString(subjectId);
    entry["startRange"] = fromQString(startRange.trimmed());
    entry["currentScore"] = fromQString(currentScore.trimmed());
    entry["targetScore"] = fromQString(targetScore.trimmed());
    return entry;
}

// Builds a lookup of the entries first, then walks the fixed subjects, so the result has one row
// per fixed subject in that order even when `entries` is empty. The lookup holds pointers into
// `entries`, which only have to last for this call.
std::vector<StudentScoreDraft> studentScoreDrafts(const std::vector<JsonObject>& entries)
{
    QHash<QString, const JsonObject*> byIndex;
    for (const JsonObject& entry : entries)
        byIndex.insert(firstPresent({{&entry, "subjectKey"}, {&entry, "subjectName"}}), &entry);
    static const JsonObject kEmpty;
    std::vector<StudentScoreDraft> rows;
    rows.reserve(fixedSubjects().size());
    for (const FixedSubject& subject : fixedSubjects()) {
        const QString key = QString::fromUtf8(subject.key);
        const QString name = QString::fromUtf8(subject.name);
        // An entry found under the key wins over one found under the name. An entry with only
        // subjectName "数学" is indexed as "数学", so the lookup of "math" misses and the name finds
        // it. Without either, the shared empty object stands in and the row's score texts are
        // empty.
        const JsonObject* entry = byIndex.value(key, byIndex.value(name, &kEmpty));
        rows.push_back(StudentScoreDraft{
            key, name, textOfKey(*entry, "subjectId"), textOfKey(*entry, "startRange"),
            textOfKey(*entry, "currentScore"), textOfKey(*entry, "targetScore")});
    }
    return rows;
}

// Document order is kept, and it matters: applyFormalDefault() takes the first choice.
std::vector<SubjectChoice> subjectChoices(const SectionedDocument& document)
{
    std::vector<SubjectChoice> subjects;
    for (const JsonObject& subject : listOfMaps(field(document, "subjects"))) {
        const QString name = textOfKey(subject, "name");
        subjects.push_back(SubjectChoice{textOfKey(subject, "id"),
                                         name.isEmpty() ? QStringLiteral("新学科") : name});
    }
    return subjects;
}

PlanFormDraft::PlanFormDraft(const JsonObject& plan, const SectionedDocument& document)
{
    const JsonObject profile = asMap(field(plan, "studentProfile"));
    studentName = firstPresent({{&plan, "studentName"}});
    school = firstPresent({{&profile, "school"}});
    province = firstPresent({{&profile, "province"}});
    city = firstPresent({{&profile, "city"}});
    trialTime = firstPresent({{&profile, "trialTime"}});
    totalScore = firstPresent({{&profile, "totalScore"}});
    assignedTotalScore = firstPresent({{&profile, "assignedTotalScore"}});
    // An empty contactPhone in the profile still wins; guestPhone is used only when the profile
    // has none or holds null.
    contactPhone = firstPresent({{&profile, "contactPhone"}, {&plan, "guestPhone"}});
    freeTime = firstPresent({{&profile, "freeTimePattern"}});
    // Anything but an array leaves the tags text empty. The tags become one editable line here,
    // and saveBody() splits it into an array again.
    if (const JsonArray* tags = field(profile, "specialTags").if_array()) {
        QStringList texts;
        for (const JsonValue& tag : *tags)
            texts.append(textValue(tag));
        specialTags = texts.join(QStringLiteral("、"));
    }
    target = firstPresent({{&plan, "target"}});
    nextAction = firstPresent({{&plan, "nextAction"}});
    // Kept as typed: a save sends it untrimmed too.
    if (const JsonValue& draft = field(plan, "solutionDraft"); !draft.is_null())
        solutionDraft = textOf(draft);
    scoreRows = studentScoreDrafts(listOfMaps(field(profile, "subjectScores")));
    for (const JsonObject& row : listOfMaps(field(asMap(field(plan, "targetBreakdown")), "rows")))
        targetRows.push_back(TargetRowDraft::fromMap(row));
    // A form opened from a plan therefore has at least one row, which removeTargetRow() preserves.
    // Saving a plan that had no rows stores these defaults.
    if (targetRows.empty())
        targetRows = defaultTargetRows();

    // Either clue is enough for high school: a band text containing "高", or the plan's own grade
    // containing it. A plan without a gradeBand but with grade "高二" opens as "高中". The band has to
    // be settled before the next step, which checks the grade against it.
    const QString bandText = firstPresent({{&profile, "gradeBand"}, {&plan, "gradeBand"}});
    m_gradeBand = bandText.contains(u'高') || textOfKey(plan, "grade").contains(u'高')
        ? kHighSchool
        : kMiddleSchool;
    m_grade = validGrade(firstPresent({{&profile, "grade"}, {&plan, "grade"}}), m_gradeBand);
    // Anything without "历史", including an empty track, opens as "物理组". That covers middle school
    // plans, for which saveBody() sends an empty track.
    m_examTrack = textOfKey(profile, "examTrack").contains(QStringLiteral("历史"))
        ? QStringLiteral("历史组")
        : QStringLiteral("物理组");
    const QString gender = textOfKey(profile, "gender");
    m_gender
        = gender == QStringLiteral("男") || gender == QStringLiteral("女") ? gender : QString();
    // Only a real boolean true counts here; a text such as "true" does not. A plan marked
    // trial-only opens as trial even if its profileStatus says "formal".
    const JsonValue& trialOnly = field(plan, "isTrialOnly");
    const bool onlyTrial = trialOnly.is_bool() && trialOnly.get_bool();
    m_profileStatus = textOfKey(plan, "profileStatus") == kFormal && !onlyTrial ? kFormal : kTrial;
    m_subjects = subjectChoices(document);
    // A trial plan's stored subjectId is not taken over. The subjects are loaded before
    // applyFormalDefault(), which needs them to choose a first one.
    if (m_profileStatus == kFormal)
        m_subjectId = textOfKey(plan, "subjectId");
    applyFormalDefault();
}

// Fills a gap and never replaces a chosen id, even one that is not among the subjects. It is
// called after each change of status or subjects; with no subjects yet the id stays empty until
// setSubjects() brings some.
void PlanFormDraft::applyFormalDefault()
{
    if (m_profileStatus == kFormal && m_subjectId.isEmpty() && !m_subjects.empty())
        m_subjectId = m_subjects.front().id;
}

void PlanFormDraft::setGradeBand(const QString& band)
{
    m_gradeBand = band;
    m_grade = validGrade(m_grade, m_gradeBand);
}

// Stores the grade without checking it against the band, so callers pass one from
// grades(gradeBand()).
void PlanFormDraft::setGrade(const QString& grade)
{
    m_grade = grade;
}

void PlanFormDraft::setExamTrack(const QString& track)
{
    m_examTrack = track;
}

void PlanFormDraft::setGender(const QString& gender)
{
    m_gender = gender;
}

void PlanFormDraft::setProfileStatus(const QString& status)
{
    m_profileStatus = status;
    // The cleared id is not remembered: going from formal with the second subject to trial and
    // back to formal selects the first subject.
    if (m_profileStatus == kTrial)
        m_subjectId.clear();
    applyFormalDefault();
}

void PlanFormDraft::setSubjectId(const QString& id)
{
    m_subjectId = id;
}

// A chosen id missing from the new subjects is kept and still saved; shownSubjectIndex() then
// returns -1.
void PlanFormDraft::setSubjects(std::vector<SubjectChoice> subjects)
{
    m_subjects = std::move(subjects);
    applyFormalDefault();
}

int PlanFormDraft::shownSubjectIndex() const
{
    // An empty id means no choice, so it must not match a subject whose own id is empty.
    if (m_subjectId.isEmpty())
        return -1;
    for (int i = 0; i < int(m_subjects.size()); ++i) {
        if (m_subjects[size_t(i)].id == m_subjectId)
            return i;
    }
    return -1;
}

// Returns false and changes nothing for the last remaining row or an index out of range. After a
// removal the later rows move down by one, so indexes held by the caller are out of date.
bool PlanFormDraft::removeTargetRow(int index)
{
    if (!canRemoveTargetRow() || index < 0 || index >= int(targetRows.size()))
        return false;
    targetRows.erase(targetRows.begin() + index);
    return true;
}

QString PlanFormDraft::headerName() const
{
    const QString name = studentName.trimmed();
    return name.isEmpty() ? QStringLiteral("学生") : name;
}

// The top level holds just the keys set here, while the profile and the breakdown start as copies
// and have the form's keys overwritten. The draft itself is not changed.
JsonObject PlanFormDraft::saveBody(const JsonObject& plan) const
{
    const bool trial = m_profileStatus == kTrial;
    const QString name = studentName.trimmed();
    JsonObject body;
    body["studentName"] = fromQString(name.isEmpty() ? QStringLiteral("新学生") : name);
    body["grade"] = fromQString(m_grade);
    body["profileStatus"] = fromQString(m_profileStatus);
    body["isTrialOnly"] = trial;
    // The subject goes out only with a formal status; the trial subjects below are filled only for
    // a trial.
    body["subjectId"] = fromQString(m_profileStatus == kFormal ? m_subjectId : QString());
    body["trialSubjects"] = trial
        ? jsonTextArray({QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语")})
        : JsonArray();
    body["target"] = fromQString(target.trimmed());
    body["nextAction"] = fromQString(nextAction.trimmed());
    body["solutionDraft"] = fromQString(solutionDraft);

    JsonObject profile = asMap(field(plan, "studentProfile"));
    profile["gradeBand"] = fromQString(m_gradeBand);
    // The grade is written in the body and in the profile alike, because the constructor reads the
    // profile's first and the plan's second.
    profile["grade"] = fromQString(m_grade);
    profile["examTrack"] = fromQString(m_gradeBand == kHighSchool ? m_examTrack : QString());
    profile["gender"] = fromQString(m_gender);
    profile["school"] = fromQString(school.trimmed());
    profile["province"] = fromQString(province.trimmed());
    profile["city"] = fromQString(city.trimmed());
    profile["contactPhone"] = fromQString(contactPhone.trimmed());
    profile["trialTime"] = fromQString(trialTime.trimmed());
    profile["totalScore"] = fromQString(totalScore.trimmed());
    profile["assignedTotalScore"] = fromQString(assignedTotalScore.trimmed());
    profile["freeTimePattern"] = fromQString(freeTime.trimmed());
    profile["specialTags"] = jsonTextArray(splitTags(specialTags));
    JsonArray scores;
    for (const StudentScoreDraft& row : scoreRows)
        scores.emplace_back(row.toJson());
    // Replaces the stored score list as a whole, so entries for subjects outside the fixed nine
    // are not sent back.
    profile["subjectScores"] = std::move(scores);
    body["studentProfile"] = std::move(profile);

    JsonObject breakdown = asMap(field(plan, "targetBreakdown"));
    breakdown["status"] = "阶段目标人工填写，进度由系统计算";
    breakdown["visibleTo"] = jsonTextArray({QStringLiteral("学生"), QStringLiteral("家长"),
                                            QStringLiteral("销售"), QStringLiteral("规划老师"),
                                            QStringLiteral("伴学老师"), QStringLiteral("班主任")});
    JsonArray rows;
    for (const TargetRowDraft& row : targetRows)
        rows.emplace_back(row.toJson());
    breakdown["rows"] = std::move(rows);
    body["targetBreakdown"] = std::move(breakdown);
    return body;
}

}  // namespace taliro::plans
