#include "core/json/lenient.h"

#include "core/json/small_block_resource.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cctype>
#include <cmath>
#include <limits>

namespace taliro {

QString textValue(const JsonValue& value)
{
    return value.is_null() ? QString() : textOf(value).trimmed();
}

JsonObject asMap(const JsonValue& value)
{
    // From the shared slabs, not the memory of the answer it came in: a page keeps such copies
    // across refreshes, and one kept would hold that answer's memory.
    if (const auto* object = value.if_object())
        return JsonObject(*object, SmallBlockResource::sharedStorage());
    return JsonObject(SmallBlockResource::sharedStorage());
}

std::vector<JsonObject> listOfMaps(const JsonValue& value)
{
    std::vector<JsonObject> out;
    if (const auto* array = value.if_array()) {
        out.reserve(array->size());
        for (const auto& element : *array)
            out.push_back(asMap(element));
    }
    return out;
}

namespace {

qint64 saturatingTruncate(double real)
{
    if (std::isnan(real))
        return 0;
    constexpr double kMax = 9223372036854775807.0;
    if (real >= kMax)
        return std::numeric_limits<qint64>::max();
    if (real <= -kMax)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(real));
}

std::optional<qint64> parseInteger(const QString& text)
{
    QStringView digits(text);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        base = 16;
        digits = digits.mid(2);
    }
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar ch : digits) {
        const bool ok = base == 10 ? (ch >= u'0' && ch <= u'9')
                                   : ch.unicode() < 128 && std::isxdigit(ch.unicode());
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (negative) {
        if (magnitude > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) + 1)
            return std::nullopt;
        return static_cast<qint64>(0 - magnitude);
    }
    if (magnitude > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return static_cast<qint64>(magnitude);
}

}  // namespace

qint64 intValue(const JsonValue& value)
{
    switch (value.kind()) {
    case boost::json::kind::int64:
        return value.get_int64();
    case boost::json::kind::uint64: {
        const auto v = value.get_uint64();
        return v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : static_cast<qint64>(v);
    }
    case boost::json::kind::double_:
        return saturatingTruncate(value.get_double());
    default:
        return parseInteger(textValue(value)).value_or(0);
    }
}

// ---- date-time ----

QDateTime AppDateTime::toQDateTime() const
{
    const qint64 ms = microsecondsSinceEpoch >= 0 ? microsecondsSinceEpoch / 1000
                                                  : -((-microsecondsSinceEpoch + 999) / 1000);
    return isUtc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                 : QDateTime::fromMSecsSinceEpoch(ms);
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date; months outside 1..12 roll over.
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day)
{
    year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    month = ((month - 1) % 12 + 12) % 12 + 1;
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yoe = year - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The instant of a local wall-clock time, resolved as the C library's mktime does: a time in the
// hour the clocks repeat in autumn is its first (summer-time) occurrence; a time in the hour they
// skip in spring keeps the offset in force before the change, so it reads as the same wall-clock
// time moved forward by the gap (02:30 on the New York change day is 03:30 local).
std::optional<qint64> localSecondsSinceEpoch(qint64 wallDays, qint64 wallSeconds)
{
    const QDate date = QDate(1970, 1, 1).addDays(wallDays);
    const QTime time(int(wallSeconds / 3600), int(wallSeconds / 60 % 60), int(wallSeconds % 60));
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local.toSecsSinceEpoch();
    // Qt has no reading for a time in the gap. A day before the wall-clock time (taken as if it
    // were UTC) lies before the change whatever the zone's offset, so its offset is the one in
    // force before the gap.
    const qint64 wallAsUtc = wallDays * 86400 + wallSeconds;
    const QDateTime before = QDateTime::fromSecsSinceEpoch(wallAsUtc - 86400, Qt::LocalTime);
    if (!before.isValid())
        return std::nullopt;
    return wallAsUtc - before.offsetFromUtc();
}

const QRegularExpression& isoPattern()
{
    static const QRegularExpression kPattern(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    return kPattern;
}

// What an ISO 8601 text holds, as the pattern reads it.
struct IsoFields
{
    qint64 year = 0;
    qint64 month = 0;
    qint64 day = 0;
    qint64 hour = 0;
    qint64 minute = 0;
    qint64 second = 0;
    qint64 micro = 0;  // the first six digits of the fraction
    bool hasZone = false;
    qint64 offsetMinutes = 0;
};

std::optional<IsoFields> patternIsoFields(const QString& text)
{
    const auto match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toLongLong(); };
    IsoFields f;
    f.year = number(1);
    f.month = number(2);
    f.day = number(3);
    f.hour = number(4);
    f.minute = number(5);
    f.second = number(6);
    const QString fraction = match.captured(7);
    for (int i = 0; i < 6; ++i)
        f.micro = f.micro * 10 + (i < fraction.size() ? fraction[i].unicode() - u'0' : 0);
    f.hasZone = !match.captured(8).isEmpty();
    if (!match.captured(9).isEmpty()) {
        f.offsetMinutes = number(10) * 60 + number(11);
        if (match.captured(9) == QLatin1String("-"))
            f.offsetMinutes = -f.offsetMinutes;
    }
    return f;
}

// The fields of the form servers write, "2024-05-01T08:30:00" with an optional fraction after a
// point and an optional "Z" or "+08:00", read straight from the text's bytes (the pattern reads
// the same fields from it, at many times the cost); nothing for any other text.
std::optional<IsoFields> commonIsoFields(std::string_view text)
{
    const auto digits = [&](std::size_t at, std::size_t count, qint64& out) {
        if (at + count > text.size())
            return false;
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    IsoFields f;
    if (!digits(0, 4, f.year) || text.size() < 19 || text[4] != '-' || !digits(5, 2, f.month)
        || text[7] != '-' || !digits(8, 2, f.day) || text[10] != 'T' || !digits(11, 2, f.hour)
        || text[13] != ':' || !digits(14, 2, f.minute) || text[16] != ':'
        || !digits(17, 2, f.second))
        return std::nullopt;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == first)
            return std::nullopt;
        for (std::size_t i = 0; i < 6; ++i)
            f.micro = f.micro * 10 + (first + i < at ? text[first + i] - '0' : 0);
    }
    if (at == text.size())
        return f;
    if (text[at] == 'Z' || text[at] == 'z') {
        if (at + 1 != text.size())
            return std::nullopt;
        f.hasZone = true;
        return f;
    }
    qint64 hours = 0;
    qint64 minutes = 0;
    if ((text[at] != '+' && text[at] != '-') || text.size() != at + 6 || !digits(at + 1, 2, hours)
        || text[at + 3] != ':' || !digits(at + 4, 2, minutes))
        return std::nullopt;
    f.hasZone = true;
    f.offsetMinutes = (text[at] == '-' ? -1 : 1) * (hours * 60 + minutes);
    return f;
}

std::optional<AppDateTime> fromIsoFields(const IsoFields& f)
{
    if (f.year < -271821 || f.year > 275760)
        return std::nullopt;
    const qint64 days = daysFromCivil(f.year, f.month, f.day);
    const qint64 secondsOfDay = f.hour * 3600 + f.minute * 60 + f.second;
    const qint64 micro = f.micro;
    AppDateTime out;
    out.isUtc = f.hasZone;
    if (f.hasZone) {
        out.microsecondsSinceEpoch
            = ((days * 86400 + secondsOfDay) - f.offsetMinutes * 60) * 1000000 + micro;
        return out;
    }
    // Local wall-clock time: let the time zone rules place it. Fields past their range (hour 24,
    // second 60, day 32 ...) roll over into the next unit first, so the wall clock is kept also
    // on days when the clocks change.
    const qint64 wallDays = days + secondsOfDay / 86400;
    const qint64 wallSeconds = secondsOfDay % 86400;
    const auto seconds = localSecondsSinceEpoch(wallDays, wallSeconds);
    if (!seconds)
        return std::nullopt;
    out.microsecondsSinceEpoch = *seconds * 1000000 + micro;
    return out;
}

std::optional<AppDateTime> parseIso(const QString& text)
{
    const std::optional<IsoFields> fields = patternIsoFields(text);
    return fields ? fromIsoFields(*fields) : std::nullopt;
}

}  // namespace

std::optional<AppDateTime> parseAppDateTime(const JsonValue& value)
{
    if (const boost::json::string* raw = value.if_string()) {
        // The common form has no blanks to trim and reads the same without the pattern.
        if (const std::optional<IsoFields> fields
            = commonIsoFields(std::string_view(raw->data(), raw->size())))
            return fromIsoFields(*fields);
    }
    const QString text = textValue(value);
    if (text.isEmpty())
        return std::nullopt;
    if (auto parsed = parseIso(text))
        return parsed;
    QString withT = text;
    const auto space = withT.indexOf(u' ');
    if (space >= 0)
        withT[space] = u'T';
    if (auto parsed = parseIso(withT))
        return parsed;
    // A well-formed text without a zone is a local time and is never read as UTC instead.
    if (isoPattern().match(withT).hasMatch())
        return std::nullopt;
    return parseIso(withT + u'Z');
}

namespace {

struct CivilDate
{
    qint64 year;
    int month;
    int day;
};

// The proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2), month, day};
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

QString formatAppDateTime(const AppDateTime& time)
{
    qint64 micros = time.microsecondsSinceEpoch;
    if (!time.isUtc) {
        // The local wall clock of that instant: shift by the zone's offset at that time.
        const qint64 ms = floorDiv(micros, 1000);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
        micros += qint64(local.offsetFromUtc()) * 1000000;
    }
    const qint64 days = floorDiv(micros, qint64(86400) * 1000000);
    const qint64 microOfDay = micros - days * qint64(86400) * 1000000;
    const CivilDate date = civilFromDays(days);
    const qint64 seconds = microOfDay / 1000000;
    const qint64 micro = microOfDay % 1000000;
    QString year;
    if (date.year >= 0 && date.year <= 9999)
        year = QStringLiteral("%1").arg(date.year, 4, 10, QLatin1Char('0'));
    else
        year = (date.year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
            + QStringLiteral("%1").arg(date.year < 0 ? -date.year : date.year, 6, 10,
                                       QLatin1Char('0'));
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString out = year + u'-' + two(date.month) + u'-' + two(date.day) + u'T' + two(seconds / 3600)
        + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60) + u'.'
        + QStringLiteral("%1").arg(micro / 1000, 3, 10, QLatin1Char('0'));
    if (micro % 1000 != 0)
        out += QStringLiteral("%1").arg(micro % 1000, 3, 10, QLatin1Char('0'));
    if (time.isUtc)
        out += u'Z';
    return out;
}

const JsonObject* firstMapWhereOrNull(const std::vector<JsonObject>& list,
                                      const std::function<bool(const JsonObject&)>& test)
{
    for (const auto& map : list) {
        if (test(map))
            return &map;
    }
    return nullptr;
}

QString displayName(const JsonObject& user)
{
    const JsonValue& name = field(user, "name");
    if (!name.is_null())
        return textOf(name);
    const JsonValue& account = field(user, "account");
    if (!account.is_null())
        return textOf(account);
    return QStringLiteral("用户");
}

QString roleName(const QString& code)
{
    static const QHash<QString, QString> kLabels{
        {QStringLiteral("platform_admin"), QStringLiteral("平台管理员")},
        {QStringLiteral("tenant_admin"), QStringLiteral("企业负责人")},
        {QStringLiteral("admin"), QStringLiteral("企业管理员")},
        {QStringLiteral("sales"), QStringLiteral("销售")},
        {QStringLiteral("sales_b"), QStringLiteral("B端销售")},
        {QStringLiteral("sales_c"), QStringLiteral("C端销售")},
        {QStringLiteral("teacher"), QStringLiteral("伴学老师")},
        {QStringLiteral("planner"), QStringLiteral("规划老师")},
        {QStringLiteral("advisor"), QStringLiteral("班主任")},
        {QStringLiteral("student"), QStringLiteral("学生")},
        {QStringLiteral("parent"), QStringLiteral("家长")},
    };
    return kLabels.value(code, code);
}

QStringList splitTags(const QString& text)
{
    // White space in the Unicode sense: the ideographic space of Chinese input splits too.
    static const QRegularExpression kSeparators(QStringLiteral("[、,，;\\s]+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (const QString& piece : text.split(kSeparators)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out.push_back(trimmed);
    }
    return out;
}

}  // namespace taliro
