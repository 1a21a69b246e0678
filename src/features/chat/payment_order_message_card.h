#pragma once

// The card of a "payment_order" message inside a bubble: a header ("课程收费" and the status
// pill), the subjects, lessons and amount, the payment method, a note, and "查看交付详情" when
// the delivery view can be opened. Its lines are a pure function of the message; the painter
// measures, paints and hit-tests the card within the bubble.

#include "core/json/json.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace taliro::chat {

// Readers of the card's values.
// A number, else its text parsed; 0 otherwise.
double paymentNumber(const JsonValue& value);
// paymentNumber rounded half away from zero, saturated.
qint64 paymentInteger(const JsonValue& value);
// The text form of each entry, trimmed, empty ones left out.
QStringList paymentList(const JsonValue& value);
// "80" for whole amounts, else two decimals ("99.90").
QString paymentAmountText(double amount);

struct PaymentStatusPill
{
    QString label;
    QColor color;
};
// "scheduled" "已排课" green, "dispatcher_pending" "待排课" amber, anything else
// "待财务核验" amber.
PaymentStatusPill paymentStatusPill(const QString& code);

struct PaymentOrderLines
{
    QString subjects;  // joined with "、", or "未指定学科"
    QString lessonsAndAmount;
    QString method;  // empty when there is no payment method
    PaymentStatusPill status;
};
PaymentOrderLines paymentOrderLines(const JsonObject& message);

inline const QString kPaymentTitle = QStringLiteral("课程收费");
inline const QString kPaymentNote
    = QStringLiteral("付款凭证提交后由财务核验，群内卡片不代表已经到账。");
inline const QString kPaymentDeliveryLink = QStringLiteral("查看交付详情");

class PaymentOrderMessageCard
{
public:
    static constexpr int kWidth = 360;

    PaymentOrderMessageCard(const JsonObject& message, bool hasLink);

    // Height of the card laid out at min(360, availableWidth).
    qreal measure(qreal availableWidth) const;
    // Paints the card at the top left of `box`.
    void paint(QPainter& painter, const QRectF& box) const;
    // Where the delivery link lies for a card painted in `box` (empty without a link).
    QRectF linkRect(const QRectF& box) const;
    // The text the card shows, for assistive technology.
    QString accessibleText() const;

private:
    qreal width(qreal availableWidth) const;
    qreal noteHeight(qreal width) const;

    PaymentOrderLines m_lines;
    bool m_hasLink;
};

}  // namespace taliro::chat
