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

// The workspace document a fixture text spells, kept by its sections as the client keeps it.
inline SectionedDocument fixtureDocument(const char* text)
{
    return SectionedDocument(fixtureObject(text));
}

}  // namespace taliro::testing
