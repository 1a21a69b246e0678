#include "ui/card_frame.h"

#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QStyleOptionViewItem>

namespace taliro::ui {

QRectF paintCardFrame(QPainter& painter, const QStyleOptionViewItem& option, int gapBelow, qreal radius)
{
    const QRectF frame = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - gapBelow);
    painter.setPen(QPen(theme::color(theme::kOutline), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(frame, radius, radius);
    if (option.state & QStyle::State_HasFocus)
        paintFocusOutline(painter, frame, radius);
    return frame;
}

}  // namespace taliro::ui
