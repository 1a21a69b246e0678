/*
 * Lays out a JSON value by recursion: non-empty lists and objects are opened, indented and closed
 * here, while toJsonText spells scalars, keys and empty containers. The text grows in one string
 * passed down through the levels.
 */
#include "core/json/indented_json.h"

namespace taliro {

namespace {

void newline(std::string& out, int level)
{
    out.push_back('\n');
    out.append(static_cast<size_t>(level) * 2, ' ');
}

void appendIndented(std::string& out, const JsonValue& value, int depth)
{
    // Empty containers fail both tests and reach the last branch, which keeps them on one line.
    if (const JsonArray* list = value.if_array(); list && !list->empty()) {
        out.push_back('[');
        bool first = true;
        for (const JsonValue& element : *list) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(out, depth + 1);
            appendIndented(out, element, depth + 1);
        }
        // Back at the opener's own depth: [1] at depth 0 puts 1 after two blanks and the bracket
        // after none.
        newline(out, depth);
        out.push_back(']');
    } else if (const JsonObject* object = value.if_object(); object && !object->empty()) {
        out.push_back('{');
        bool first = true;
        for (const auto& entry : *object) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(out, depth + 1);
            // Wrapped as a value so the key gets its quotes and escapes.
            out += toJsonText(JsonValue(entry.key()));
            out += ": ";
            appendIndented(out, entry.value(), depth + 1);
        }
        newline(out, depth);
        out.push_back('}');
    } else {
        out += toJsonText(value);
    }
}

}  // namespace

std::string toIndentedJsonText(const JsonValue& value)
{
    std::string out;
    appendIndented(out, value, 0);
    return out;
}

}  // namespace taliro
