#pragma once

// Reads the JSON text of one object (the workspace document) as it arrives, section by section.
// The text of each top-level value is compared by its print (length and hash) with the section
// of the same key in the document read before: one alike is taken as that very section, without
// parsing it again; any other is parsed, strictly, into storage of its own. So a refetch costs the
// sections that changed, and holds beside the document shown only those and the text of the one
// section being read.
//
// The work is done in steps that end once their time is spent (step()), so that a large answer
// is read between the other events of the thread instead of in one stretch:
//
//     reader.append(bytes);                 // as they arrive
//     while (reader.step(deadline)) ...     // between events, until nothing waits
//     auto document = reader.finish();      // after the last bytes
//
// Valid JSON text of any other kind (an array, a string) is read whole and given as the value of
// "data", as a client reads such an answer. The UTF-8 of the text is checked by the parser as it
// reads (and a section taken as it was is the same bytes as one that was checked); only after a
// failure is the rest checked apart, to tell text that is not UTF-8 from text that is not JSON.

#include "core/json/json.h"
#include "core/json/sectioned_document.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace taliro {

class SectionedJsonReader
{
public:
    using Clock = std::chrono::steady_clock;

    explicit SectionedJsonReader(WorkspaceDocument previous = {});
    ~SectionedJsonReader();
    SectionedJsonReader(const SectionedJsonReader&) = delete;
    SectionedJsonReader& operator=(const SectionedJsonReader&) = delete;

    // Takes bytes that arrived; they wait until a step reads them.
    void append(std::string_view bytes);
    // Reads what waits until it is all read or `deadline` has passed; true while bytes wait.
    bool step(Clock::time_point deadline);
    // Reads all that waits.
    void readAll() { step(Clock::time_point::max()); }

    // The text so far is not (the beginning of) one JSON text.
    bool failed() const { return m_failed; }
    // After the last bytes, once nothing waits: the document, or nothing when the text was not
    // one JSON text (failed(), or endedEarly()). A blank text gives an empty document.
    std::optional<SectionedDocument> finish();
    // After finish(): the text was the beginning of one JSON text that stopped before its end.
    bool endedEarly() const { return m_endedEarly; }
    // After a failure: whether the text was well-formed UTF-8 (as far as it came).
    bool validUtf8() const;

    // The sections taken from the document before, and those read anew, so far.
    int sectionsKept() const { return m_kept; }
    int sectionsRead() const { return m_read; }
    // Bytes taken so far.
    std::size_t received() const { return m_received; }

private:
    enum class State {
        start,  // before the first character
        objectStart,  // after "{"
        key,  // inside a key's string
        afterKey,
        beforeValue,  // after ":"
        value,  // inside a value (a nested object or array, a string, a number or literal)
        afterValue,
        afterComma,
        end,  // after the closing "}"
        whole,  // not an object: kept whole, read at the end
    };
    struct Parsing;

    // One pass over waiting bytes; false when it stopped for the deadline.
    bool scan(Clock::time_point deadline);
    // Parses the section read last (part of it before the deadline); true once it is made.
    bool parseSection(Clock::time_point deadline);
    bool sectionEnded();
    void fail();
    bool keyEnded();
    const char* scanValue(const char* at, const char* end);

    WorkspaceDocument m_previous;
    SectionedDocument m_document;
    std::string m_waiting;  // bytes taken, not read yet (from m_offset)
    std::size_t m_offset = 0;
    std::size_t m_received = 0;
    State m_state = State::start;
    std::string m_key;  // the key being read, in its JSON form (quotes and escapes)
    std::string m_keyText;  // the last key, read
    std::string m_text;  // the section's text being read
    // Within a value: the depth of nested objects and arrays, inside a string, after a "\".
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_scalar = false;  // a number or literal, which ends at what follows it
    std::unique_ptr<Parsing> m_parsing;  // the section being parsed
    Utf8Validator m_utf8;  // after a failure: the text from the failing token on
    std::string m_head;  // for a whole (not an object) text: all of it
    bool m_failed = false;
    bool m_endedEarly = false;
    int m_kept = 0;
    int m_read = 0;
};

}  // namespace taliro
