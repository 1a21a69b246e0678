#pragma once

// The student plan form without widgets: what the editor shows when it opens a plan (profile,
// the nine subject scores, the target rows, the stage and subject selections), the rules that
// keep the selections consistent while the user edits, and the body a save sends.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace taliro::plans {

// The nine subjects every plan keeps a score row for, in their fixed order.
struct FixedSubject
{
    const char* key;
    const char* name;
};
const std::array<FixedSubject, 9>& fixedSubjects();

inline const QString kHighSchool = QStringLiteral("高中");
inline const QString kMiddleSchool = QStringLiteral("初中");
inline const QString kTrial = QStringLiteral("trial");
inline const QString kFormal = QStringLiteral("formal");

// "高一", "高二", "高三" for "高中"; "初一", "初二", "初三" for any other band.
QStringList grades(const QString& band);
// `grade` when the band has it, else the band's first grade.
QString validGrade(const QString& grade, const QString& band);

// One row of the target breakdown. The server computes `progress`; the editor shows it and
// sends it back unchanged.
struct TargetRowDraft
{
    QString stage;
    QString target;
    QString owner;
    QString checkpoint;
    qint64 progress = 0;
    QString progressBasis;

    // "checkpoint" before "checkPoint"; a progress that is no whole decimal number reads as 0.
    static TargetRowDraft fromMap(const JsonObject& row);
    // "stage", "target", "owner", "checkPoint" (trimmed), "progress", "progressBasis".
    JsonObject toJson() const;
};

// The two rows a plan without any starts with.
std::vector<TargetRowDraft> defaultTargetRows();

// One subject's scores.
struct StudentScoreDraft
{
    QString subjectKey;
    QString subjectName;
    // The stored entry's "subjectId", written back as it was ("" for a row without an entry).
    QString subjectId;
    QString startRange;
    QString currentScore;
    QString targetScore;

    // "subjectKey", "subjectName", "subjectId", "startRange", "currentScore", "targetScore".
    JsonObject toJson() const;
};

// The nine rows for a profile's score entries: each fixed subject takes the entry indexed by its
// key, else by its name (entries index by "subjectKey", else "subjectName"; a later entry
// replaces an earlier one). Entries of any other subject are left out.
std::vector<StudentScoreDraft> studentScoreDrafts(const std::vector<JsonObject>& entries);

// A subject the formal delivery can name.
struct SubjectChoice
{
    QString id;
    QString name;  // "新学科" when the subject has none
};
std::vector<SubjectChoice> subjectChoices(const SectionedDocument& document);

class PlanFormDraft
{
public:
    PlanFormDraft() = default;
    // The form as it opens for `plan`; the subjects come from `document`.
    PlanFormDraft(const JsonObject& plan, const SectionedDocument& document);

    // Free texts, edited directly.
    QString studentName;
    QString school;
    QString province;
    QString city;
    QString contactPhone;
    QString trialTime;
    QString totalScore;
    QString assignedTotalScore;
    QString target;
    QString nextAction;
    QString freeTime;
    QString specialTags;
    QString solutionDraft;
    std::vector<StudentScoreDraft> scoreRows;
    std::vector<TargetRowDraft> targetRows;

    const QString& gradeBand() const { return m_gradeBand; }
    const QString& grade() const { return m_grade; }
    const QString& examTrack() const { return m_examTrack; }
    const QString& gender() const { return m_gender; }
    const QString& profileStatus() const { return m_profileStatus; }
    // What a save sends for a formal plan.
    const QString& subjectId() const { return m_subjectId; }
    const std::vector<SubjectChoice>& subjects() const { return m_subjects; }

    // The band also brings the grade into it.
    void setGradeBand(const QString& band);
    void setGrade(const QString& grade);
    void setExamTrack(const QString& track);
    void setGender(const QString& gender);
    // "trial" clears the subject; "formal" takes the first subject when none is chosen.
    void setProfileStatus(const QString& status);
    void setSubjectId(const QString& id);
    // New subjects from a new document; a formal plan without a subject takes the first.
    void setSubjects(std::vector<SubjectChoice> subjects);
    // The subject the control shows: the index of the chosen one, or -1 when it is none of the
    // subjects (the control then shows no selection rather than another subject's name).
    int shownSubjectIndex() const;

    void addTargetRow() { targetRows.emplace_back(); }
    // Removes a row while more than one is left.
    bool removeTargetRow(int index);
    bool canRemoveTargetRow() const { return targetRows.size() > 1; }

    // The name the header shows: the typed name, or "学生".
    QString headerName() const;
    // The save body for `plan` (the plan as held now): profile and breakdown start from copies
    // of the plan's own, so keys the form does not know survive.
    JsonObject saveBody(const JsonObject& plan) const;

private:
    void applyFormalDefault();

    QString m_gradeBand = kMiddleSchool;
    QString m_grade = QStringLiteral("初一");
    QString m_examTrack = QStringLiteral("物理组");
    QString m_gender;
    QString m_profileStatus = kTrial;
    QString m_subjectId;
    std::vector<SubjectChoice> m_subjects;
};

}  // namespace taliro::plans
