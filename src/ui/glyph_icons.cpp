/*
 * Draws outline icons from vector shapes and finds the one that suits an icon name. An icon made
 * by glyphIcon holds a GlyphIconEngine with a glyph and two colours; when Qt needs the icon, the
 * engine picks a colour from the mode and state and hands over to paintGlyph. That function fits
 * the drawing grid into the target box and, through paintCached, runs drawGlyph, which holds the
 * shapes themselves. Callers with their own painter can use paintGlyph directly, without an icon.
 * glyphForIconName stands apart from the painting: it turns a name into a Glyph to pass to the
 * others.
 */
#include "ui/glyph_icons.h"

#include "ui/cached_paint.h"
#include "ui/theme/theme.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace taliro::ui {

namespace {

// Every glyph is drawn on a 24 x 24 grid with a 1.8 wide outline.
void drawGlyph(QPainter& p, Glyph glyph, const QColor& color)
{
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A filled disc without an outline, so its radius is exact. The save and restore keep the
    // missing pen and the solid brush from reaching the strokes drawn after it.
    const auto dot = [&](QPointF at, qreal r) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at, r, r);
        p.restore();
    };
    // Head and shoulders, centred on cx and starting at top. At scale 1 the figure is 14 units
    // high and 12 wide: a head of radius 3.2, then a single curve for the shoulders, left open at
    // the bottom. For the person glyph (top 3.5, scale 1.15) the shoulders end at 3.5 + 14 * 1.15
    // = 19.6. The scale changes the geometry and not the pen, so small figures keep the full line
    // width.
    const auto personAt = [&](qreal cx, qreal top, qreal scale) {
        p.drawEllipse(QPointF(cx, top + 3.2 * scale), 3.2 * scale, 3.2 * scale);
        QPainterPath body;
        body.moveTo(cx - 6 * scale, top + 14 * scale);
        body.cubicTo(cx - 6 * scale, top + 8.5 * scale, cx + 6 * scale, top + 8.5 * scale,
                     cx + 6 * scale, top + 14 * scale);
        p.drawPath(body);
    };
    // The polygon put into the path is not closed by itself; closeSubpath adds the edge from the
    // last corner to the first and gives that corner the pen's round join as well.
    const auto closedOutline = [&](std::initializer_list<QPointF> corners) {
        QPainterPath path;
        path.addPolygon(QPolygonF(corners));
        path.closeSubpath();
        p.drawPath(path);
    };
    // Runs clockwise from the lower left over the bumps to (16.5, 18); closing the path draws the
    // flat base back to (7, 18). Shared by the cloud glyphs, which add their own mark on top.
    const auto cloud = [&]() {
        QPainterPath path;
        path.moveTo(7, 18);
        path.cubicTo(3.5, 18, 2.5, 13.5, 6, 12.2);
        path.cubicTo(6, 7.5, 12.5, 5.5, 14.8, 9.5);
        path.cubicTo(18.5, 8.5, 21.5, 11.5, 20.5, 14.5);
        path.cubicTo(20, 16.8, 18.5, 18, 16.5, 18);
        path.closeSubpath();
        p.drawPath(path);
    };

    // There is no default branch: a value without a case would paint nothing and raise no error.
    // Angles given to drawArc are in sixteenths of a degree, hence the factors of 16; they start
    // at three o'clock and run anticlockwise when positive.
    switch (glyph) {
    case Glyph::chat: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3.5, 4, 17, 12.5), 3.5, 3.5);
        p.drawPath(path);
        // The bubble's lower edge is at 4 + 12.5 = 16.5, so both lines of the tail begin or end
        // exactly on it.
        p.drawLine(QPointF(7.5, 16.5), QPointF(6, 20.5));
        p.drawLine(QPointF(6, 20.5), QPointF(11, 16.5));
        break;
    }
    case Glyph::contacts:
        p.drawRoundedRect(QRectF(4, 3.5, 16, 17), 2.5, 2.5);
        personAt(12, 6.5, 0.75);
        // The two short strokes cross the left edge of the card at x = 4, like the rings of a
        // binder.
        p.drawLine(QPointF(2.5, 8), QPointF(5.5, 8));
        p.drawLine(QPointF(2.5, 16), QPointF(5.5, 16));
        break;
    // Two names for the same picture: a change here shows in both.
    case Glyph::task:
    case Glyph::checkCircle:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawPolyline(QPolygonF({QPointF(8, 12.3), QPointF(11, 15.2), QPointF(16.3, 9.2)}));
        break;
    case Glyph::bell: {
        QPainterPath path;
        path.moveTo(5, 17);
        path.lineTo(6.5, 15);
        path.lineTo(6.5, 10.5);
        path.cubicTo(6.5, 3.5, 17.5, 3.5, 17.5, 10.5);
        path.lineTo(17.5, 15);
        path.lineTo(19, 17);
        path.closeSubpath();
        p.drawPath(path);
        // From 180 degrees on through another 180 is the lower half of the ellipse: the clapper
        // hanging under the rim at y = 17.
        p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
        break;
    }
    case Glyph::grid:
        // Squares of 6.5 starting at 4 and 13.5 leave a gap of 3 and end at 20, so the margins are
        // 4 on both sides.
        for (qreal x : {4.0, 13.5})
            for (qreal y : {4.0, 13.5})
                p.drawRoundedRect(QRectF(x, y, 6.5, 6.5), 1.5, 1.5);
        break;
    case Glyph::sparkle: {
        // Each side bends towards the centre, because the centre is the control point of all four
        // curves. That makes a star with four thin points and hollow sides, where straight lines
        // would give a diamond.
        const auto star = [&](QPointF c, qreal r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c.x(), c.y(), c.x() + r, c.y());
            path.quadTo(c.x(), c.y(), c.x(), c.y() + r);
            path.quadTo(c.x(), c.y(), c.x() - r, c.y());
            path.quadTo(c.x(), c.y(), c.x(), c.y() - r);
            p.drawPath(path);
        };
        star(QPointF(10, 13), 7);
        star(QPointF(18, 5.5), 3);
        break;
    }
    case Glyph::person:
        personAt(12, 3.5, 1.15);
        break;
    case Glyph::people:
        personAt(9, 5, 0.95);
        // Only the visible part of the second person is drawn, since nothing is filled that could
        // hide the rest: the right half of the head (from -90 degrees through 180), then the upper
        // right quarter of the shoulders. That quarter ends at about (20.5, 16.25), where the
        // short line below takes over.
        p.drawArc(QRectF(13.5, 5, 5.5, 6), -90 * 16, 180 * 16);
        p.drawArc(QRectF(14.5, 12.5, 6, 7.5), 0, 90 * 16);
        p.drawLine(QPointF(20.5, 16.2), QPointF(20.5, 18.3));
        break;
    case Glyph::approval:
        p.drawRoundedRect(QRectF(5, 3.5, 14, 17), 2, 2);
        p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        p.drawPolyline(QPolygonF({QPointF(8.5, 14), QPointF(11, 16.5), QPointF(15.5, 11.5)}));
        break;
    case Glyph::video:
        p.drawRoundedRect(QRectF(3, 6.5, 12.5, 11), 2, 2);
        // The lens starts at x = 15.5, which is the body's right edge (3 + 12.5); moving or
        // resizing the body means moving these points too.
        p.drawPolygon(QPolygonF(
            {QPointF(15.5, 10.5), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(15.5, 13.5)}));
        break;
    case Glyph::calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        dot(QPointF(8.5, 14), 1.2);
        dot(QPointF(12, 14), 1.2);
        break;
    case Glyph::calendarCheck:
        // The frame, the header line and the rings repeat those of the plain calendar; both cases
        // need the same change if the two are to go on matching.
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        p.drawPolyline(QPolygonF({QPointF(8.5, 14.8), QPointF(11, 17.2), QPointF(15.8, 12.4)}));
        break;
    case Glyph::folder:
        // The outline begins partway down the left edge, so the closing line runs from the tab's
        // corner (3, 5.5) straight down to (3, 7) and completes that edge.
        closedOutline({QPointF(3, 7), QPointF(3, 18.5), QPointF(21, 18.5), QPointF(21, 8.5),
                       QPointF(11.5, 8.5), QPointF(9.5, 5.5), QPointF(3, 5.5)});
        break;
    case Glyph::campaign:
        p.drawPolygon(QPolygonF({QPointF(4, 9.5), QPointF(8.5, 9.5), QPointF(16, 5),
                                 QPointF(16, 19), QPointF(8.5, 14.5), QPointF(4, 14.5)}));
        p.drawLine(QPointF(19, 12), QPointF(21.5, 12));
        p.drawLine(QPointF(18.5, 7.5), QPointF(20.5, 6));
        p.drawLine(QPointF(18.5, 16.5), QPointF(20.5, 18));
        break;
    case Glyph::tree:
        p.drawRoundedRect(QRectF(9, 3, 6, 5), 1, 1);
        p.drawRoundedRect(QRectF(3, 16, 6, 5), 1, 1);
        p.drawRoundedRect(QRectF(15, 16, 6, 5), 1, 1);
        // The connector leaves the upper box at its lower edge (3 + 5 = 8) and meets the lower box
        // at the middle of its top, (6, 16). The next polyline starts at the shared bend (12, 12),
        // so the trunk is not drawn twice.
        p.drawPolyline(
            QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(6, 12), QPointF(6, 16)}));
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(18, 12), QPointF(18, 16)}));
        break;
    case Glyph::dashboard:
        // The columns mirror each other: 9 over 5 on the left, 5 over 9 on the right. Each has a
        // gap of 3 and ends at 20.5, which keeps the four tiles in one square.
        p.drawRoundedRect(QRectF(3.5, 3.5, 7, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 3.5, 7, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 15.5, 7, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 11.5, 7, 9), 1.5, 1.5);
        break;
    case Glyph::school:
        p.drawPolygon(
            QPolygonF({QPointF(2.5, 9.5), QPointF(12, 5), QPointF(21.5, 9.5), QPointF(12, 14)}));
        // Open at the top: its ends touch the lower edges of the cap, which pass x = 6.5 and x =
        // 17.5 at about y = 11.4.
        p.drawPolyline(QPolygonF({QPointF(6.5, 11.5), QPointF(6.5, 16.5), QPointF(12, 19),
                                  QPointF(17.5, 16.5), QPointF(17.5, 11.5)}));
        break;
    case Glyph::flag:
        p.drawLine(QPointF(5.5, 3), QPointF(5.5, 21));
        p.drawPolygon(QPolygonF({QPointF(5.5, 4.5), QPointF(18.5, 4.5), QPointF(15.5, 9),
                                 QPointF(18.5, 13.5), QPointF(5.5, 13.5)}));
        break;
    case Glyph::route:
        p.drawEllipse(QPointF(6, 18), 2.3, 2.3);
        p.drawEllipse(QPointF(18, 6), 2.3, 2.3);
        {
            QPainterPath path;
            // The track starts and ends on the rims of the two circles, not at their centres: 6 +
            // 2.3 = 8.3 and 18 - 2.3 = 15.7. A different radius needs different end points.
            path.moveTo(8.3, 18);
            path.lineTo(15, 18);
            path.cubicTo(19, 18, 19, 12, 15, 12);
            path.lineTo(9, 12);
            path.cubicTo(5, 12, 5, 6, 9, 6);
            path.lineTo(15.7, 6);
            p.drawPath(path);
        }
        break;
    case Glyph::classroom:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        p.drawLine(QPointF(12, 16), QPointF(12, 20));
        p.drawPolygon(QPolygonF({QPointF(10.5, 7.5), QPointF(14.5, 10), QPointF(10.5, 12.5)}));
        break;
    case Glyph::progress:
        p.drawPolyline(
            QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(20.5, 7.5)}));
        p.drawPolyline(QPolygonF({QPointF(15, 7.5), QPointF(20.5, 7.5), QPointF(20.5, 13)}));
        break;
    case Glyph::warning:
        p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        dot(QPointF(12, 17), 1.2);
        break;
    case Glyph::book: {
        QPainterPath path;
        // One stroke goes round both pages: down the left one, along the bottom, up the right one
        // and back to the top of the spine at (12, 6.5). The last line then draws the spine
        // itself.
        path.moveTo(12, 6.5);
        path.cubicTo(9.5, 4.5, 6, 4.5, 3, 5.5);
        path.lineTo(3, 19);
        path.cubicTo(6, 18, 9.5, 18, 12, 20);
        path.cubicTo(14.5, 18, 18, 18, 21, 19);
        path.lineTo(21, 5.5);
        path.cubicTo(18, 4.5, 14.5, 4.5, 12, 6.5);
        path.lineTo(12, 20);
        p.drawPath(path);
        break;
    }
    case Glyph::chart:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawLine(QPointF(8, 16.5), QPointF(8, 12));
        p.drawLine(QPointF(12, 16.5), QPointF(12, 7.5));
        p.drawLine(QPointF(16, 16.5), QPointF(16, 10));
        break;
    case Glyph::money:
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        dot(QPointF(6, 12), 1);
        dot(QPointF(18, 12), 1);
        break;
    case Glyph::bulb: {
        QPainterPath path;
        path.moveTo(9.5, 16.5);
        path.cubicTo(9.5, 13.5, 6, 12.5, 6, 9);
        path.cubicTo(6, 1.5, 18, 1.5, 18, 9);
        path.cubicTo(18, 12.5, 14.5, 13.5, 14.5, 16.5);
        // Closing draws the short straight edge between (14.5, 16.5) and (9.5, 16.5), where the
        // glass meets the socket.
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(9.5, 19.5), QPointF(14.5, 19.5));
        break;
    }
    case Glyph::apps:
        for (qreal x : {6.0, 12.0, 18.0})
            for (qreal y : {6.0, 12.0, 18.0})
                dot(QPointF(x, y), 1.8);
        break;
    case Glyph::lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // The upper half of an ellipse whose middle is at y = 4 + 5 = 9. The two lines after it
        // carry the shackle from there down to the body's top edge at 10.5.
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9), QPointF(16, 10.5));
        dot(QPointF(12, 15.5), 1.4);
        break;
    case Glyph::logout:
        // The frame is open on the right and the arrow leaves through the opening, its tip at
        // 20.5. The login glyph has its opening on the left and the arrow's tip inside, at 14.
        p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
        p.drawLine(QPointF(10, 12), QPointF(20.5, 12));
        p.drawPolyline(QPolygonF({QPointF(16.5, 8), QPointF(20.5, 12), QPointF(16.5, 16)}));
        break;
    case Glyph::back:
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 5.5), QPointF(4.5, 12), QPointF(11, 18.5)}));
        break;
    case Glyph::sync:
        // Two arcs of 150 degrees, 30 to 180 and 210 to 360, leave gaps of 30 degrees for the
        // arrowheads. With radius 7.5 around (12, 12), the arc's start at 30 degrees is about
        // (18.5, 8.25), close to the corner of the first arrowhead.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 150 * 16);
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF({QPointF(18.5, 4.5), QPointF(18.5, 8.6), QPointF(14.5, 8.6)}));
        p.drawPolyline(QPolygonF({QPointF(5.5, 19.5), QPointF(5.5, 15.4), QPointF(9.5, 15.4)}));
        break;
    case Glyph::cloudCheck:
        cloud();
        p.drawPolyline(QPolygonF({QPointF(9, 13.2), QPointF(11.3, 15.3), QPointF(15.3, 11)}));
        break;
    case Glyph::cloudOff:
        cloud();
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Glyph::file:
        closedOutline({QPointF(6, 3.5), QPointF(14, 3.5), QPointF(18.5, 8), QPointF(18.5, 20.5),
                       QPointF(6, 20.5)});
        // The fold of the page: it joins the two ends of the cut corner, (14, 3.5) and (18.5, 8),
        // through the point inside the sheet.
        p.drawPolyline(QPolygonF({QPointF(14, 3.5), QPointF(14, 8), QPointF(18.5, 8)}));
        p.drawLine(QPointF(9, 13), QPointF(15.5, 13));
        p.drawLine(QPointF(9, 16.5), QPointF(15.5, 16.5));
        break;
    case Glyph::timerOff:
        p.drawEllipse(QPointF(12, 13), 7, 7);
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(12, 13), QPointF(12, 9));
        p.drawLine(QPointF(4, 4.5), QPointF(20, 21));
        break;
    case Glyph::login:
        p.drawPolyline(
            QPolygonF({QPointF(11, 4), QPointF(19, 4), QPointF(19, 20), QPointF(11, 20)}));
        p.drawLine(QPointF(3.5, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(14, 12), QPointF(10, 16)}));
        break;
    case Glyph::record:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        dot(QPointF(12, 12), 4.2);
        break;
    case Glyph::stop:
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        break;
    case Glyph::videoFile:
        closedOutline({QPointF(6, 3.5), QPointF(14, 3.5), QPointF(18.5, 8), QPointF(18.5, 20.5),
                       QPointF(6, 20.5)});
        p.drawPolyline(QPolygonF({QPointF(14, 3.5), QPointF(14, 8), QPointF(18.5, 8)}));
        p.drawPolygon(QPolygonF({QPointF(10, 11.5), QPointF(15, 14.25), QPointF(10, 17)}));
        break;
    case Glyph::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        // The handle begins just outside the lens: at 45 degrees the rim lies at 10.5 + 6 * 0.707,
        // about 14.7.
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case Glyph::more:
        dot(QPointF(5.5, 12), 1.7);
        dot(QPointF(12, 12), 1.7);
        dot(QPointF(18.5, 12), 1.7);
        break;
    case Glyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Glyph::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::screenShare:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 12.5), 1.8, 1.8);
        p.drawLine(QPointF(8.5, 20.5), QPointF(15.5, 20.5));
        p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
        p.drawLine(QPointF(12, 14), QPointF(12, 8));
        p.drawPolyline(QPolygonF({QPointF(9, 10.8), QPointF(12, 7.8), QPointF(15, 10.8)}));
        break;
    case Glyph::copy:
        p.drawRoundedRect(QRectF(8.5, 8, 11.5, 13), 1.8, 1.8);
        // The sheet behind is an open line that stops where it meets the front sheet, on its top
        // edge at y = 8 and its left edge at x = 8.5. The front sheet has no fill, so a full
        // outline would show through it.
        p.drawPolyline(
            QPolygonF({QPointF(15.5, 8), QPointF(15.5, 4.8), QPointF(14, 3.3), QPointF(5.5, 3.3),
                       QPointF(4, 4.8), QPointF(4, 15.2), QPointF(5.5, 16.7), QPointF(8.5, 16.7)}));
        break;
    case Glyph::callEnd: {
        // A handset lying on its back: the receiver put down.
        QPainterPath path;
        // The points on the right have their counterparts mirrored about x = 12 (15.8 and 8.2,
        // 15.6 and 8.4), so the shape stays even only if both of a pair are moved.
        path.moveTo(3, 14.5);
        path.cubicTo(7.5, 9, 16.5, 9, 21, 14.5);
        path.lineTo(19, 17);
        path.lineTo(15.8, 15.6);
        path.lineTo(15.6, 12.8);
        path.cubicTo(13.2, 12, 10.8, 12, 8.4, 12.8);
        path.lineTo(8.2, 15.6);
        path.lineTo(5, 17);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::microphoneOff:
        p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
        // The lower half of the ellipse is the holder; its lowest point is at 6.5 + 11.5 = 18,
        // where the stem starts. The microphone without the stroke repeats these three shapes, so
        // the two need to be changed together.
        p.drawArc(QRectF(5.5, 6.5, 13, 11.5), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 18), QPointF(12, 21));
        p.drawLine(QPointF(4.5, 4), QPointF(19.5, 20));
        break;
    case Glyph::videoOff:
        // The camera crossed out, as the microphone is.
        drawGlyph(p, Glyph::video, color);
        // The nested call has set the same pen and colour, so this stroke matches the camera. The
        // video case calls nothing further, which ends the recursion after one step.
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Glyph::personAdd:
        personAt(9.5, 4.5, 1.0);
        p.drawLine(QPointF(19, 6.5), QPointF(19, 13.5));
        p.drawLine(QPointF(15.5, 10), QPointF(22.5, 10));
        break;
    case Glyph::power:
        // A ring open at the top with the switch's stroke through the gap.
        p.drawArc(QRectF(4, 4.5, 16, 16), 125 * 16, 290 * 16);
        p.drawLine(QPointF(12, 2.8), QPointF(12, 11.5));
        break;
    case Glyph::forwardToInbox:
        // An envelope with an arrow leaving it at the lower right.
        p.drawPolyline(QPolygonF(
            {QPointF(12.5, 18), QPointF(3, 18), QPointF(3, 5), QPointF(21, 5), QPointF(21, 12.5)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 5.5), QPointF(12, 11.5), QPointF(20.5, 5.5)}));
        p.drawLine(QPointF(15, 18), QPointF(21.5, 18));
        p.drawPolyline(QPolygonF({QPointF(19, 15.5), QPointF(21.5, 18), QPointF(19, 20.5)}));
        break;
    case Glyph::monitor:
        p.drawRoundedRect(QRectF(3, 4, 18, 12.5), 1.8, 1.8);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
        p.drawLine(QPointF(7.5, 20), QPointF(16.5, 20));
        break;
    case Glyph::appWindow:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 1.8, 1.8);
        p.drawLine(QPointF(3, 8.5), QPointF(21, 8.5));
        dot(QPointF(5.8, 6.5), 0.8);
        dot(QPointF(8.3, 6.5), 0.8);
        break;
    case Glyph::microphone:
        p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
        p.drawArc(QRectF(5.5, 6.5, 13, 11.5), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 18), QPointF(12, 21));
        break;
    case Glyph::star: {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between the outer radius 8.5 and the inner 3.8.
        // The first is at -90 degrees, straight up, since y grows downwards: i = 0 gives (12, 4),
        // i = 1 about (14.2, 9.4). The centre is at 12.5 because the lower tips reach less far
        // than the upper one: the star spans about 4 to 19.4.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 == 0 ? 8.5 : 3.8;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
    }
    case Glyph::pin:
    case Glyph::pinFilled:
        // The filled one: pinned.
        if (glyph == Glyph::pinFilled)
            p.setBrush(color);
        // The outline is stroked in both cases, so the filled head and the hollow one have the
        // same size and do not jump when one replaces the other.
        p.drawPolygon(QPolygonF({QPointF(9, 4), QPointF(15, 4), QPointF(14, 10), QPointF(17, 14),
                                 QPointF(7, 14), QPointF(10, 10)}));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(12, 14), QPointF(12, 20.5));
        break;
    case Glyph::archive:
    case Glyph::unarchive:
        // A box with its lid; archived things come back out of it, arrow up.
        p.drawRoundedRect(QRectF(3, 4, 18, 4.5), 1.2, 1.2);
        // The box has no top edge of its own: its sides end at y = 8.5, the lower edge of the lid
        // (4 + 4.5).
        p.drawPolyline(QPolygonF(
            {QPointF(4.5, 8.5), QPointF(4.5, 19), QPointF(19.5, 19), QPointF(19.5, 8.5)}));
        if (glyph == Glyph::archive) {
            p.drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
        } else {
            p.drawLine(QPointF(12, 16.5), QPointF(12, 11));
            p.drawPolyline(QPolygonF({QPointF(9.5, 13.5), QPointF(12, 11), QPointF(14.5, 13.5)}));
        }
        break;
    case Glyph::admin: {
        // A shield with a person: the administrator.
        QPainterPath shield;
        // Drawn from the top point down the right side to the tip at (12, 21.2) and up the left
        // side, with each point mirrored about x = 12.
        shield.moveTo(12, 2.8);
        shield.lineTo(19.5, 5.8);
        shield.lineTo(19.5, 11);
        shield.cubicTo(19.5, 15.8, 16.3, 19.6, 12, 21.2);
        shield.cubicTo(7.7, 19.6, 4.5, 15.8, 4.5, 11);
        shield.lineTo(4.5, 5.8);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawEllipse(QPointF(12, 9.4), 2.3, 2.3);
        QPainterPath shoulders;
        shoulders.moveTo(8.3, 16.3);
        shoulders.cubicTo(8.6, 12.9, 15.4, 12.9, 15.7, 16.3);
        p.drawPath(shoulders);
        break;
    }
    case Glyph::bellOff:
        // This bell has an outline of its own made of straight pieces, so a change to the curved
        // bell does not carry over. The last segment is the base line.
        p.drawPolyline(
            QPolygonF({QPointF(6, 17), QPointF(6, 11), QPointF(8, 6.5), QPointF(12, 5),
                       QPointF(16, 6.5), QPointF(18, 11), QPointF(18, 17), QPointF(5, 17)}));
        p.drawLine(QPointF(10.5, 20), QPointF(13.5, 20));
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case Glyph::send:
        closedOutline({QPointF(3.5, 11), QPointF(20.5, 3.5), QPointF(13, 20.5), QPointF(11, 13)});
        // The crease, from the notch in the outline to the tip of the plane.
        p.drawLine(QPointF(11, 13), QPointF(20.5, 3.5));
        break;
    case Glyph::forward:
        p.drawPolyline(QPolygonF({QPointF(13, 5.5), QPointF(19.5, 12), QPointF(13, 18.5)}));
        p.drawPolyline(
            QPolygonF({QPointF(19.5, 12), QPointF(9, 12), QPointF(5, 15), QPointF(4.5, 19.5)}));
        break;
    case Glyph::errorCircle:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        dot(QPointF(12, 16.3), 1.2);
        break;
    case Glyph::upload:
        p.drawLine(QPointF(12, 4), QPointF(12, 15.5));
        p.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
        p.drawPolyline(QPolygonF(
            {QPointF(4.5, 15), QPointF(4.5, 19.5), QPointF(19.5, 19.5), QPointF(19.5, 15)}));
        break;
    case Glyph::edit:
        closedOutline({QPointF(15.5, 4.5), QPointF(19.5, 8.5), QPointF(9, 19), QPointF(4.5, 19.5),
                       QPointF(5, 15)});
        // Both ends lie on the long edges of the pencil, which run at 45 degrees, so the line
        // crosses the shaft squarely.
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
        break;
    case Glyph::trash:
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        p.drawPolyline(
            QPolygonF({QPointF(9.5, 6.5), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(14.5, 6.5)}));
        p.drawPolyline(QPolygonF(
            {QPointF(6.5, 6.5), QPointF(7.5, 20), QPointF(16.5, 20), QPointF(17.5, 6.5)}));
        p.drawLine(QPointF(10.3, 10), QPointF(10.3, 16.5));
        p.drawLine(QPointF(13.7, 10), QPointF(13.7, 16.5));
        break;
    case Glyph::attach: {
        // One continuous wire. arcTo first draws a straight line to the start of its arc, and a
        // sweep of -180 turns clockwise. The first arc starts at (16, 16), just where the line
        // before ends, and passes below to (8, 16); the second goes over the top from (8, 5.75) to
        // (13.5, 5.75); the third makes the small inner bend, from (13.5, 15.5) to (10.5, 15.5).
        // If a rectangle changes, the neighbouring line ends have to follow, or a slanted joint
        // appears.
        QPainterPath clip;
        clip.moveTo(16, 7.5);
        clip.lineTo(16, 16);
        clip.arcTo(QRectF(8, 12, 8, 8), 0, -180);
        clip.lineTo(8, 6.5);
        clip.arcTo(QRectF(8, 3, 5.5, 5.5), 180, -180);
        clip.lineTo(13.5, 15.5);
        clip.arcTo(QRectF(10.5, 14, 3, 3), 0, -180);
        clip.lineTo(10.5, 8);
        p.drawPath(clip);
        break;
    }
    case Glyph::label:
        closedOutline(
            {QPointF(4, 6), QPointF(15, 6), QPointF(20.5, 12), QPointF(15, 18), QPointF(4, 18)});
        dot(QPointF(8, 12), 1.2);
        break;
    }
}

// Lets a QIcon draw its glyph at whatever size is asked for, instead of scaling a stored picture.
// The fields are set in the constructor and not changed afterwards, so painting depends on them,
// the arguments and, for disabled icons, the theme.
class GlyphIconEngine : public QIconEngine
{
public:
    GlyphIconEngine(Glyph glyph, QColor color, QColor selectedColor)
        : m_glyph(glyph), m_color(std::move(color)), m_selectedColor(std::move(selectedColor))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // On (checked) takes the selected colour. The disabled mode is tested after it and
        // overrides both colours, so a checked but disabled icon looks like an unchecked one. The
        // active and selected modes make no difference here.
        QColor color = state == QIcon::On ? m_selectedColor : m_color;
        if (mode == QIcon::Disabled)
            color = theme::color(theme::kFaintText);
        paintGlyph(*painter, QRectF(rect), m_glyph, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined content; without this fill, leftover pixels would show around
        // the strokes.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override
    {
        // Qt needs a separate engine when an icon that shares its engine is about to be changed.
        // The caller takes ownership of the copy.
        return new GlyphIconEngine(m_glyph, m_color, m_selectedColor);
    }

private:
    Glyph m_glyph;
    // Both colours are fixed when the icon is made, unlike the disabled one, which is looked up in
    // the theme during painting. An icon made before a change of theme keeps these two.
    QColor m_color;
    QColor m_selectedColor;
};

}  // namespace

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color)
{
    // Drawn once per glyph, colour, size and pixel position, then copied.
    const QString key
        = QStringLiteral("glyph|%1|%2").arg(int(glyph)).arg(color.rgba(), 8, 16, QLatin1Char('0'));
    // The key names just the glyph and the colour, the latter as eight hex digits of alpha, red,
    // green and blue: a glyph with value 5 in opaque red gives "glyph|5|ffff0000". The box goes to
    // paintCached separately. Whatever else might come to affect the drawing has to enter the key,
    // or an earlier picture would be reused. The lambda captures by value and draws with the
    // painter and box it is given, not with those of the outer call.
    paintCached(painter, box, key, [glyph, color](QPainter& p, const QRectF& at) {
        const qreal side = std::min(at.width(), at.height());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the largest square that fits, so a glyph is not stretched. In a box of 40 x 20
        // the side is 20, the shift to the right 10 and the scale 20 / 24. The shift comes before
        // the scale because it is measured in units of the box; after it, it would be scaled too.
        p.translate(at.x() + (at.width() - side) / 2.0, at.y() + (at.height() - side) / 2.0);
        p.scale(side / 24.0, side / 24.0);
        drawGlyph(p, glyph, color);
        p.restore();
    });
}

QIcon glyphIcon(Glyph glyph, const QColor& color, const QColor& selectedColor)
{
    // The QIcon takes ownership of the engine and deletes it with the last copy that shares it.
    return QIcon(new GlyphIconEngine(glyph, color, selectedColor));
}

QIcon glyphIcon(Glyph glyph, const QColor& color)
{
    // With the same colour twice, the icon looks alike whether checked or not.
    return glyphIcon(glyph, color, color);
}

Glyph glyphForIconName(const QString& iconName)
{
    // Most specific words first: "people" before "person", "cast_for_education" before "cast".
    static const std::pair<const char*, Glyph> kWords[] = {
        {"account_balance", Glyph::money},  // before "lan", which "balance" holds
        {"chat", Glyph::chat},
        {"forum", Glyph::chat},
        {"message", Glyph::chat},
        {"contact", Glyph::contacts},
        {"task", Glyph::task},
        {"checklist", Glyph::task},
        {"notification", Glyph::bell},
        {"bell", Glyph::bell},
        {"grid", Glyph::grid},
        {"widgets", Glyph::grid},
        {"auto_awesome", Glyph::sparkle},
        {"sparkle", Glyph::sparkle},
        {"people", Glyph::people},
        {"group", Glyph::people},
        {"supervisor", Glyph::people},
        {"person", Glyph::person},
        {"account_circle", Glyph::person},
        {"face", Glyph::person},
        {"approval", Glyph::approval},
        {"fact_check", Glyph::approval},
        {"rule", Glyph::approval},
        {"assignment", Glyph::approval},
        {"video", Glyph::video},
        {"meeting", Glyph::video},
        {"event_available", Glyph::calendarCheck},
        {"event_note", Glyph::calendarCheck},
        {"calendar", Glyph::calendar},
        {"event", Glyph::calendar},
        {"schedule", Glyph::calendar},
        {"today", Glyph::calendar},
        {"folder", Glyph::folder},
        {"file", Glyph::folder},
        {"campaign", Glyph::campaign},
        {"announcement", Glyph::campaign},
        {"account_tree", Glyph::tree},
        {"tree", Glyph::tree},
        {"lan", Glyph::tree},
        {"corporate", Glyph::tree},
        {"dashboard", Glyph::dashboard},
        {"space", Glyph::dashboard},
        {"cast_for_education", Glyph::classroom},
        {"school", Glyph::school},
        {"badge", Glyph::contacts},
        {"flag", Glyph::flag},
        {"track", Glyph::flag},
        {"target", Glyph::flag},
        {"shipping", Glyph::route},
        {"route", Glyph::route},
        {"alt_route", Glyph::route},
        {"class", Glyph::classroom},
        {"cast", Glyph::classroom},
        {"present", Glyph::classroom},
        {"live_tv", Glyph::classroom},
        {"trending", Glyph::progress},
        {"timeline", Glyph::progress},
        {"insights", Glyph::progress},
        {"warning", Glyph::warning},
        {"problem", Glyph::warning},
        {"shield", Glyph::warning},
        {"heart", Glyph::warning},
        {"library", Glyph::book},
        {"book", Glyph::book},
        {"assessment", Glyph::chart},
        {"chart", Glyph::chart},
        {"analytics", Glyph::chart},
        {"summarize", Glyph::chart},
        {"payments", Glyph::money},
        {"wallet", Glyph::money},
        {"money", Glyph::money},
        {"receipt", Glyph::money},
        {"balance", Glyph::money},
        {"lightbulb", Glyph::bulb},
        {"psychology", Glyph::bulb},
        {"training", Glyph::bulb},
    };
    // The words in the table are in lower case, so the name is brought to the same form; otherwise
    // "Folder" would find nothing.
    const QString name = iconName.trimmed().toLower();
    for (const auto& [word, glyph] : kWords) {
        // A word may stand anywhere in the name, and the first hit in table order wins, not the
        // longest. "event_available" gives calendarCheck because its entry comes before "event",
        // which it contains as well; "video_library" gives video, since "video" stands before
        // "library". Moving an entry can therefore change the result for names that hold several
        // of the words.
        if (name.contains(QLatin1String(word)))
            return glyph;
    }
    // Reached by an empty name too, since it contains none of the words: callers get a drawable
    // glyph in any case and no sign that nothing matched.
    return Glyph::apps;
}

}  // namespace taliro::ui
