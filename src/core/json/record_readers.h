#pragma once

// The record readers of the reports, training and announcement pages: a trimmed text with a
// fallback, the non-empty objects of a list, and an object or a shared empty one.

#include "core/json/json.h"

#include <QString>

#include <vector>

namespace taliro::records {

// The trimmed text form (null as ""); `fallback` when that is empty.
QString text(const JsonValue& value, const QString& fallback = {});
// The objects of a list that have at least one key; anything else reads as none.
std::vector<const JsonObject*> maps(const JsonValue& value);
// The object itself, or a shared empty object.
const JsonObject& map(const JsonValue& value);

}  // namespace taliro::records
