#pragma once

// The training records of new teachers as the training page reads and writes them: three
// training days, a written exam, a demonstration lesson, a status and the accumulated hours,
// all in one record on the server. Pure functions over the workspace document.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace taliro::training {

// One result of a record: its key, the label on the card, the label in the edit dialog, the
// values the dialog offers (the first is the fallback).
struct TrainingField
{
    const char* key;
    QString cardLabel;
    QString dialogLabel;
    QStringList choices;
};

// day1, day2, day3, writtenExam, demoLesson, status: in the dialog's order.
const std::vector<TrainingField>& trainingFields();

struct TrainingTile
{
    QString label;
    QString value;
    bool passed = false;  // exactly "通过"

    friend bool operator==(const TrainingTile&, const TrainingTile&) = default;
};

struct TrainingCard
{
    QString id;
    QString teacherName;  // "未关联老师" when the user is not found
    QString subtitle;  // subject · stage · 累计 n 课时
    QString status;  // the chip
    qint64 hours = 0;
    std::array<TrainingTile, 5> tiles;  // day1, day2, day3, writtenExam, demoLesson

    friend bool operator==(const TrainingCard&, const TrainingCard&) = default;
};

struct TrainingChoice
{
    QString value;
    QString label;

    friend bool operator==(const TrainingChoice&, const TrainingChoice&) = default;
};

struct TrainingView
{
    bool canManage = false;
    bool canCreate = false;  // managing, and the user list is not empty
    std::vector<TrainingCard> cards;
    std::vector<TrainingChoice> subjects;  // "" 待定学科 first, then the subjects
    // The records as stored, by card: they point into the document the view was read from,
    // which whoever keeps the view keeps with it.
    std::vector<const JsonObject*> records;
};

// Role codes that manage training records.
bool managesTraining(const QString& role);

// The view of `document`; its records point into the document.
TrainingView trainingView(const SectionedDocument& document);

// The users the create dialog offers: id and name (read when the dialog opens, not with every
// document: a workspace has thousands of users).
std::vector<TrainingChoice> trainingUserChoices(const SectionedDocument& document);

// The values the edit dialog starts with: each of the six keys with the record's value or its
// fallback (a stored value that is not offered stays as it is).
std::vector<std::pair<QString, QString>> editValues(const JsonObject& record);
qint64 recordHours(const JsonObject& record);

// The hours text of the edit dialog as a whole number; nothing for anything else (letters,
// decimals, a value outside the 64-bit range).
std::optional<qint64> parseHoursText(const QString& text);

// The body of an update: the six values in order, then "teachingHours".
JsonObject updateBody(const std::vector<std::pair<QString, QString>>& values, qint64 hours);
// The body of a creation.
JsonObject createBody(const QString& userId, const QString& subjectId);

// "/api/training-records/" + the id as one path segment; nothing for an id that cannot be one.
std::optional<QString> recordPath(const QString& id);

inline constexpr char16_t kHoursError[] = u"累计课时请填写整数";
inline constexpr char16_t kMissingIdText[] = u"记录缺少有效编号";

}  // namespace taliro::training
