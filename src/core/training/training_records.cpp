#include "core/training/training_records.h"

#include "core/api/path_segment.h"
#include "core/json/lenient.h"
#include "core/json/record_readers.h"
#include "core/json/numbers.h"
#include "core/subject_planning/subject_planning_reports.h"

#include <QStringBuilder>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace taliro::training {

namespace {

using records::map;
using records::maps;
using records::text;

// The record's value of `entry` with its fallback. A stored text that is exactly one of the
// offered values shares that value's string: a long list then makes no string per result.
QString offeredOrStored(const JsonObject& record, const TrainingField& entry,
                        const std::vector<std::string>& offered)
{
    const JsonValue& value = field(record, entry.key);
    if (const auto* stored = value.if_string()) {
        const std::string_view view(stored->data(), stored->size());
        for (size_t i = 0; i < offered.size(); ++i) {
            if (view == offered[i])
                return entry.choices[qsizetype(i)];
        }
    }
    return text(value, entry.choices.first());
}

struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Texts keyed by the text of a stored value (trimmed, a number in its text form). A stored
// string that is a key as it stands is found without making a string of it, so the records of a
// long list look up their user, subject and stage without a string each.
class TextTable
{
public:
    // Keeps the first value of a key.
    void add(const QString& key, const QString& value)
    {
        m_values.emplace(key.toStdString(), value);
    }
    void add(std::string key, const QString& value) { m_values.emplace(std::move(key), value); }
    const QString* find(const JsonValue& value) const
    {
        if (const auto* stored = value.if_string()) {
            const auto found = m_values.find(std::string_view(stored->data(), stored->size()));
            if (found != m_values.end())
                return &found->second;
        }
        const auto found = m_values.find(text(value).toStdString());
        return found == m_values.end() ? nullptr : &found->second;
    }
    // The text of `value` with `fallback`, remembered for the strings that repeat (at most
    // kRemembered of them).
    QString remembered(const JsonValue& value, const QString& fallback)
    {
        const auto* stored = value.if_string();
        if (!stored)
            return text(value, fallback);
        const std::string_view raw(stored->data(), stored->size());
        if (const auto found = m_values.find(raw); found != m_values.end())
            return found->second;
        QString result = text(value, fallback);
        if (m_values.size() < kRemembered)
            m_values.emplace(std::string(raw), result);
        return result;
    }

private:
    static constexpr size_t kRemembered = 256;
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> m_values;
};

// The offered values of each field in UTF-8, in the order of trainingFields().
const std::vector<std::vector<std::string>>& offeredTexts()
{
    static const std::vector<std::vector<std::string>> texts = [] {
        std::vector<std::vector<std::string>> all;
        for (const TrainingField& entry : trainingFields()) {
            std::vector<std::string> offered;
            for (const QString& choice : entry.choices)
                offered.push_back(choice.toStdString());
            all.push_back(std::move(offered));
        }
        return all;
    }();
    return texts;
}

}  // namespace

const std::vector<TrainingField>& trainingFields()
{
    static const QStringList days{QStringLiteral("待确认"), QStringLiteral("通过"),
                                  QStringLiteral("需补训")};
    static const QStringList exams{QStringLiteral("待考核"), QStringLiteral("通过"),
                                   QStringLiteral("不通过")};
    static const std::vector<TrainingField> fields{
        {"day1", QStringLiteral("第1天"), QStringLiteral("第1天"), days},
        {"day2", QStringLiteral("第2天"), QStringLiteral("第2天"), days},
        {"day3", QStringLiteral("第3天"), QStringLiteral("第3天"), days},
        {"writtenExam", QStringLiteral("笔试"), QStringLiteral("笔试"), exams},
        {"demoLesson", QStringLiteral("试讲"), QStringLiteral("授课模拟"), exams},
        {"status",
         QString(),
         QStringLiteral("状态"),
         {QStringLiteral("培训中"), QStringLiteral("待考核"), QStringLiteral("已入职"),
          QStringLiteral("不通过")}},
    };
    return fields;
}

bool managesTraining(const QString& role)
{
    static const QStringList managers{QStringLiteral("tenant_admin"), QStringLiteral("admin"),
                                      QStringLiteral("hr"), QStringLiteral("research"),
                                      QStringLiteral("leader")};
    return managers.contains(role);
}

qint64 recordHours(const JsonObject& record)
{
    return subject_planning::reportInteger(field(record, "teachingHours"));
}

std::vector<TrainingChoice> trainingUserChoices(const SectionedDocument& document)
{
    std::vector<TrainingChoice> users;
    for (const JsonObject* user : maps(field(document, "users")))
        users.push_back(
            {text(field(*user, "id")), text(field(*user, "name"), QStringLiteral("未命名成员"))});
    return users;
}

namespace {

// The key a stored id is looked up by (its text: trimmed, a number in its text form), read
// without a string of its own where the stored string is that text already.
std::string idKey(const JsonValue& value)
{
    if (const auto* stored = value.if_string()) {
        const std::string_view raw(stored->data(), stored->size());
        // Only ASCII that is not white space at both ends can be trimmed to nothing less.
        const auto plain = [](char c) {
            return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80;
        };
        if (raw.empty() || (plain(raw.front()) && plain(raw.back())))
            return std::string(raw);
    }
    return text(value).toStdString();
}

// The names of the users the records name (the first user with an id wins): a long user list
// costs one look at each id, and a name only for the users that are needed.
TextTable namesOfRecordUsers(const std::vector<const JsonObject*>& users,
                             const std::vector<const JsonObject*>& records)
{
    TextTable names;
    if (records.empty())
        return names;
    std::unordered_set<std::string> wanted;
    for (const JsonObject* record : records) {
        const JsonValue& id = field(*record, "userId");
        if (const auto* stored = id.if_string())
            wanted.emplace(stored->data(), stored->size());
        wanted.insert(text(id).toStdString());
    }
    for (const JsonObject* user : users) {
        std::string key = idKey(field(*user, "id"));
        if (wanted.count(key))
            names.add(std::move(key), text(field(*user, "name")));
    }
    return names;
}

}  // namespace

TrainingView trainingView(const SectionedDocument& document)
{
    TrainingView view;
    view.canManage = managesTraining(text(field(map(field(document, "user")), "role")));
    const auto users = maps(field(document, "users"));
    const auto subjects = maps(field(document, "subjects"));
    view.canCreate = view.canManage && !users.empty();
    view.subjects.push_back({QString(), QStringLiteral("待定学科")});
    for (const JsonObject* subject : subjects)
        view.subjects.push_back({text(field(*subject, "id")),
                                 text(field(*subject, "name"), QStringLiteral("未命名学科"))});

    const auto records = maps(field(document, "trainingRecords"));
    const TextTable userNames = namesOfRecordUsers(users, records);
    TextTable subjectNames;
    for (const JsonObject* subject : subjects)
        subjectNames.add(text(field(*subject, "id")), text(field(*subject, "name")));
    TextTable stages;

    const auto& fields = trainingFields();
    const auto& offered = offeredTexts();
    const QString pass = QStringLiteral("通过");
    const QString noSubject = QStringLiteral("待定学科");
    const QString noStage = QStringLiteral("人事报备");
    const QString noUser = QStringLiteral("未关联老师");
    view.cards.reserve(records.size());
    view.records.reserve(records.size());
    for (const JsonObject* record : records) {
        TrainingCard card;
        card.id = text(field(*record, "id"));
        const QString* user = userNames.find(field(*record, "userId"));
        card.teacherName = user ? *user : noUser;
        const QString* subject = subjectNames.find(field(*record, "intendedSubjectId"));
        card.hours = recordHours(*record);
        card.subtitle = (subject ? *subject : noSubject) % QStringLiteral(" · ")
            % stages.remembered(field(*record, "stage"), noStage) % QStringLiteral(" · 累计 ")
            % QString::number(card.hours) % QStringLiteral(" 课时");
        card.status = offeredOrStored(*record, fields[5], offered[5]);
        for (size_t i = 0; i < 5; ++i) {
            QString value = offeredOrStored(*record, fields[i], offered[i]);
            const bool passed = value == pass;
            card.tiles[i] = {fields[i].cardLabel, std::move(value), passed};
        }
        view.cards.push_back(std::move(card));
        view.records.push_back(record);
    }
    return view;
}

std::vector<std::pair<QString, QString>> editValues(const JsonObject& record)
{
    std::vector<std::pair<QString, QString>> values;
    for (const TrainingField& entry : trainingFields())
        values.emplace_back(QString::fromLatin1(entry.key),
                            text(field(record, entry.key), entry.choices.first()));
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
