#include "core/subject_planning/subject_planning_reports.h"

#include "core/json/lenient.h"
#include "core/json/record_readers.h"
#include "core/json/numbers.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string_view>

namespace taliro::subject_planning {

namespace {

using records::map;
using records::maps;
using records::text;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

bool absent(const JsonValue& value)
{
    return value.is_null();
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kMax : kMin;
    return sum;
}

qint64 truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return kMax;
    if (value <= -9223372036854775808.0)
        return kMin;
    return static_cast<qint64>(value);
}

QString count(qint64 value)
{
    return QString::number(value);
}

}  // namespace

double reportNumber(const JsonValue& value)
{
    return parseDecimalNumber(value).value_or(0.0);
}

qint64 reportInteger(const JsonValue& value)
{
    if (const auto whole = parseWholeNumber(value))
        return *whole;
    if (value.is_uint64())
        return kMax;  // only values above the signed range get here
    if (const auto number = parseDecimalNumber(value))
        return truncated(*number);
    return 0;
}

qint64 amountCents(const JsonValue& value)
{
    if (const auto whole = parseWholeNumber(value)) {
        qint64 cents = 0;
        if (__builtin_mul_overflow(*whole, qint64(100), &cents))
            return *whole > 0 ? kMax : kMin;
        return cents;
    }
    const auto number = parseDecimalNumber(value);
    if (!number)
        return 0;
    // Each amount is rounded to whole cents before it is summed, so ten orders of 19.9 add up
    // to exactly 199 (the double nearest 1990 cents is 1989.999…).
    const double scaled = *number * 100.0;
    if (!std::isfinite(scaled))
        return *number > 0 ? kMax : kMin;
    return truncated(std::round(scaled));  // std::round: halves away from zero
}

QString formatMoneyCents(qint64 cents)
{
    const bool negative = cents < 0;
    // The magnitude of the smallest value does not fit a signed 64-bit number.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 whole = magnitude / 100;
    const quint64 rest = magnitude % 100;
    QString result = QStringLiteral("¥");
    if (negative)
        result += QLatin1Char('-');
    result += QString::number(whole);
    if (rest != 0)
        result += QStringLiteral(".%1").arg(rest, 2, 10, QLatin1Char('0'));
    return result;
}

namespace {

// The label of a status given as the document's UTF-8; null for a status without a fixed label.
QString fixedStatusLabel(std::string_view status)
{
    if (status == "finance_pending")
        return QStringLiteral("待财务确认");
    if (status == "finance_confirmed")
        return QStringLiteral("财务已确认");
    if (status == "dispatcher_pending")
        return QStringLiteral("待调度排课");
    if (status == "scheduled")
        return QStringLiteral("已排课");
    if (status == "completed")
        return QStringLiteral("已完成");
    if (status.empty())
        return QStringLiteral("处理中");
    return {};
}

}  // namespace

QString financeStatusLabel(const QString& status)
{
    const QByteArray utf8 = status.toUtf8();
    const QString label
        = fixedStatusLabel(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    return label.isNull() ? status : label;
}

QString nameInitial(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("师");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

QString lessonRate(qint64 valid, qint64 lessons)
{
    if (lessons == 0)
        return QStringLiteral("0%");
    const __int128 numerator = static_cast<__int128>(valid) * 100;
    const __int128 denominator = lessons;
    // Halves away from zero, exactly.
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    const __int128 absDenominator = denominator < 0 ? -denominator : denominator;
    if (twice >= absDenominator)
        quotient += ((numerator < 0) != (denominator < 0)) ? -1 : 1;
    const qint64 percent = quotient > kMax ? kMax
        : quotient < kMin                  ? kMin
                                           : static_cast<qint64>(quotient);
    return QString::number(percent) + QLatin1Char('%');
}

namespace {

// The report walks tens of thousands of orders. What it only compares or copies into a line (the
// sort time, the status, the ids and names) is read as the document's own UTF-8, trimmed in
// place, and decoded once, straight into the line that shows it.

// The code point that starts at `at`; the document's strings are valid UTF-8 (checked by the
// parser).
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t* length)
{
    const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(text[i])); };
    const char32_t lead = byte(at);
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        *length = 2;
        return ((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F);
    }
    if (lead < 0xF0) {
        *length = 3;
        return ((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    }
    *length = 4;
    return ((lead & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6)
        | (byte(at + 3) & 0x3F);
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Without the white space QString::trimmed() takes off either end.
std::string_view trimmedUtf8(std::string_view text)
{
    std::size_t length = 0;
    while (!text.empty() && QChar::isSpace(codePointAt(text, 0, &length)))
        text.remove_prefix(length);
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && isContinuation(text[start]))
            --start;
        if (!QChar::isSpace(codePointAt(text, start, &length)))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// QString::compare of the two texts: UTF-16 code unit by code unit. UTF-8's byte order is code
// point order, which differs from it only between a code point above U+FFFF (a surrogate pair,
// 0xD800 first) and one from U+E000 to U+FFFF.
int compareAsUtf16(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common)
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    // Back to the start of the first code point that differs (its lead bytes are shared).
    while (i > 0 && isContinuation(a[i]))
        --i;
    std::size_t length = 0;
    const char32_t ca = codePointAt(a, i, &length);
    const char32_t cb = codePointAt(b, i, &length);
    const auto firstUnit
        = [](char32_t c) { return c > 0xFFFF ? char32_t(0xD800 + ((c - 0x10000) >> 10)) : c; };
    if (firstUnit(ca) != firstUnit(cb))
        return firstUnit(ca) < firstUnit(cb) ? -1 : 1;
    return ca < cb ? -1 : 1;  // one high surrogate: the low ones order as the code points do
}

// Appends valid UTF-8, decoded in place into `out` (one UTF-16 unit per byte at the most).
void appendUtf8(QString& out, std::string_view utf8)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(utf8.size()));
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + at;
    char16_t* write = begin;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = codePointAt(utf8, i, &length);
        i += length;
        if (c > 0xFFFF) {
            *write++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *write++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *write++ = char16_t(c);
        }
    }
    out.resize(at + (write - begin));
}

void appendNumber(QString& out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(QLatin1String(digits, end - digits));
}

// The trimmed text form of values as UTF-8: a string's own bytes; the text form of anything else
// (a number, a flag) is made once and kept here for as long as the views are used.
class Utf8Texts
{
public:
    std::string_view of(const JsonValue& value)
    {
        if (const auto* string = value.if_string())
            return trimmedUtf8(std::string_view(string->data(), string->size()));
        if (value.is_null())
            return {};
        m_made.push_back(textValue(value).toUtf8());
        return std::string_view(m_made.back().constData(), std::size_t(m_made.back().size()));
    }

private:
    std::deque<QByteArray> m_made;  // never moves what it holds
};

// What every order of one plan shares.
struct PlanInfo
{
    QString id;  // the plan's id as text
    QString studentName;  // as text; empty when none
};

// The fields of an order the report reads, found in one pass over the order's entries (a missing
// one is null).
struct OrderFields
{
    const JsonValue* id;
    const JsonValue* subjectName;
    const JsonValue* subjectId;
    const JsonValue* courseType;
    const JsonValue* type;
    const JsonValue* lessonCount;
    const JsonValue* hours;
    const JsonValue* amount;
    const JsonValue* status;
    const JsonValue* createdAt;
};

OrderFields orderFields(const JsonObject& order)
{
    static const JsonValue kNull;
    OrderFields f{&kNull, &kNull, &kNull, &kNull, &kNull, &kNull, &kNull, &kNull, &kNull, &kNull};
    for (const auto& entry : order) {
        const std::string_view key(entry.key().data(), entry.key().size());
        const JsonValue* value = &entry.value();
        if (key == "id")
            f.id = value;
        else if (key == "createdAt")
            f.createdAt = value;
        else if (key == "status")
            f.status = value;
        else if (key == "amount")
            f.amount = value;
        else if (key == "subjectName")
            f.subjectName = value;
        else if (key == "lessonCount")
            f.lessonCount = value;
        else if (key == "courseType")
            f.courseType = value;
        else if (key == "subjectId")
            f.subjectId = value;
        else if (key == "type")
            f.type = value;
        else if (key == "hours")
            f.hours = value;
    }
    return f;
}

struct OrderRef
{
    const JsonObject* order;
    OrderFields fields;
    const PlanInfo* plan;
};

// What an order is sorted by: its time text and, packed for quick comparison, the first 16
// bytes of it as two big-endian words. Byte order is UTF-16 order while no byte is 0xEE or above
// (no code point from U+E000 up), so such a prefix decides alone where the words differ.
struct SortKey
{
    std::uint64_t high;
    std::uint64_t low;
    std::string_view text;
    std::uint32_t position;  // in document order: equal times keep it
    bool plain;

    SortKey(std::string_view time, std::uint32_t at)
        : high(0), low(0), text(time), position(at), plain(true)
    {
        unsigned char bytes[16] = {};
        const std::size_t n = std::min<std::size_t>(time.size(), 16);
        for (std::size_t i = 0; i < n; ++i) {
            bytes[i] = static_cast<unsigned char>(time[i]);
            plain = plain && bytes[i] < 0xEE;
        }
        for (int i = 0; i < 8; ++i) {
            high = (high << 8) | bytes[i];
            low = (low << 8) | bytes[8 + i];
        }
    }

    // Greatest time first, then document order.
    friend bool operator<(const SortKey& a, const SortKey& b)
    {
        if (a.plain && b.plain && (a.high != b.high || a.low != b.low))
            return a.high != b.high ? a.high > b.high : a.low > b.low;
        const int compared = compareAsUtf16(a.text, b.text);
        return compared != 0 ? compared > 0 : a.position < b.position;
    }
};

// The orders of all plans sorted by the "createdAt" text, greatest first; equal times keep the
// document's order, so orders without a time come last in it. `plans` and `texts` hold what the
// entries point to.
std::vector<OrderRef> sortedOrders(const SectionedDocument& document, std::vector<PlanInfo>& plans,
                                   Utf8Texts& texts)
{
    const auto planObjects = maps(field(document, "plans"));
    plans.clear();
    plans.reserve(planObjects.size());  // the entries point into it: never reallocated
    std::vector<OrderRef> refs;
    std::vector<SortKey> keys;
    for (const JsonObject* plan : planObjects) {
        plans.push_back({textValue(field(*plan, "id")), textValue(field(*plan, "studentName"))});
        for (const JsonObject* order : maps(field(map(field(*plan, "payment")), "orders"))) {
            refs.push_back({order, orderFields(*order), &plans.back()});
            keys.emplace_back(texts.of(*refs.back().fields.createdAt), std::uint32_t(keys.size()));
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<OrderRef> sorted;
    sorted.reserve(refs.size());
    for (const SortKey& key : keys)
        sorted.push_back(refs[key.position]);
    return sorted;
}

}  // namespace

std::vector<JsonObject> paymentOrders(const SectionedDocument& document)
{
    std::vector<PlanInfo> plans;
    Utf8Texts texts;
    const std::vector<OrderRef> refs = sortedOrders(document, plans, texts);
    std::vector<JsonObject> result;
    result.reserve(refs.size());
    for (const OrderRef& ref : refs) {
        JsonObject order = *ref.order;
        order["_planId"] = jsonText(ref.plan->id);
        order["_studentName"] = jsonText(ref.plan->studentName);
        result.push_back(std::move(order));
    }
    return result;
}

FinanceReport financeReport(const SectionedDocument& document)
{
    QHash<QString, const JsonObject*> handoffs;
    for (const JsonObject* record : maps(field(document, "customerInvitationHandoffs")))
        handoffs.insert(textValue(field(*record, "planId")), record);  // a later record wins

    std::vector<PlanInfo> plans;
    Utf8Texts texts;
    const std::vector<OrderRef> orders = sortedOrders(document, plans, texts);
    // Per plan once: its hand-over and the line's two fixed parts.
    struct PlanLines
    {
        QString titleStart;  // "林晓 · "
        QString ownerPart;  // " · 客户归属 王芳（招生顾问）", or empty
    };
    std::vector<PlanLines> planLines;
    planLines.reserve(plans.size());
    for (const PlanInfo& plan : plans) {
        PlanLines lines;
        lines.titleStart
            = (plan.studentName.isEmpty() ? QStringLiteral("未命名学生") : plan.studentName)
            + QStringLiteral(" · ");
        const auto handoff = handoffs.constFind(plan.id);
        if (handoff != handoffs.constEnd()) {
            const JsonObject& owner = map(field(**handoff, "owner"));
            lines.ownerPart = QStringLiteral(" · 客户归属 ")
                + text(field(owner, "name"), QStringLiteral("待确认")) + QStringLiteral("（")
                + text(field(owner, "positionName"), QStringLiteral("岗位待确认"))
                + QStringLiteral("）");
        }
        planLines.push_back(std::move(lines));
    }

    static const QString kKeyPrefix = QStringLiteral("finance-order-");
    static const QString kLessons = QStringLiteral(" 课时 · 订单 ");
    static const QString kDot = QStringLiteral(" · ");
    FinanceReport report;
    report.orders.reserve(orders.size());
    QHash<qint64, QString> amounts;  // the same amounts recur: each is written once and shared
    qint64 total = 0;
    qint64 confirmedTotal = 0;
    qint64 confirmed = 0;
    qint64 pending = 0;
    for (const OrderRef& ref : orders) {
        const PlanLines& lines = planLines[std::size_t(ref.plan - plans.data())];
        const OrderFields& f = ref.fields;
        const std::string_view status = texts.of(*f.status);
        const qint64 cents = amountCents(*f.amount);
        total = saturatingAdd(total, cents);
        if (status == "finance_confirmed" || status == "scheduled" || status == "completed") {
            ++confirmed;
            confirmedTotal = saturatingAdd(confirmedTotal, cents);
        } else if (status == "finance_pending") {
            ++pending;
        }

        FinanceOrderRow row;
        const std::string_view id = texts.of(*f.id);
        row.key.reserve(kKeyPrefix.size() + qsizetype(id.size()));
        row.key.append(kKeyPrefix);
        appendUtf8(row.key, id);

        std::string_view subject = texts.of(*f.subjectName);
        if (subject.empty())
            subject = texts.of(*f.subjectId);
        row.title.reserve(lines.titleStart.size() + qsizetype(subject.size()) + 5);
        row.title.append(lines.titleStart);
        if (subject.empty())
            row.title.append(QStringLiteral("未指定学科"));
        else
            appendUtf8(row.title, subject);

        std::string_view course = texts.of(*f.courseType);
        if (course.empty())
            course = texts.of(*f.type);
        const JsonValue& lessons = absent(*f.lessonCount) ? *f.hours : *f.lessonCount;
        row.subtitle.reserve(qsizetype(course.size() + id.size()) + 32 + lines.ownerPart.size());
        if (course.empty())
            row.subtitle.append(QStringLiteral("课程"));
        else
            appendUtf8(row.subtitle, course);
        row.subtitle.append(kDot);
        appendNumber(row.subtitle, reportInteger(lessons));
        row.subtitle.append(kLessons);
        appendUtf8(row.subtitle, id);
        row.subtitle.append(lines.ownerPart);

        auto amount = amounts.constFind(cents);
        if (amount == amounts.constEnd())
            amount = amounts.insert(cents, formatMoneyCents(cents));
        row.amount = *amount;
        row.statusLabel = fixedStatusLabel(status);
        if (row.statusLabel.isNull())
            appendUtf8(row.statusLabel, status);
        report.orders.push_back(std::move(row));
    }
    report.metrics = {
        {QStringLiteral("订单"), count(qint64(orders.size())), QStringLiteral("成交与续费")},
        {QStringLiteral("订单金额"), formatMoneyCents(total), QStringLiteral("服务器明细合计")},
        {QStringLiteral("已确认"), count(confirmed), formatMoneyCents(confirmedTotal)},
        {QStringLiteral("待财务确认"), count(pending), QStringLiteral("请在交付与调度中核对凭证")},
    };
    return report;
}

TeacherReport teacherReport(const SectionedDocument& document)
{
    TeacherReport report;
    qint64 lessonsTotal = 0;
    qint64 validTotal = 0;
    const auto entries = maps(field(document, "teacherReports"));
    report.teachers.reserve(entries.size());
    for (const JsonObject* entry : entries) {
        const qint64 lessons = reportInteger(field(*entry, "lessonCount"));
        const qint64 valid = reportInteger(field(*entry, "validLessonCount"));
        lessonsTotal = saturatingAdd(lessonsTotal, lessons);
        validTotal = saturatingAdd(validTotal, valid);

        TeacherReportRow row;
        row.initial = nameInitial(text(field(*entry, "teacherName"), QStringLiteral("师")));
        row.name = text(field(*entry, "teacherName"), QStringLiteral("未分配老师"));
        row.counts = count(reportInteger(field(*entry, "studentCount")))
            + QStringLiteral(" 名学生 · 规划 ")
            + count(reportInteger(field(*entry, "planningCount"))) + QStringLiteral(" · 伴学 ")
            + count(reportInteger(field(*entry, "companionCount")));
        row.period = text(field(*entry, "weekLabel"), QStringLiteral("本周"))
            + QStringLiteral(" · ") + text(field(*entry, "monthLabel"));
        row.rate = count(valid) + QLatin1Char('/') + count(lessons) + QStringLiteral(" 有效 · ")
            + count(reportInteger(field(*entry, "serviceRate"))) + QLatin1Char('%');
        row.progress = lessons == 0 ? 0.0 : std::clamp(double(valid) / double(lessons), 0.0, 1.0);
        const qint64 unsent = reportInteger(field(*entry, "unsentFeedbackCount"));
        if (unsent > 0)
            row.unsent = count(unsent) + QStringLiteral(" 条反馈待发送");
        report.teachers.push_back(std::move(row));
    }
    report.metrics = {
        {QStringLiteral("教师"), count(qint64(entries.size())), QStringLiteral("本期有上课记录")},
        {QStringLiteral("课次"), count(lessonsTotal), QStringLiteral("服务器汇总")},
        {QStringLiteral("有效课次"), count(validTotal), QStringLiteral("反馈已发送")},
        {QStringLiteral("有效率"), lessonRate(validTotal, lessonsTotal),
         QStringLiteral("有效课次 / 总课次")},
    };
    return report;
}

}  // namespace taliro::subject_planning
