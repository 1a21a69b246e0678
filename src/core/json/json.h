#pragma once

// JSON as the client keeps it: Boost.JSON values (object key order and the integer/real
// distinction survive), one strict parser, one writer and one "text form" of a value.

#include "core/json/json_value.h"
// The workspace document is kept by its sections (WorkspaceDocument), read like an object.
#include "core/json/sectioned_document.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace taliro {

class AnswerStorage;

// The value under `key`, or a null value when the key is missing.
const JsonValue& field(const JsonObject& object, std::string_view key);

// Non-copying access for read-only hot paths.
const JsonObject* objectOrNull(const JsonValue& value);
const JsonArray* arrayOrNull(const JsonValue& value);

// Strict parse of UTF-8 JSON text: invalid UTF-8 or any syntax fault is an error. Returns
// std::nullopt and fills `error` (when given) on failure. The value's memory comes from
// `storage` (the default heap unless given).
std::optional<JsonValue> tryParseJson(std::string_view text, std::string* error = nullptr,
                                      boost::json::storage_ptr storage = {});

// Parses a JSON text handed in parts as they arrive (a network answer read while it comes in),
// giving the same value tryParseJson gives for the whole text. Once the parts so far cannot begin
// one JSON text it takes no more.
class IncrementalJsonParser
{
public:
    explicit IncrementalJsonParser(boost::json::storage_ptr storage = {});
    // Into an answer's storage, which keeps one copy of each key's name.
    explicit IncrementalJsonParser(const AnswerStorage& storage);
    ~IncrementalJsonParser();
    IncrementalJsonParser(const IncrementalJsonParser&) = delete;
    IncrementalJsonParser& operator=(const IncrementalJsonParser&) = delete;

    // False once the text is not (the start of) one JSON text.
    bool write(std::string_view part);
    bool failed() const { return m_failed; }
    // The value of the whole text, or std::nullopt (also for a text that ended early).
    std::optional<JsonValue> finish();
    // After finish(): the parts were the beginning of one JSON text that stopped before its end
    // (what isTruncatedJson tells of the whole text, when it is not blank).
    bool endedEarly() const { return m_endedEarly; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_failed = false;
    bool m_endedEarly = false;
};

// True when `bytes` is well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);
// How many of the last bytes of `text` begin a character that is not ended there (0 to 3).
std::size_t unfinishedUtf8Tail(std::string_view text);

// Checks bytes handed in parts as they arrive for well-formed UTF-8, keeping none of them but
// a character split between two parts: valid() after the last part is what isValidUtf8 says
// of the whole.
class Utf8Validator
{
public:
    void feed(std::string_view part);
    bool valid() const { return m_valid && m_pendingSize == 0; }

private:
    char m_pending[4] = {};
    int m_pendingSize = 0;
    bool m_valid = true;
};

// True when `text` is the beginning of a JSON text that stops before its end (an object or an
// array left open, half a string or half a character): what a body cut short looks like, as
// opposed to one that is not JSON at all.
bool isTruncatedJson(std::string_view text);

// The text form of a value:
//  - strings as they are, true/false, null as "null";
//  - integers as digits; reals as the shortest round-trip digits, with ".0" when integral
//    (2.0 -> "2.0", 1e3 -> "1000.0"), in exponent form below 1e-6 and from 1e21
//    ("1e-7", "1e+21");
//  - lists as "[a, b]" and objects as "{k: v}" with the elements in their text form.
std::string textForm(const JsonValue& value);
// The text form as a QString, not trimmed (a string value as it is).
QString textOf(const JsonValue& value);
// The text form of a real alone.
std::string realText(double value);

// JSON text of a value, objects in insertion order, reals in their text form, strings escaped
// and non-ASCII characters written as UTF-8.
std::string toJsonText(const JsonValue& value);

// Conversions at the UI edge.
QString toQString(boost::json::string_view text);
JsonString fromQString(const QString& text);
inline JsonValue jsonText(const QString& text)
{
    return JsonValue(fromQString(text));
}
// The texts as a list of JSON strings, in order.
JsonArray jsonTextArray(const QStringList& texts);

}  // namespace taliro
