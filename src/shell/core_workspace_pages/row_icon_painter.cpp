/*
 * Draws small line icons from hand-set coordinates in a 24x24 design space. Each paint function
 * first creates an IconSpace, which maps that space onto the target box and sets the pen, then
 * draws through its painter. When the IconSpace leaves scope the caller's painter state comes
 * back, so icons can be drawn in the middle of other painting.
 */
#include "shell/core_workspace_pages/row_icon_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace taliro::shell {

using workspace_pages::RowIcon;

namespace {

// Draws in a 24x24 design space mapped onto `box`.
class IconSpace
{
public:
    // Fits the largest centred square into the box, so icons are never distorted. For a box of
    // 48x24 at the origin the side is 24, the origin moves to (12, 0) and the scale is 1.
    IconSpace(QPainter& painter, const QRectF& box, const QColor& color) : m_painter(painter)
    {
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        const qreal side = std::min(box.width(), box.height());
        // Moves before scaling, because the offset is in the caller's units and not in design
        // units.
        m_painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        m_painter.scale(side / 24.0, side / 24.0);
        // The pen width is in design units and scales with the icon: 1.8 becomes 3.6 in a 48 px
        // box.
        QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
    }
    // Undoes the transform, pen, brush and render hint together; it pairs with the save in the
    // constructor.
    ~IconSpace() { m_painter.restore(); }
    QPainter& p() { return m_painter; }

private:
    QPainter& m_painter;
};

// Draws a head and open shoulders around the vertical line `cx`. The scale changes widths and the
// head's radius, but the head's centre and the shoulders' base keep their heights. With cx 9 and
// scale 0.85 the shoulders run from x 3.475 to 14.525.
void person(QPainter& p, qreal cx, qreal scale)
{
    p.drawEllipse(QPointF(cx, 8.5), 3.4 * scale, 3.4 * scale);
    QPainterPath body;
    body.moveTo(cx - 6.5 * scale, 19.5);
    body.cubicTo(cx - 6.5 * scale, 14.0, cx + 6.5 * scale, 14.0, cx + 6.5 * scale, 19.5);
    p.drawPath(body);
}

}  // namespace

void paintRowIcon(QPainter& painter, const QRectF& box, RowIcon icon, const QColor& color)
{
    // Must stay a named local: it holds the mapping until the function returns.
    IconSpace space(painter, box, color);
    QPainter& p = space.p();
    switch (icon) {
    case RowIcon::bell: {
        QPainterPath bell;
        bell.moveTo(6, 17);
        bell.lineTo(6, 11);
        bell.cubicTo(6, 7, 8.5, 5, 12, 5);
        bell.cubicTo(15.5, 5, 18, 7, 18, 11);
        bell.lineTo(18, 17);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(4.5, 17), QPointF(19.5, 17));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From
        // 180 over another 180 degrees gives the lower half, the clapper under the rim.
        p.drawArc(QRectF(10, 17.5, 4, 3), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 3.2), QPointF(12, 5));
        break;
    }
    case RowIcon::taskDone:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawPolyline(QPolygonF({QPointF(8, 12.2), QPointF(11, 15), QPointF(16.2, 9.4)}));
        break;
    case RowIcon::timerOff:
        p.drawEllipse(QPointF(12, 13), 7, 7);
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(12, 13), QPointF(12, 9));
        // The stroke across the whole clock marks it as off.
        p.drawLine(QPointF(4, 4.5), QPointF(20, 21));
        break;
    case RowIcon::person:
        person(p, 12, 1.0);
        break;
    // Both values share one picture: a smaller person on the left, and only a head and a shoulder
    // arc for the one behind.
    case RowIcon::groups:
    case RowIcon::people:
        person(p, 9, 0.85);
        p.drawEllipse(QPointF(16.5, 9.5), 2.6, 2.6);
        // Runs from 20 to 160 degrees, the upper part of the circle, so it reads as shoulders.
        p.drawArc(QRectF(13.5, 13.5, 8, 8), 20 * 16, 140 * 16);
        break;
    case RowIcon::tree:
        p.drawRect(QRectF(9, 3.5, 6, 4.5));
        p.drawRect(QRectF(3, 16, 6, 4.5));
        p.drawRect(QRectF(15, 16, 6, 4.5));
        // From the top box down to the left one; the next line branches off at the same point (12,
        // 12) to the right one.
        p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(6, 12), QPointF(6, 16)}));
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(18, 12), QPointF(18, 16)}));
        break;
    case RowIcon::approval:
        p.drawRoundedRect(QRectF(5, 3.5, 14, 17), 2, 2);
        p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        p.drawPolyline(QPolygonF({QPointF(8.5, 14), QPointF(11, 16.5), QPointF(15.5, 12)}));
        break;
    case RowIcon::calendar:
        p.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8.5, 3.5), QPointF(8.5, 7));
        p.drawLine(QPointF(15.5, 3.5), QPointF(15.5, 7));
        break;
    case RowIcon::videoCall:
        p.drawRoundedRect(QRectF(3, 7, 12.5, 10), 2, 2);
        // Starts at x 15.5, the right edge of the camera body (3 + 12.5).
        p.drawPolygon(QPolygonF({QPointF(15.5, 11), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(15.5, 13)}));
        break;
    case RowIcon::file: {
        QPainterPath sheet;
        sheet.moveTo(6, 3.5);
        sheet.lineTo(14, 3.5);
        sheet.lineTo(18.5, 8);
        sheet.lineTo(18.5, 20.5);
        sheet.lineTo(6, 20.5);
        sheet.closeSubpath();
        p.drawPath(sheet);
        // The folded corner, joining the two ends of the slanted edge from (14, 3.5) to (18.5, 8).
        p.drawPolyline(QPolygonF({QPointF(14, 3.5), QPointF(14, 8), QPointF(18.5, 8)}));
        p.drawLine(QPointF(9, 13), QPointF(15.5, 13));
        p.drawLine(QPointF(9, 16.5), QPointF(15.5, 16.5));
        break;
    }
    }
}

void paintLockIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    IconSpace space(painter, box, color);
    QPainter& p = space.p();
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    // The upper half of an ellipse whose middle is at y 8.5; the two lines below carry its ends
    // down to the lock body at y 10.5.
    p.drawArc(QRectF(8, 4, 8, 9), 0, 180 * 16);
    p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
    p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
    p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
}

void paintLogoutIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    IconSpace space(painter, box, color);
    QPainter& p = space.p();
    // The frame is left open on the right, where the arrow passes out.
    p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
    p.drawLine(QPointF(10, 12), QPointF(20, 12));
    p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
}

}  // namespace taliro::shell
