#include "core/json/json.h"
#include "core/json/json_text_writer.h"
#include "core/json/small_block_resource.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace taliro {

const JsonValue& jsonNull()
{
    static const JsonValue kNull;
    return kNull;
}

const JsonValue& field(const JsonObject& object, std::string_view key)
{
    const auto it = object.find(key);
    return it == object.end() ? jsonNull() : it->value();
}

const JsonObject* objectOrNull(const JsonValue& value)
{
    return value.if_object();
}

const JsonArray* arrayOrNull(const JsonValue& value)
{
    return value.if_array();
}

namespace {

// Builds the values boost::json::parse builds, but reads every real from its text exactly.
// Boost.JSON 1.81 reads the digits of a real only approximately (about one real in eight of 17
// digits comes back one unit in the last place off), so a real read, written in its shortest
// form and read again would change, and a document sent back would carry values nobody edited.
class ExactRealHandler
{
public:
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    using ErrorCode = boost::system::error_code;
    using Text = boost::json::string_view;

    // `buffer` holds the parser's working stack until it needs more (as boost::json::parse does).
    ExactRealHandler(unsigned char* buffer, std::size_t size) : values({}, buffer, size) { }

    boost::json::value_stack values;
    // The storage of the values, when it keeps the names of keys (see SmallBlockResource).
    SmallBlockResource* keys = nullptr;

    bool on_document_begin(ErrorCode&) { return true; }
    bool on_document_end(ErrorCode&) { return true; }
    bool on_object_begin(ErrorCode&) { return true; }
    bool on_object_end(std::size_t size, ErrorCode&)
    {
        values.push_object(size);
        return true;
    }
    bool on_array_begin(ErrorCode&) { return true; }
    bool on_array_end(std::size_t size, ErrorCode&)
    {
        values.push_array(size);
        return true;
    }
    bool on_key_part(Text part, std::size_t, ErrorCode&)
    {
        m_keyInParts = true;
        values.push_chars(part);
        return true;
    }
    bool on_key(Text part, std::size_t, ErrorCode&)
    {
        // A key read whole takes the name its storage keeps (a key split between two parts of
        // the text is rare enough to make as it comes). The expectation ends with the key.
        struct Expecting
        {
            SmallBlockResource* keys;
            ~Expecting()
            {
                if (keys)
                    keys->forgetExpectedKey();
            }
        } expecting{m_keyInParts ? nullptr : keys};
        m_keyInParts = false;
        if (expecting.keys)
            expecting.keys->expectKey(std::string_view(part.data(), part.size()));
        values.push_key(part);
        return true;
    }
    bool on_string_part(Text part, std::size_t, ErrorCode&)
    {
        values.push_chars(part);
        return true;
    }
    bool on_string(Text part, std::size_t, ErrorCode&)
    {
        values.push_string(part);
        return true;
    }
    bool on_number_part(Text part, ErrorCode&)
    {
        m_number.append(part.data(), part.size());
        return true;
    }
    bool on_int64(std::int64_t number, Text, ErrorCode&)
    {
        m_number.clear();
        values.push_int64(number);
        return true;
    }
    bool on_uint64(std::uint64_t number, Text, ErrorCode&)
    {
        m_number.clear();
        values.push_uint64(number);
        return true;
    }
    bool on_double(double number, Text part, ErrorCode&)
    {
        std::string_view text(part.data(), part.size());
        if (!m_number.empty()) {
            m_number.append(text);
            text = m_number;
        }
        // At most 15 digits and no exponent the parser already reads exactly (one rounding of
        // exact values); anything longer is read again from its digits.
        if (text.size() > 16 || text.find_first_of("eE") != std::string_view::npos) {
            double exact = 0;
            const auto [end, failure]
                = std::from_chars(text.data(), text.data() + text.size(), exact);
            // Out of range (or anything from_chars refuses) keeps the parser's own reading.
            if (failure == std::errc() && end == text.data() + text.size())
                number = exact;
        }
        m_number.clear();
        values.push_double(number);
        return true;
    }
    bool on_bool(bool flag, ErrorCode&)
    {
        values.push_bool(flag);
        return true;
    }
    bool on_null(ErrorCode&)
    {
        values.push_null();
        return true;
    }
    bool on_comment_part(Text, ErrorCode&) { return true; }
    bool on_comment(Text, ErrorCode&) { return true; }

private:
    std::string m_number;
    bool m_keyInParts = false;
};

boost::json::parse_options parseOptions()
{
    boost::json::parse_options options;
    // The parser is not recursive: a deep document costs no stack, and server documents (trees
    // of departments, plans) may nest well past the default of 32.
    options.max_depth = 10000;
    return options;
}

}  // namespace

std::optional<JsonValue> tryParseJson(std::string_view text, std::string* error,
                                      boost::json::storage_ptr storage)
{
    const boost::json::parse_options options = parseOptions();
    unsigned char buffer[BOOST_JSON_STACK_BUFFER_SIZE];
    boost::json::basic_parser<ExactRealHandler> parser(options, buffer, sizeof buffer);
    parser.handler().values.reset(std::move(storage));
    boost::system::error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (!ec && used < text.size())
        ec = boost::json::error::extra_data;
    if (ec) {
        if (error)
            *error = ec.message();
        return std::nullopt;
    }
    return parser.handler().values.release();
}

struct IncrementalJsonParser::State
{
    explicit State(boost::json::storage_ptr storage, SmallBlockResource* keys)
        : parser(parseOptions(), buffer, sizeof buffer)
    {
        parser.handler().values.reset(std::move(storage));
        parser.handler().keys = keys;
    }
    unsigned char buffer[BOOST_JSON_STACK_BUFFER_SIZE];
    boost::json::basic_parser<ExactRealHandler> parser;
};

IncrementalJsonParser::IncrementalJsonParser(boost::json::storage_ptr storage)
    : m_state(std::make_unique<State>(std::move(storage), nullptr))
{ }

IncrementalJsonParser::IncrementalJsonParser(const AnswerStorage& storage)
    : m_state(std::make_unique<State>(storage.storage(), &storage.resource()))
{ }

IncrementalJsonParser::~IncrementalJsonParser() = default;

bool IncrementalJsonParser::write(std::string_view part)
{
    if (m_failed)
        return false;
    if (part.empty())
        return true;
    boost::system::error_code ec;
    const std::size_t used = m_state->parser.write_some(true, part.data(), part.size(), ec);
    // Anything but white space after the value is extra data, as for a whole text.
    if (ec || used < part.size())
        m_failed = true;
    return !m_failed;
}

std::optional<JsonValue> IncrementalJsonParser::finish()
{
    if (m_failed)
        return std::nullopt;
    boost::system::error_code ec;
    m_state->parser.write_some(false, nullptr, 0, ec);
    m_failed = true;  // takes no more parts
    m_endedEarly = ec == boost::json::error::incomplete;
    if (ec || !m_state->parser.done())
        return std::nullopt;
    return m_state->parser.handler().values.release();
}

std::size_t unfinishedUtf8Tail(std::string_view text)
{
    // Back over at most three continuation bytes to the byte the last character began with.
    std::size_t continuations = 0;
    std::size_t at = text.size();
    while (at > 0 && continuations < 3
           && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) {
        ++continuations;
        --at;
    }
    if (at == 0)
        return 0;
    const auto lead = static_cast<unsigned char>(text[at - 1]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return continuations + 1 < length ? continuations + 1 : 0;
}

bool isTruncatedJson(std::string_view text)
{
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
        return false;
    boost::json::stream_parser parser({}, parseOptions());
    boost::system::error_code ec;
    // Fed as the first part of a longer text: a fault here is one of the text itself.
    parser.write_some(text.data(), text.size(), ec);
    if (ec || parser.done())
        return false;
    parser.finish(ec);
    return ec == boost::json::error::incomplete;
}

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Fast path over ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t min;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            const unsigned char cc = p[i];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

namespace {

// The length of the character a byte begins: 1 for ASCII, 2-4 for a lead byte, 0 for a byte that
// begins none (a continuation byte, or one never used in UTF-8).
int characterLength(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 0;
}

}  // namespace

void Utf8Validator::feed(std::string_view part)
{
    if (!m_valid)
        return;
    // First the character the previous part left open.
    if (m_pendingSize > 0) {
        const int length = characterLength(static_cast<unsigned char>(m_pending[0]));
        while (m_pendingSize < length && !part.empty()) {
            m_pending[m_pendingSize++] = part.front();
            part.remove_prefix(1);
        }
        if (m_pendingSize < length)
            return;
        m_pendingSize = 0;
        if (!isValidUtf8(std::string_view(m_pending, static_cast<std::size_t>(length)))) {
            m_valid = false;
            return;
        }
    }
    // A character begun in the last three bytes and not ended waits for the next part.
    std::size_t whole = part.size();
    for (std::size_t back = 1; back <= 3 && back <= part.size(); ++back) {
        const auto c = static_cast<unsigned char>(part[part.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        if (static_cast<std::size_t>(characterLength(c)) > back)
            whole = part.size() - back;
        break;
    }
    if (!isValidUtf8(part.substr(0, whole))) {
        m_valid = false;
        return;
    }
    for (std::size_t i = whole; i < part.size(); ++i)
        m_pending[m_pendingSize++] = part[i];
}

namespace {

// Whole numbers below 2^53 in magnitude are exact, so their shortest round-trip digits are the
// number's own digits: they are written directly with ".0" (coordinates and sizes are mostly
// such numbers). False, writing nothing, for any other value and for zero (whose sign counts).
bool appendWholeReal(std::string& out, double value)
{
    if (!(std::abs(value) < 9007199254740992.0) || value == 0 || std::trunc(value) != value)
        return false;
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(),
                                       static_cast<std::int64_t>(value));
    out.append(digits.data(), written.ptr);
    out += ".0";
    return true;
}

}  // namespace

std::string realText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    if (std::string whole; appendWholeReal(whole, value))
        return whole;

    // Shortest round-trip digits in scientific form: "d.ddde±XX".
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view sci(buffer.data(), result.ptr - buffer.data());
    const bool negative = sci.front() == '-';
    const std::string_view body = negative ? sci.substr(1) : sci;
    const auto ePos = body.find('e');
    std::string digits;
    for (char ch : body.substr(0, ePos)) {
        if (ch != '.')
            digits.push_back(ch);
    }
    int exponent = 0;
    std::from_chars(body.data() + ePos + 1 + (body[ePos + 1] == '+' ? 1 : 0),
                    body.data() + body.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (negative)
        out.push_back('-');
    if (exponent >= 21 || exponent < -6) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        out += std::to_string(std::abs(exponent));
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const auto intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, intDigits);
        out.push_back('.');
        out.append(digits, intDigits);
    }
    return out;
}

namespace {

bool needsEscape(unsigned char ch)
{
    return ch < 0x20 || ch == '"' || ch == '\\';
}

void appendEscaped(std::string& out, boost::json::string_view text)
{
    // Room for the text as it is and a little more, so a long text (a file's data URL) does not
    // make the output grow by doubling copies.
    const std::size_t needed = out.size() + text.size() + 2;
    if (needed > out.capacity())
        out.reserve(std::max(needed + needed / 16 + 64, out.capacity() * 2));
    out.push_back('"');
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Characters that need no escape go in as one run.
        const char* run = p;
        while (p < end && !needsEscape(static_cast<unsigned char>(*p)))
            ++p;
        out.append(run, static_cast<size_t>(p - run));
        if (p == end)
            break;
        const char ch = *p++;
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(ch));
            out += escape;
        }
        }
    }
    out.push_back('"');
}

template<typename Integer>
void appendInteger(std::string& out, Integer value)
{
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), written.ptr);
}

// The text form and our JSON walk a value the same way; they differ only in how texts, reals
// and separators are spelled.
struct TextFormStyle
{
    static constexpr std::string_view kItemSeparator = ", ";
    static constexpr std::string_view kKeySeparator = ": ";
    static void appendText(std::string& out, boost::json::string_view text)
    {
        out.append(text.data(), text.size());
    }
    static void appendReal(std::string& out, double real)
    {
        if (!appendWholeReal(out, real))
            out += realText(real);
    }
};

struct JsonStyle
{
    static constexpr std::string_view kItemSeparator = ",";
    static constexpr std::string_view kKeySeparator = ":";
    static void appendText(std::string& out, boost::json::string_view text)
    {
        appendEscaped(out, text);
    }
    static void appendReal(std::string& out, double real)
    {
        // JSON has no spelling for these; write null as every JSON writer does.
        if (!std::isfinite(real))
            out += "null";
        else if (!appendWholeReal(out, real))
            out += realText(real);
    }
};

template<typename Style>
void appendValue(std::string& out, const JsonValue& value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        out += "null";
        break;
    case boost::json::kind::bool_:
        out += value.get_bool() ? "true" : "false";
        break;
    case boost::json::kind::int64:
        appendInteger(out, value.get_int64());
        break;
    case boost::json::kind::uint64:
        appendInteger(out, value.get_uint64());
        break;
    case boost::json::kind::double_:
        Style::appendReal(out, value.get_double());
        break;
    case boost::json::kind::string:
        Style::appendText(out, value.get_string());
        break;
    case boost::json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.get_array()) {
            if (!first)
                out += Style::kItemSeparator;
            first = false;
            appendValue<Style>(out, element);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& entry : value.get_object()) {
            if (!first)
                out += Style::kItemSeparator;
            first = false;
            Style::appendText(out, entry.key());
            out += Style::kKeySeparator;
            appendValue<Style>(out, entry.value());
        }
        out.push_back('}');
        break;
    }
    }
}

}  // namespace

std::string textForm(const JsonValue& value)
{
    std::string out;
    appendValue<TextFormStyle>(out, value);
    return out;
}

std::string toJsonText(const JsonValue& value)
{
    std::string out;
    appendValue<JsonStyle>(out, value);
    return out;
}

void appendJsonText(std::string& out, const JsonValue& value)
{
    appendValue<JsonStyle>(out, value);
}

QString textOf(const JsonValue& value)
{
    if (const auto* text = value.if_string())
        return toQString(*text);
    return QString::fromStdString(textForm(value));
}

// Well-formed UTF-8 decoded straight into UTF-16; anything else (a stray or cut sequence, an
// overlong form, a surrogate, a leading byte order mark, which Qt drops) is left to Qt, so the
// result is always QString::fromUtf8's. Texts of the workspace and the gateway are well-formed
// (the parser checked them), and this loop spends fewer instructions per character on them than
// Qt's general decoder.
QString toQString(boost::json::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const auto qt
        = [&text] { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); };
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return qt();
    // Never more UTF-16 units than bytes.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* to = begin;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *to++ = char16_t(c);
            ++p;
            continue;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return qt();
            const unsigned cp = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return qt();
            *to++ = char16_t(cp);
            p += 3;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return qt();
            *to++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3Fu));
            p += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80
                || (p[3] & 0xC0) != 0x80)
                return qt();
            const unsigned cp = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6)
                | (p[3] & 0x3Fu);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return qt();
            *to++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *to++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
        } else {
            return qt();
        }
    }
    out.truncate(to - begin);
    return out;
}

JsonString fromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return JsonString(boost::json::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

JsonArray jsonTextArray(const QStringList& texts)
{
    JsonArray out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        out.emplace_back(fromQString(text));
    return out;
}

}  // namespace taliro
