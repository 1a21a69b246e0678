#pragma once

// The JSON values the client keeps: Boost.JSON's (object key order and the integer/real
// distinction survive).

#include <boost/json.hpp>

namespace taliro {

using JsonValue = boost::json::value;
using JsonObject = boost::json::object;
using JsonArray = boost::json::array;
using JsonString = boost::json::string;

// A static null value, for readers that hand out references.
const JsonValue& jsonNull();

}  // namespace taliro
