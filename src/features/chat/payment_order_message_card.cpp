/*
 * Turns a payment message into display lines once, at construction, and then measures, paints and
 * reads out those lines without going back to the message. Loosely typed values pass through the
 * number, list and text readers first, so absent or odd ones end as defaults. Measuring, painting
 * and the link rectangle share the same constants, fonts and width rule; a change to the stacking
 * in one must be made in the others, or the card's edge and the clickable link drift from what is
 * drawn.
 */
#include "features/chat/payment_order_message_card.h"

#include "core/json/lenient.h"
#include "core/json/numbers.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <limits>

namespace taliro::chat {

namespace {

const QColor kGreen = ui::theme::color(ui::theme::kSuccessIcon);
const QColor kAmber = ui::theme::color(ui::theme::kAttentionInk);
const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kSlateFill = ui::theme::color(ui::theme::kSubtleFill);
const QColor kSlateBorder = ui::theme::color(ui::theme::kStrongOutline);
const QColor kSlateText = ui::theme::color(ui::theme::kMutedText);
const QColor kText = ui::theme::color(ui::theme::kText);

constexpr qreal kPadding = 14;
constexpr qreal kHeaderHeight = 24;
constexpr qreal kLineHeight = 22;
constexpr qreal kGap = 6;
constexpr qreal kLinkHeight = 26;

// Measuring and painting both take their fonts from here; text measured in one font and drawn in
// another would no longer fit its rectangle.
QFont font(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Trimming makes a value of blanks count as empty, so it adds no line to the card.
QString trimmedText(const JsonObject& message, const char* key)
{
    return textValue(field(message, key)).trimmed();
}

}  // namespace

double paymentNumber(const JsonValue& value)
{
    // Numbers and numeric texts alike; non-finite values ("1e400", "NaN") read as 0.
    return parseDecimalNumber(value).value_or(0.0);
}

qint64 paymentInteger(const JsonValue& value)
{
    // 2.5 gives 3 and -2.5 gives -3. The value must not be NaN: it would fail both range tests
    // below and reach the cast.
    const double rounded = std::round(paymentNumber(value));  // halves away from zero
    constexpr double kMax = 9223372036854774784.0;  // the largest double below 2^63
    // Casting a double outside the qint64 range is undefined behaviour, so the ends are caught
    // before the cast.
    if (rounded >= kMax)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -kMax)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(rounded);
}

QStringList paymentList(const JsonValue& value)
{
    QStringList names;
    // Anything but an array counts as no entries, which paymentOrderLines turns into its
    // placeholder text. Order and duplicates are kept.
    if (!value.is_array())
        return names;
    for (const JsonValue& entry : value.as_array()) {
        const QString name = textValue(entry).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString paymentAmountText(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0");
    // The test is on the exact value, not on the printed one: 80.0 gives "80", but 79.999 is not
    // whole and gives "80.00".
    if (amount == std::round(amount))
        return QString::number(amount, 'f', 0);
    return QString::number(amount, 'f', 2);
}

PaymentStatusPill paymentStatusPill(const QString& code)
{
    // The match is exact and case-sensitive; an empty or unknown code falls through to the last
    // pill, so a payment is never shown as scheduled by default.
    if (code == QLatin1String("scheduled"))
        return {QStringLiteral("已排课"), kGreen};
    if (code == QLatin1String("dispatcher_pending"))
        return {QStringLiteral("待排课"), kAmber};
    return {QStringLiteral("待财务核验"), kAmber};
}

PaymentOrderLines paymentOrderLines(const JsonObject& message)
{
    PaymentOrderLines lines;
    const QStringList subjects = paymentList(field(message, "paymentSubjects"));
    lines.subjects
        = subjects.isEmpty() ? QStringLiteral("未指定学科") : subjects.join(QStringLiteral("、"));
    lines.lessonsAndAmount = QStringLiteral("共 ")
        + QString::number(paymentInteger(field(message, "paymentLessonCount")))
        + QStringLiteral(" 课时 · ¥")
        + paymentAmountText(paymentNumber(field(message, "paymentAmount")));
    // The merchant is only a suffix of the method: without a method the whole line stays empty,
    // even when a merchant is given.
    const QString method = trimmedText(message, "paymentMethodName");
    const QString merchant = trimmedText(message, "paymentMerchantLabel");
    if (!method.isEmpty())
        lines.method = QStringLiteral("收款方式：") + method
            + (merchant.isEmpty() ? QString() : QStringLiteral(" · ") + merchant);
    // The status code is compared as it stands: blanks count.
    const JsonValue& status = field(message, "paymentStatus");
    lines.status = paymentStatusPill(status.is_null() ? QString() : textOf(status));
    return lines;
}

PaymentOrderMessageCard::PaymentOrderMessageCard(const JsonObject& message, bool hasLink)
    : m_lines(paymentOrderLines(message)), m_hasLink(hasLink)
{ }

qreal PaymentOrderMessageCard::width(qreal availableWidth) const
{
    // 500 available gives 360, 300 gives 300, and 100 gives 160: below the minimum the card is
    // wider than its room, but its inner width never drops under 132.
    return std::max<qreal>(160, std::min<qreal>(kWidth, availableWidth));
}

qreal PaymentOrderMessageCard::noteHeight(qreal cardWidth) const
{
    // The width and font must match those paint() uses for the note, or it would wrap into a
    // different number of lines. The 1000 is only room to wrap in; the height returned is that of
    // the text, rounded up.
    const QFontMetricsF metrics(font(ui::theme::type::kCaption));
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, cardWidth - 2 * kPadding, 1000),
                                               Qt::TextWordWrap, kPaymentNote);
    return std::ceil(bounds.height());
}

qreal PaymentOrderMessageCard::measure(qreal availableWidth) const
{
    const qreal w = width(availableWidth);
    // Adds up the same steps paint() walks through. With no method and no link this comes to 108
    // plus the note; the method adds 22 and the link 32.
    qreal h = kPadding + kHeaderHeight + kGap + 2 * kLineHeight;
    if (!m_lines.method.isEmpty())
        h += kLineHeight;
    h += kGap + noteHeight(w);
    if (m_hasLink)
        h += kGap + kLinkHeight;
    return h + kPadding;
}

QRectF PaymentOrderMessageCard::linkRect(const QRectF& box) const
{
    if (!m_hasLink)
        return {};
    const qreal w = width(box.width());
    const qreal h = measure(box.width());
    const QFontMetricsF metrics(font(ui::theme::type::kSmall, true));
    // The 30 covers the 24 by which paint() indents the text past its glyph, and 6 after it.
    const qreal linkWidth = metrics.horizontalAdvance(kPaymentDeliveryLink) + 30;
    // Placed from the card's bottom right corner, using the measured height rather than the box's,
    // so a taller box does not move the link.
    return QRectF(box.left() + w - kPadding - linkWidth, box.top() + h - kPadding - kLinkHeight,
                  linkWidth, kLinkHeight);
}

void PaymentOrderMessageCard::paint(QPainter& p, const QRectF& box) const
{
    const qreal w = width(box.width());
    const QRectF card(box.left(), box.top(), w, measure(box.width()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kSlateBorder, 1));
    p.setBrush(kSlateFill);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const qreal left = card.left() + kPadding;
    const qreal inner = w - 2 * kPadding;
    qreal y = card.top() + kPadding;

    // Header: icon, title, status pill.
    ui::paintGlyph(p, QRectF(left, y + 3, 18, 18), ui::Glyph::money, kBlue);
    const QFont pillFont = font(ui::theme::type::kCaption, true);
    const qreal pillWidth = QFontMetricsF(pillFont).horizontalAdvance(m_lines.status.label) + 18;
    const QRectF pill(left + inner - pillWidth, y + 1, pillWidth, 22);
    // Only this copy is made faint; the label below is drawn in the full status colour.
    QColor pillFill = m_lines.status.color;
    pillFill.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(pillFill);
    p.drawRoundedRect(pill, 11, 11);
    p.setFont(pillFont);
    p.setPen(m_lines.status.color);
    p.drawText(pill, Qt::AlignCenter, m_lines.status.label);
    p.setFont(font(ui::theme::type::kLarge, true));
    p.setPen(kText);
    // The title starts 24 in, past the icon, and ends 6 before the pill, hence 30. The pill takes
    // its width first and the title is cut to what remains.
    const QRectF title(left + 24, y, pill.left() - left - 30, kHeaderHeight);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(kPaymentTitle, Qt::ElideRight, title.width()));
    y += kHeaderHeight + kGap;

    // Each call draws at the current y and moves it down one line, so the order of the calls is
    // the order on the card. A line left out takes no space, as in measure().
    const auto line = [&](const QString& value, const QFont& f, const QColor& color) {
        p.setFont(f);
        p.setPen(color);
        const QRectF r(left, y, inner, kLineHeight);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(value, Qt::ElideRight, inner));
        y += kLineHeight;
    };
    line(m_lines.subjects, font(ui::theme::type::kBody, true), kText);
    line(m_lines.lessonsAndAmount, font(ui::theme::type::kBody), kText);
    if (!m_lines.method.isEmpty())
        line(m_lines.method, font(ui::theme::type::kSmall), kText);
    y += kGap;
    p.setFont(font(ui::theme::type::kCaption));
    p.setPen(kSlateText);
    const qreal note = noteHeight(w);
    p.drawText(QRectF(left, y, inner, note), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               kPaymentNote);

    if (m_hasLink) {
        // Taken from linkRect() rather than from y, which still stands at the note's top, so the
        // link is drawn exactly where it is hit-tested.
        const QRectF link = linkRect(box);
        ui::paintGlyph(p, QRectF(link.left() + 4, link.top() + 5, 16, 16), ui::Glyph::forward,
                       kBlue);
        p.setFont(font(ui::theme::type::kSmall, true));
        p.setPen(kBlue);
        p.drawText(link.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   kPaymentDeliveryLink);
    }
    p.restore();
}

QString PaymentOrderMessageCard::accessibleText() const
{
    // The note is a sentence of its own and ends the text.
    QStringList parts{kPaymentTitle, m_lines.status.label, m_lines.subjects,
                      m_lines.lessonsAndAmount};
    // These are the full lines, including any part the painted card cuts off with an ellipsis.
    if (!m_lines.method.isEmpty())
        parts << m_lines.method;
    if (m_hasLink)
        parts << kPaymentDeliveryLink;
    return parts.join(u'，') + u'。' + kPaymentNote;
}

}  // namespace taliro::chat
