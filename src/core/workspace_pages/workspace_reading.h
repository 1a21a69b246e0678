#pragma once

// Small readers shared by the workspace list pages.
//
// Two families of key lookup exist and differ on purpose:
//  - valueForm(): the first key that is present and not null gives its text form, untouched; an
//    empty text does not fall through to the next key;
//  - text(): the first key whose trimmed text is not empty gives that trimmed text; blank values
//    fall through.

#include "core/api/path_segment.h"
#include "core/json/json.h"
#include "core/workspace_pages/workspace_row.h"

#include <QString>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace taliro::workspace_pages {

using Keys = std::initializer_list<std::string_view>;

// The objects of a list, in order; other elements are skipped; anything but a list gives none.
// The pointers point into `value`.
std::vector<const JsonObject*> maps(const JsonValue& value);

// The object itself, or an empty object for anything else.
const JsonObject& mapOf(const JsonValue& value);

// The text form of the first of `keys` that is present and not null; `fallback` when none is.
QString valueForm(const JsonObject& object, Keys keys, const QString& fallback = {});

// The first non-empty trimmed text of `keys`; `fallback` when none has one.
QString text(const JsonObject& object, Keys keys, const QString& fallback = {});

// The trimmed texts of `keys` in order, without empty ones and without repeats, joined by " · ".
QString parts(const JsonObject& object, Keys keys);

// True only for the boolean true.
bool isTrue(const JsonValue& value);

// An entry made by a channel of the enterprise architecture ("kind" is "architecture_channel").
bool isArchitectureChannelEntry(const JsonObject& entry);

// Joins the non-empty texts with `separator`.
QString joinNonEmpty(const std::vector<QString>& texts, const QString& separator);

// The first non-empty trimmed text of "name", "displayName", "nickname", "account"; else
// "未命名用户".
QString displayName(const JsonObject& user);

// The button label of a channel action code; unknown codes come back unchanged.
QString channelActionLabel(const QString& code);

}  // namespace taliro::workspace_pages
