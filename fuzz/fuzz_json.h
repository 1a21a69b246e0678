#pragma once

// Input of the fuzz targets that read a JSON document as the client gets it from the server.

#include "core/json/json.h"
#include "core/json/small_block_resource.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace taliro::fuzz {

// The bytes as an answer's JSON object, made in answer storage as the client's answers are;
// nothing for any other text.
inline std::optional<JsonObject> answerObject(const std::uint8_t* data, std::size_t size)
{
    std::optional<JsonValue> value
        = tryParseJson(std::string_view(reinterpret_cast<const char*>(data), size), nullptr,
                       SmallBlockResource::forAnswer());
    if (!value || !value->is_object())
        return std::nullopt;
    return std::move(value->get_object());
}

}  // namespace taliro::fuzz
