/*
 * Turns user or server text and JSON values into a 64-bit integer or a finite double, giving
 * nothing instead of a default, so the caller picks the fallback. Each reader has a text form that
 * holds the rules and a JSON form that switches on the value's kind and hands strings to the text
 * form. Integers are accumulated digit by digit with a range check, while decimals are first
 * checked for shape and then converted by std::from_chars. No state is kept between calls.
 */
#include "core/json/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace taliro {

namespace {

// Narrower than QChar::isDigit, which also accepts digits of other scripts; subtracting u'0' is
// right only for these ten.
bool isAsciiDigit(QChar ch)
{
    return ch.unicode() >= u'0' && ch.unicode() <= u'9';
}

// The trimmed text as ASCII, or nothing when any character is outside ASCII.
std::optional<std::string> asciiOf(QStringView text)
{
    // Only the ends are trimmed: a blank inside the text stays and later fails the shape check.
    const QStringView trimmed = text.trimmed();
    std::string out;
    out.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const QChar ch : trimmed) {
        if (ch.unicode() >= 128)
            return std::nullopt;
        out.push_back(static_cast<char>(ch.unicode()));
    }
    return out;
}

}  // namespace

std::optional<qint64> parseWholeNumber(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    QStringView digits = trimmed;
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    constexpr qulonglong kMax = static_cast<qulonglong>(std::numeric_limits<qint64>::max());
    // The negative range reaches one further than the positive one, so the sign has to be known
    // before the digits are read.
    const qulonglong limit = negative ? kMax + 1 : kMax;
    qulonglong magnitude = 0;
    for (const QChar ch : digits) {
        if (!isAsciiDigit(ch))
            return std::nullopt;
        const unsigned digit = ch.unicode() - u'0';
        // Tested before multiplying, so the magnitude never passes the limit. With
        // 922337203685477580 read and 8 next, the positive bound is 922337203685477579 and the
        // text is refused; the negative bound is 922337203685477580, so the minimum still passes.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The minimum's magnitude does not fit in qint64, so it cannot be cast and then negated like
    // the others.
    if (negative)
        return magnitude == kMax + 1 ? std::numeric_limits<qint64>::min()
                                     : -static_cast<qint64>(magnitude);
    return static_cast<qint64>(magnitude);
}

std::optional<qint64> parseWholeNumber(const JsonValue& value)
{
    switch (value.kind()) {
    case boost::json::kind::int64:
        return value.get_int64();
    case boost::json::kind::uint64:
        // Too large a value gives nothing here, where intValue would saturate.
        if (value.get_uint64() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(value.get_uint64());
    case boost::json::kind::string:
        return parseWholeNumber(QStringView(toQString(value.get_string())));
    default:
        return std::nullopt;
    }
}

std::optional<double> parseDecimalNumber(QStringView text)
{
    const auto ascii = asciiOf(text);
    if (!ascii || ascii->empty())
        return std::nullopt;
    const std::string& s = *ascii;
    // Shape check first: [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++mantissaDigits;
    }
    // Digits on either side of the point count, so "5." and ".5" pass while "." and "+" do not.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // Anything left over refuses the whole text: "0x10" stops at the "x", "1.2.3" at the second
    // point.
    if (i != s.size())
        return std::nullopt;
    // from_chars rejects a leading '+'.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    double result = 0;
    const auto [end, error] = std::from_chars(begin, s.data() + s.size(), result);
    // A text of the right shape can still be out of range: "1e999" ends here with an error code.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<double> parseDecimalNumber(const JsonValue& value)
{
    switch (value.kind()) {
    case boost::json::kind::int64:
        // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
        return static_cast<double>(value.get_int64());
    case boost::json::kind::uint64:
        return static_cast<double>(value.get_uint64());
    case boost::json::kind::double_:
        return std::isfinite(value.get_double()) ? std::optional<double>(value.get_double())
                                                 : std::nullopt;
    case boost::json::kind::string:
        return parseDecimalNumber(QStringView(toQString(value.get_string())));
    default:
        return std::nullopt;
    }
}

}  // namespace taliro
