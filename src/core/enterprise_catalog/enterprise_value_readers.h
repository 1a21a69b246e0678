#pragma once

// Small readers shared by the enterprise engine's records. Each record states which of them it
// uses: catalog records keep texts as they are, plan and channel records trim them.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace taliro::enterprise {

// The text form of a value; a null value gives "null".
inline QString textForm(const JsonValue& value)
{
    if (const auto* text = value.if_string())
        return toQString(*text);
    return QString::fromStdString(taliro::textForm(value));
}

// The text form of `map[key]`, or `fallback` when it is null or absent. (Trimmed readers use
// textValue of core/json/lenient.h.)
inline QString text(const JsonObject& map, std::string_view key, const QString& fallback = {})
{
    const JsonValue& value = field(map, key);
    return value.is_null() ? fallback : textForm(value);
}

// True only for the boolean true.
inline bool isTrue(const JsonObject& map, std::string_view key)
{
    const JsonValue& value = field(map, key);
    return value.is_bool() && value.get_bool();
}

// True unless it is the boolean false (absent reads as true).
inline bool notFalse(const JsonObject& map, std::string_view key)
{
    const JsonValue& value = field(map, key);
    return !(value.is_bool() && !value.get_bool());
}

// The list at `map[key]`; nullptr when it is absent or null. Anything else than a list fails
// with EnterpriseFormatException: `owner` + key + " 必须是列表".
const JsonArray* optionalList(const JsonObject& map, std::string_view key, const QString& owner);

// The trimmed, non-empty text forms of the elements of optionalList(map, key, owner).
QStringList trimmedTexts(const JsonObject& map, std::string_view key, const QString& owner);

// The objects of a list, copied, other elements skipped; no list gives an empty list.
std::vector<JsonObject> objectsOf(const JsonArray* list);

// The texts as a JSON list of strings.
JsonArray jsonList(const QStringList& values);

inline bool isNumber(const JsonValue& value)
{
    return value.is_int64() || value.is_uint64() || value.is_double();
}

// n * factor, held at the ends of the 64-bit range instead of overflowing.
qint64 saturatingMultiply(qint64 n, qint64 factor);

}  // namespace taliro::enterprise
