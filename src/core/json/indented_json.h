#pragma once

// JSON laid out for people (forms that show an object to edit): one member or item a line,
// indented by two blanks per level, keys in insertion order, scalars spelled as toJsonText does;
// empty objects and lists stay "{}" and "[]".

#include "core/json/json.h"

#include <string>

namespace taliro {

std::string toIndentedJsonText(const JsonValue& value);

}  // namespace taliro
