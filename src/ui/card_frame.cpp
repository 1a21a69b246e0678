/*
 * Provides one card look in two forms, painted into a list row or worn by a real frame widget. The
 * painted form takes its geometry from cardFrameRect(), which callers can also use for hit areas.
 */
#include "ui/card_frame.h"

#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QFrame>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace taliro::ui {

QRectF cardFrameRect(const QRect& row, int gapBelow)
{
    // A 100 x 50 row at the origin with a gap of 8 gives a card from (0.5, 0.5) to (99.5, 41.5).
    return QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5 - gapBelow);
}

QRectF paintCardFrame(QPainter& painter, const QStyleOptionViewItem& option, int gapBelow,
                      qreal radius)
{
    const QRectF frame = cardFrameRect(option.rect, gapBelow);
    // The painter's pen and brush stay changed after the call.
    painter.setPen(QPen(theme::color(theme::kOutline), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(frame, radius, radius);
    if (option.state & QStyle::State_HasFocus)
        paintFocusOutline(painter, frame, radius);
    return frame;
}

QFrame* cardWidget(QWidget* parent, const QString& objectName, int radius)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    // The two-string arg() fills %1 and %2 in one pass, leaving %3 for the radius.
    frame->setStyleSheet(
        QStringLiteral(
            "QFrame#%1 { background: white; border: 1px solid %2; border-radius: %3px; }")
            .arg(objectName, QLatin1String(theme::kOutline))
            .arg(radius));
    return frame;
}

}  // namespace taliro::ui
