#include "core/training/training_records.h"

#include "core/api/path_segment.h"
#include "core/json/lenient.h"
#include "core/json/record_readers.h"
#include "core/json/numbers.h"
#include "core/subject_planning/subject_planning_reports.h"

#include <QHash>

namespace taliro::training {

namespace {

using records::map;
using records::maps;
using records::text;

}  // namespace

const std::vector<TrainingField>& trainingFields()
{
    static const QStringList days{QStringLiteral("待确认"), QStringLiteral("通过"), QStringLiteral("需补训")};
    static const QStringList exams{QStringLiteral("待考核"), QStringLiteral("通过"), QStringLiteral("不通过")};
    static const std::vector<TrainingField> fields{
        {"day1", QStringLiteral("第1天"), QStringLiteral("第1天"), days},
        {"day2", QStringLiteral("第2天"), QStringLiteral("第2天"), days},
        {"day3", QStringLiteral("第3天"), QStringLiteral("第3天"), days},
        {"writtenExam", QStringLiteral("笔试"), QStringLiteral("笔试"), exams},
        {"demoLesson", QStringLiteral("试讲"), QStringLiteral("授课模拟"), exams},
        {"status", QString(), QStringLiteral("状态"),
         {QStringLiteral("培训中"), QStringLiteral("待考核"), QStringLiteral("已入职"), QStringLiteral("不通过")}},
    };
    return fields;
}

bool managesTraining(const QString& role)
{
    static const QStringList managers{QStringLiteral("tenant_admin"), QStringLiteral("admin"), QStringLiteral("hr"),
                                      QStringLiteral("research"), QStringLiteral("leader")};
    return managers.contains(role);
}

qint64 recordHours(const JsonObject& record)
{
    return subject_planning::reportInteger(field(record, "teachingHours"));
}

TrainingView trainingView(const JsonObject& document)
{
    TrainingView view;
    view.canManage = managesTraining(text(field(map(field(document, "user")), "role")));
    const auto users = maps(field(document, "users"));
    const auto subjects = maps(field(document, "subjects"));
    view.canCreate = view.canManage && !users.empty();
    for (const JsonObject* user : users)
        view.users.push_back({text(field(*user, "id")), text(field(*user, "name"), QStringLiteral("未命名成员"))});
    view.subjects.push_back({QString(), QStringLiteral("待定学科")});
    for (const JsonObject* subject : subjects)
        view.subjects.push_back(
            {text(field(*subject, "id")), text(field(*subject, "name"), QStringLiteral("未命名学科"))});

    QHash<QString, QString> userNames;
    for (auto it = users.rbegin(); it != users.rend(); ++it)  // the first user with an id wins
        userNames.insert(text(field(**it, "id")), text(field(**it, "name")));
    QHash<QString, QString> subjectNames;
    for (auto it = subjects.rbegin(); it != subjects.rend(); ++it)
        subjectNames.insert(text(field(**it, "id")), text(field(**it, "name")));

    const auto& fields = trainingFields();
    for (const JsonObject* record : maps(field(document, "trainingRecords"))) {
        TrainingCard card;
        card.id = text(field(*record, "id"));
        const auto user = userNames.constFind(text(field(*record, "userId")));
        card.teacherName = user == userNames.constEnd() ? QStringLiteral("未关联老师") : *user;
        const auto subject = subjectNames.constFind(text(field(*record, "intendedSubjectId")));
        card.hours = recordHours(*record);
        card.subtitle = (subject == subjectNames.constEnd() ? QStringLiteral("待定学科") : *subject)
                        + QStringLiteral(" · ") + text(field(*record, "stage"), QStringLiteral("人事报备"))
                        + QStringLiteral(" · 累计 ") + QString::number(card.hours) + QStringLiteral(" 课时");
        card.status = text(field(*record, "status"), QStringLiteral("培训中"));
        for (size_t i = 0; i < 5; ++i) {
            const QString value = text(field(*record, fields[i].key), fields[i].choices.first());
            card.tiles.push_back({fields[i].cardLabel, value, value == QStringLiteral("通过")});
        }
        view.cards.push_back(std::move(card));
        view.records.push_back(*record);
    }
    return view;
}

std::vector<std::pair<QString, QString>> editValues(const JsonObject& record)
{
    std::vector<std::pair<QString, QString>> values;
    for (const TrainingField& entry : trainingFields())
        values.emplace_back(QString::fromLatin1(entry.key), text(field(record, entry.key), entry.choices.first()));
    return values;
}

std::optional<qint64> parseHoursText(const QString& text)
{
    return parseWholeNumber(QStringView(text));
}

JsonObject updateBody(const std::vector<std::pair<QString, QString>>& values, qint64 hours)
{
    JsonObject body;
    for (const auto& [key, value] : values)
        body[fromQString(key)] = jsonText(value);
    body["teachingHours"] = hours;
    return body;
}

JsonObject createBody(const QString& userId, const QString& subjectId)
{
    JsonObject body;
    body["userId"] = jsonText(userId);
    body["intendedSubjectId"] = jsonText(subjectId);
    return body;
}

std::optional<QString> recordPath(const QString& id)
{
    const auto segment = encodePathSegment(id);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/training-records/") + *segment;
}

}  // namespace taliro::training
