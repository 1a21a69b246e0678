/*
 * Turns loosely shaped JSON into value records and makes changed copies of them. Each fromJson()
 * picks a value by key, often from several spellings, and passes it to a reader such as text() or
 * integer(), which puts a default in place of odd input. Nested lists go through records(), so a
 * conversation builds its messages and each message its attachments. Nothing is kept between
 * calls.
 */
#include "core/ai/ai_service.h"

#include "core/json/lenient.h"
#include "core/json/numbers.h"

#include <cmath>
#include <limits>

namespace taliro {

namespace ai_json {

namespace {

// The document's sections and an object's members are looked up alike.
template <typename Fields>
const JsonValue& firstPresentIn(const Fields& fields, std::initializer_list<std::string_view> keys)
{
    // Only null moves the search on. With the keys id and code, {"id": null, "code": "a"} gives
    // "a", but {"id": "", "code": "a"} gives the empty text, and code is not tried. The result is
    // a reference, so a value found must not outlive the document or object it came from.
    for (const std::string_view key : keys) {
        const JsonValue& value = field(fields, key);
        if (!value.is_null())
            return value;
    }
    return jsonNull();
}

}  // namespace

const JsonValue& firstPresent(const SectionedDocument& document,
                              std::initializer_list<std::string_view> keys)
{
    return firstPresentIn(document, keys);
}

const JsonValue& firstPresent(const JsonObject& object,
                              std::initializer_list<std::string_view> keys)
{
    return firstPresentIn(object, keys);
}

QString text(const JsonValue& value, const QString& fallback)
{
    QString out = textValue(value);
    return out.isEmpty() ? fallback : out;
}

qint64 integer(const JsonValue& value)
{
    if (value.is_int64())
        return value.get_int64();
    if (value.is_uint64()) {
        const auto big = value.get_uint64();
        // Compared as unsigned before the cast; a larger value would otherwise turn negative.
        return big > quint64(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : qint64(big);
    }
    if (value.is_double()) {
        const double real = std::trunc(value.get_double());
        // NaN must go first: it fails both range tests below and would reach the cast, which is
        // undefined for it.
        if (std::isnan(real))
            return 0;
        // As a double this literal rounds up to 2^63, one past the largest qint64, so >= is
        // needed: 2^63 itself must saturate rather than be cast. The lower bound is exact. In
        // between, -2.7 has been truncated to -2 and converts directly.
        if (real >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (real <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(real);
    }
    return parseWholeNumber(QStringView(text(value))).value_or(0);
}

QStringList strings(const JsonValue& value)
{
    QStringList out;
    if (const JsonArray* list = arrayOrNull(value)) {
        for (const JsonValue& item : *list) {
            // Null items read as empty text and are dropped too, so positions in the result may
            // not match those in the JSON list.
            QString entry = text(item);
            if (!entry.isEmpty())
                out.push_back(std::move(entry));
        }
    }
    return out;
}

bool flag(const JsonValue& value, TextOne textOne)
{
    if (value.is_bool())
        return value.get_bool();
    if (value.is_int64())
        return value.get_int64() == 1;
    if (value.is_uint64())
        return value.get_uint64() == 1;
    if (value.is_double())
        return value.get_double() == 1.0;
    // Compared without trimming, so " 1" is false, and so is the text "true", whatever textOne
    // says.
    if (value.is_string())
        return textOne == TextOne::isTrue && value.get_string() == "1";
    return false;
}

QDateTime dateTime(const JsonValue& value)
{
    if (const auto parsed = parseAppDateTime(value))
        return parsed->toQDateTime();
    // The fallback differs from call to call, so reading the same object twice without a date can
    // give records that compare unequal.
    return QDateTime::currentDateTime();
}

}  // namespace ai_json

namespace {

using namespace ai_json;

// The records keep the objects of a list, empty ones included; other items are skipped.
template<typename Record>
std::vector<Record> records(const JsonValue& value)
{
    std::vector<Record> out;
    if (const JsonArray* list = arrayOrNull(value)) {
        for (const JsonValue& item : *list) {
            if (const JsonObject* map = item.if_object())
                out.push_back(Record::fromJson(*map));
        }
    }
    return out;
}

}  // namespace

AiAttachment AiAttachment::fromJson(const JsonObject& map)
{
    // A path serves as the id only when id and fileId are both missing or null. The name falls
    // back when it is empty as well as when it is missing.
    return AiAttachment{text(firstPresent(map, {"id", "fileId", "path"})),
                        text(firstPresent(map, {"name", "filename"}), QStringLiteral("附件"))};
}

AiModel AiModel::fromJson(const JsonObject& map)
{
    return AiModel{text(firstPresent(map, {"id", "code", "model"}))};
}

AiAgent AiAgent::fromJson(const JsonObject& map)
{
    return AiAgent{text(firstPresent(map, {"id", "code"})),
                   text(field(map, "name"), QStringLiteral("未命名智能体")),
                   text(field(map, "description")), text(field(map, "category")),
                   strings(firstPresent(map, {"capabilities", "tags"}))};
}

AiMessage AiMessage::fromJson(const JsonObject& map)
{
    AiMessage message;
    message.id = text(field(map, "id"));
    // A message without a role counts as the assistant's, so isUser() is false for it.
    message.role = text(field(map, "role"), QStringLiteral("assistant"));
    message.content = text(field(map, "content"));
    message.createdAt = dateTime(firstPresent(map, {"createdAt", "created_at"}));
    message.attachments = records<AiAttachment>(field(map, "attachments"));
    message.toolStates = strings(firstPresent(map, {"toolStates", "tool_states"}));
    message.agentId = text(firstPresent(map, {"agentId", "agent_id"}));
    message.agentVersion = integer(firstPresent(map, {"agentVersion", "agent_version"}));
    message.modelId = text(firstPresent(map, {"modelId", "model_id"}));
    return message;
}

AiMessage AiMessage::copyWith(std::optional<QString> newContent,
                              std::optional<QStringList> newToolStates) const
{
    // An absent optional keeps the old value, while an empty string or list inside one replaces
    // it; that is how content gets cleared.
    AiMessage copy = *this;
    if (newContent)
        copy.content = std::move(*newContent);
    if (newToolStates)
        copy.toolStates = std::move(*newToolStates);
    return copy;
}

AiConversation AiConversation::fromJson(const JsonObject& map)
{
    AiConversation conversation;
    conversation.id = text(field(map, "id"));
    conversation.title = text(field(map, "title"), QStringLiteral("新会话"));
    conversation.updatedAt = dateTime(firstPresent(map, {"updatedAt", "updated_at"}));
    conversation.agentId = text(firstPresent(map, {"agentId", "agent_id"}));
    conversation.modelId = text(firstPresent(map, {"modelId", "model_id"}));
    conversation.messages = records<AiMessage>(field(map, "messages"));
    // Uses the strict default of flag(): true or 1 pins the conversation, the text "1" does not.
    conversation.pinned = flag(field(map, "pinned"));
    conversation.archived = flag(field(map, "archived"));
    return conversation;
}

AiConversation AiConversation::copyWith(std::vector<AiMessage> newMessages, QDateTime newUpdatedAt,
                                        std::optional<QString> newTitle,
                                        std::optional<QString> newAgentId,
                                        std::optional<QString> newModelId) const
{
    AiConversation copy = *this;
    // Messages and time are replaced on every call, even by empty values; the optional ones change
    // only when given. The id, pinned and archived carry over.
    copy.messages = std::move(newMessages);
    copy.updatedAt = std::move(newUpdatedAt);
    if (newTitle)
        copy.title = std::move(*newTitle);
    if (newAgentId)
        copy.agentId = std::move(*newAgentId);
    if (newModelId)
        copy.modelId = std::move(*newModelId);
    return copy;
}

QString aiStreamEventTypeText(AiStreamEventType type)
{
    // Indexed by the enum's numeric value, so the names must stay in the order of
    // AiStreamEventType, with an entry for each enumerator. For example, content is 2 and gives
    // "AiStreamEventType.content"; a value beyond the table would read out of bounds.
    static const char* const kNames[]
        = {"started",    "route", "content", "toolStarted", "toolFinished",
           "taskStatus", "usage", "done",    "error"};
    return QStringLiteral("AiStreamEventType.") + QLatin1String(kNames[static_cast<int>(type)]);
}

}  // namespace taliro
