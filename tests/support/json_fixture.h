#pragma once

// Fixtures written as JSON text.

#include "core/json/json.h"

#include <QtGlobal>

namespace taliro::testing {

// The object a fixture text spells; a text that is not a JSON object stops the test run.
inline JsonObject fixtureObject(const char* text)
{
    auto value = tryParseJson(text);
    if (!value || !value->is_object())
        qFatal("bad fixture: %s", text);
    return std::move(value->as_object());
}

}  // namespace taliro::testing
