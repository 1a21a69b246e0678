/*
 * Reads list members out of JSON objects and turns lists into Qt texts, copied records and back.
 * optionalList decides what counts as a list, and trimmedTexts builds on it, so a wrong kind of
 * value throws there, while a missing one just yields nothing.
 */
#include "core/enterprise_catalog/enterprise_value_readers.h"

#include "core/enterprise_catalog/enterprise_catalog_models.h"

#include <limits>

namespace taliro::enterprise {

// The result points into `map`, so it holds only while that object lives and its list is left
// unchanged.
const JsonArray* optionalList(const JsonObject& map, std::string_view key, const QString& owner)
{
    const JsonValue& value = field(map, key);
    if (value.is_null())
        return nullptr;
    const auto* list = value.if_array();
    if (!list) {
        throw EnterpriseFormatException(
            owner + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))
            + QStringLiteral(" 必须是列表"));
    }
    return list;
}

QStringList trimmedTexts(const JsonObject& map, std::string_view key, const QString& owner)
{
    QStringList out;
    if (const auto* list = optionalList(map, key, owner)) {
        for (const auto& element : *list) {
            // Elements of other kinds are kept as text: [" a ", "", 3, null] gives "a", "3",
            // "null".
            QString item = textForm(element).trimmed();
            if (!item.isEmpty())
                out.append(std::move(item));
        }
    }
    return out;
}

std::vector<JsonObject> objectsOf(const JsonArray* list)
{
    std::vector<JsonObject> out;
    if (list) {
        out.reserve(list->size());
        for (const auto& element : *list) {
            if (const auto* record = element.if_object())
                out.push_back(*record);
        }
    }
    return out;
}

JsonArray jsonList(const QStringList& values)
{
    JsonArray out;
    out.reserve(static_cast<std::size_t>(values.size()));
    for (const QString& value : values)
        out.emplace_back(fromQString(value));
    return out;
}

qint64 saturatingMultiply(qint64 n, qint64 factor)
{
    qint64 result = 0;
    // A zero factor cannot overflow, so the signs alone tell which end was passed: the maximum
    // times 60 stays the maximum, times -60 gives the minimum.
    if (__builtin_mul_overflow(n, factor, &result))
        return (n < 0) != (factor < 0) ? std::numeric_limits<qint64>::min()
                                       : std::numeric_limits<qint64>::max();
    return result;
}

}  // namespace taliro::enterprise
