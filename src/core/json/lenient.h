#pragma once

// Lenient readers of server data. None of them throws on a value of the wrong shape: they give
// an empty text, an empty map, an empty list, 0 or nothing instead.

#include "core/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace taliro {

// Null gives ""; anything else its text form, trimmed.
QString textValue(const JsonValue& value);

// An object gives a copy of itself; anything else an empty object.
JsonObject asMap(const JsonValue& value);

// A list gives a list of the same length, each element through asMap (so a non-object element
// becomes an empty object); anything else an empty list.
std::vector<JsonObject> listOfMaps(const JsonValue& value);

// Integers as they are, other numbers truncated toward zero (saturating at the int64 range),
// texts parsed as a whole decimal (or "0x" hexadecimal) integer with an optional sign;
// everything else 0.
qint64 intValue(const JsonValue& value);

// A point in time as the server wrote it: UTC microseconds since the epoch, and whether the
// text named UTC (a "Z" or an offset) or was a local time.
struct AppDateTime
{
    qint64 microsecondsSinceEpoch = 0;
    bool isUtc = false;

    QDateTime toQDateTime() const;
    friend bool operator==(const AppDateTime&, const AppDateTime&) = default;
};

// ISO 8601 date-time texts ("2024-05-01 08:30", "2024-05-01T08:30:00.123456Z", "+012024-05-01",
// "20240501T0830+0800" ...); nothing for an empty or unreadable text.
std::optional<AppDateTime> parseAppDateTime(const JsonValue& value);

// The ISO 8601 text of a point in time: year-month-day "T" hours:minutes:seconds with
// milliseconds, microseconds only when not zero; a UTC time in UTC with a final "Z"
// ("2024-05-01T10:00:00.000Z"), a local time as the local wall clock without a zone.
// Years outside 0..9999 take a sign and six digits.
QString formatAppDateTime(const AppDateTime& time);

// The first map for which `test` holds, or null. The pointer points into `list`.
const JsonObject* firstMapWhereOrNull(const std::vector<JsonObject>& list,
                                      const std::function<bool(const JsonObject&)>& test);

// "name", else "account", else "用户" (not trimmed: an empty name stays empty).
QString displayName(const JsonObject& user);

// The Chinese label of a role code; unknown codes come back unchanged.
QString roleName(const QString& code);

// Splits at runs of "、", ",", "，", ";" and white space; keeps the non-empty pieces in order.
QStringList splitTags(const QString& text);

}  // namespace taliro
