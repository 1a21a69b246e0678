/*
 * Lenient reads of a JSON value: a list or object of the wrong kind becomes an empty result, so
 * callers need no checks.
 */
#include "core/json/record_readers.h"

#include "core/json/lenient.h"

namespace taliro::records {

QString text(const JsonValue& value, const QString& fallback)
{
    const QString result = textValue(value);
    return result.isEmpty() ? fallback : result;
}

// The pointers refer into `value`, which must outlive them unchanged; [{}, 3, {"a": 1}] gives one
// pointer.
std::vector<const JsonObject*> maps(const JsonValue& value)
{
    std::vector<const JsonObject*> result;
    if (const JsonArray* list = arrayOrNull(value)) {
        result.reserve(list->size());
        for (const JsonValue& entry : *list) {
            const JsonObject* object = objectOrNull(entry);
            if (object && !object->empty())
                result.push_back(object);
        }
    }
    return result;
}

const JsonObject& map(const JsonValue& value)
{
    // Static, so the reference returned for a non-object outlives the call.
    static const JsonObject empty;
    const JsonObject* object = objectOrNull(value);
    return object ? *object : empty;
}

}  // namespace taliro::records
