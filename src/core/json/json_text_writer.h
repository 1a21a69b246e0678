#pragma once

// The JSON writer of json.h appending to a buffer the caller owns: a long text written from many
// values (the records of a document) grows one buffer instead of one string per value.

#include "core/json/json.h"

#include <string>

namespace taliro {

// Appends exactly what toJsonText(value) returns.
void appendJsonText(std::string& out, const JsonValue& value);

}  // namespace taliro
