#include "core/json/sectioned_json_reader.h"

#include "core/json/json.h"
#include "core/json/small_block_resource.h"

#include <algorithm>

namespace taliro {

namespace {

// Between two looks at the clock: about a tenth of a millisecond of scanning or parsing.
constexpr std::size_t kSliceBytes = 64 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

struct SectionedJsonReader::Parsing
{
    explicit Parsing(std::string key, SectionPrint print)
        : key(std::move(key)), print(print), parser(storage)
    { }
    std::string key;
    SectionPrint print;
    AnswerStorage storage;
    IncrementalJsonParser parser;
    std::size_t done = 0;  // bytes of the text parsed
};

SectionedJsonReader::SectionedJsonReader(WorkspaceDocument previous)
    : m_previous(std::move(previous))
{ }

SectionedJsonReader::~SectionedJsonReader() = default;

void SectionedJsonReader::append(std::string_view bytes)
{
    m_received += bytes.size();
    if (m_failed) {
        // Only whether the rest is UTF-8 is still of interest.
        m_utf8.feed(bytes);
        return;
    }
    if (m_offset > 0 && m_offset >= m_waiting.size() / 2) {
        m_waiting.erase(0, m_offset);
        m_offset = 0;
    }
    m_waiting.append(bytes);
}

bool SectionedJsonReader::step(Clock::time_point deadline)
{
    while (!m_failed) {
        if (m_parsing && !parseSection(deadline))
            return true;
        if (m_offset >= m_waiting.size())
            return false;
        if (!scan(deadline))
            return true;
    }
    return false;
}

void SectionedJsonReader::fail()
{
    m_failed = true;
    // What remains to be told UTF-8 or not starts at the token that failed (before it, the text
    // was structure, or sections that were checked).
    m_utf8.feed(m_key);
    m_utf8.feed(m_text);
    m_utf8.feed(std::string_view(m_waiting).substr(std::min(m_offset, m_waiting.size())));
    m_waiting.clear();
    m_offset = 0;
    m_text.clear();
    m_key.clear();
    m_parsing.reset();
}

bool SectionedJsonReader::validUtf8() const
{
    return m_utf8.valid();
}

bool SectionedJsonReader::keyEnded()
{
    // m_key holds the key with its quotes. A plain name (ASCII, no escape) is its own text; any
    // other is read by the parser, which checks escapes and UTF-8.
    const std::string_view quoted(m_key);
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    const bool plain = std::all_of(inner.begin(), inner.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '\\';
    });
    if (plain) {
        m_keyText.assign(inner);
    } else {
        const std::optional<JsonValue> key = tryParseJson(quoted);
        if (!key || !key->is_string())
            return false;
        m_keyText.assign(key->get_string().data(), key->get_string().size());
    }
    m_key.clear();
    return true;
}

// The end of the value that begins (or goes on) at `at`, or nullptr when it goes on past `end`.
const char* SectionedJsonReader::scanValue(const char* at, const char* end)
{
    if (m_scalar) {
        // A number or literal ends at the first character that cannot be part of one (what
        // follows is then the structure's to judge); the parser tells whether what came before
        // it was one.
        for (; at < end; ++at) {
            const char c = *at;
            const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
                || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
            if (!part)
                return at;
        }
        return nullptr;
    }
    for (; at < end; ++at) {
        const char c = *at;
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"') {
                m_inString = false;
                if (m_depth == 0)
                    return at + 1;
            }
            continue;
        }
        if (c == '"') {
            m_inString = true;
        } else if (c == '{' || c == '[') {
            ++m_depth;
        } else if (c == '}' || c == ']') {
            // A bracket of the wrong kind is the parser's to find; the depth is all that counts.
            if (--m_depth == 0)
                return at + 1;
        }
    }
    return nullptr;
}

bool SectionedJsonReader::scan(Clock::time_point deadline)
{
    const char* const begin = m_waiting.data();
    const char* at = begin + m_offset;
    const char* const end = begin + m_waiting.size();
    std::size_t sinceClock = 0;
    // The text stops being sections at `where`: the reading fails there (and is over).
    const auto failAt = [&](const char* where) {
        m_offset = static_cast<std::size_t>(where - begin);
        fail();
        return true;
    };
    while (at < end) {
        if (sinceClock >= kSliceBytes) {
            sinceClock = 0;
            if (Clock::now() >= deadline) {
                m_offset = static_cast<std::size_t>(at - begin);
                return false;
            }
        }
        const char c = *at;
        switch (m_state) {
        case State::start:
            if (isSpace(c)) {
                ++at;
            } else if (c == '{') {
                m_state = State::objectStart;
                ++at;
            } else {
                // Not an object: kept whole and read at the end.
                m_state = State::whole;
            }
            break;
        case State::objectStart:
        case State::afterComma:
            if (isSpace(c)) {
                ++at;
            } else if (c == '"') {
                m_state = State::key;
                m_key.assign(1, '"');
                m_escaped = false;
                ++at;
            } else if (c == '}' && m_state == State::objectStart) {
                m_state = State::end;
                ++at;
            } else {
                return failAt(at);
            }
            break;
        case State::key: {
            const char* from = at;
            for (; at < end; ++at) {
                if (m_escaped)
                    m_escaped = false;
                else if (*at == '\\')
                    m_escaped = true;
                else if (*at == '"')
                    break;
            }
            if (at == end) {
                m_key.append(from, static_cast<std::size_t>(at - from));
                break;
            }
            m_key.append(from, static_cast<std::size_t>(at + 1 - from));
            ++at;
            if (!keyEnded())
                return failAt(at);
            m_state = State::afterKey;
            break;
        }
        case State::afterKey:
            if (isSpace(c)) {
                ++at;
            } else if (c == ':') {
                m_state = State::beforeValue;
                ++at;
            } else {
                return failAt(at);
            }
            break;
        case State::beforeValue:
            if (isSpace(c)) {
                ++at;
                break;
            }
            m_text.clear();
            m_depth = 0;
            m_escaped = false;
            m_inString = c == '"';
            m_scalar = !m_inString && c != '{' && c != '[';
            if (c == '{' || c == '[')
                m_depth = 1;
            if (!m_scalar) {
                m_text.push_back(c);
                ++at;
                ++sinceClock;
            }
            m_state = State::value;
            break;
        case State::value: {
            // Most of the text is here: the value's bytes go to its text in one piece.
            const char* const limit
                = at + std::min(static_cast<std::size_t>(end - at), kSliceBytes);
            const char* stop = scanValue(at, limit);
            const char* until = stop ? stop : limit;
            m_text.append(at, static_cast<std::size_t>(until - at));
            sinceClock += static_cast<std::size_t>(until - at);
            at = until;
            if (!stop)
                break;
            m_state = State::afterValue;
            m_offset = static_cast<std::size_t>(at - begin);
            if (!sectionEnded())
                return true;  // parsing it, from the next step on
            break;
        }
        case State::afterValue:
            if (isSpace(c)) {
                ++at;
            } else if (c == ',') {
                m_state = State::afterComma;
                ++at;
            } else if (c == '}') {
                m_state = State::end;
                ++at;
            } else {
                return failAt(at);
            }
            break;
        case State::end:
            if (!isSpace(c)) {
                return failAt(at);
            }
            ++at;
            break;
        case State::whole:
            m_head.append(at, static_cast<std::size_t>(end - at));
            at = end;
            break;
        }
    }
    m_offset = static_cast<std::size_t>(at - begin);
    return true;
}

bool SectionedJsonReader::sectionEnded()
{
    const SectionPrint print = SectionPrint::of(m_text);
    if (m_previous) {
        const SectionPtr& before = m_previous->section(m_keyText);
        if (before && before->print().known() && before->print() == print) {
            m_document.set(m_keyText, before);
            ++m_kept;
            m_text.clear();
            return true;
        }
    }
    m_parsing = std::make_unique<Parsing>(m_keyText, print);
    return false;
}

bool SectionedJsonReader::parseSection(Clock::time_point deadline)
{
    Parsing& parsing = *m_parsing;
    while (parsing.done < m_text.size()) {
        const std::size_t size = std::min(kSliceBytes, m_text.size() - parsing.done);
        if (!parsing.parser.write(std::string_view(m_text).substr(parsing.done, size))) {
            fail();
            return true;
        }
        parsing.done += size;
        if (parsing.done < m_text.size() && Clock::now() >= deadline)
            return false;
    }
    std::optional<JsonValue> value = parsing.parser.finish();
    if (!value) {
        fail();
        return true;
    }
    parsing.storage.finishReading();
    m_document.set(parsing.key, adoptSection(std::move(*value), parsing.print));
    ++m_read;
    m_parsing.reset();
    m_text.clear();
    return true;
}

std::optional<SectionedDocument> SectionedJsonReader::finish()
{
    readAll();
    if (m_failed)
        return std::nullopt;
    switch (m_state) {
    case State::start:
        return SectionedDocument();  // blank
    case State::end:
        return std::move(m_document);
    case State::whole: {
        // As a client reads an answer that is JSON but no object.
        if (isTruncatedJson(m_head)) {
            m_endedEarly = true;
            return std::nullopt;
        }
        AnswerStorage storage;
        std::optional<JsonValue> value = tryParseJson(m_head, nullptr, storage.storage());
        if (!value) {
            m_utf8.feed(m_head);
            m_head.clear();
            m_failed = true;
            return std::nullopt;
        }
        SectionedDocument wrapped;
        wrapped.set("data", adoptSection(std::move(*value)));
        return wrapped;
    }
    default:
        // The object did not close: its beginning came, and no more.
        m_endedEarly = true;
        return std::nullopt;
    }
}

}  // namespace taliro
