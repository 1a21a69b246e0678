/*
 * Draws a drafted position as a translucent card that the user can see but not operate. setRecord
 * supplies the position and the content, title() and subtitle() turn the record into text with
 * fallbacks, and paint() draws the glow, face, sparkle and text. When zoomed far out, only a flat
 * rectangle is drawn.
 */
#include "features/enterprise/architecture_ghost_card_item.h"

#include "core/enterprise_canvas/canvas_geometry.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

namespace taliro::enterprise {

using namespace canvas;

namespace {

constexpr double kRadius = 20;
// Margin around the card for the glow. The widest ring in paint() reaches 3 * 3 = 9, so this must
// grow if the rings do.
constexpr double kGlow = 10;

const QColor kAccent = ui::theme::color(ui::theme::canvas::kAccent);
const QColor kFace = ui::theme::color(ui::theme::canvas::kDraftCard);

QString textOr(const JsonObject& record, std::string_view key, const QString& fallback)
{
    const QString text = textOf(record, key);
    return text.isEmpty() ? fallback : text;
}

// A four-pointed sparkle inside `box`.
void drawSparkle(QPainter* painter, const QRectF& box)
{
    const QPointF c = box.center();
    const double r = box.width() / 2;
    // Sets how far the curves' control points lie from the centre. For a 20 wide box r is 10 and w
    // is 2.8, so they sit 0.84 off the centre on both axes, which pulls the sides inwards into
    // thin points.
    const double w = r * 0.28;
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    star.quadTo(c.x() + w * 0.3, c.y() - w * 0.3, c.x() + r, c.y());
    star.quadTo(c.x() + w * 0.3, c.y() + w * 0.3, c.x(), c.y() + r);
    star.quadTo(c.x() - w * 0.3, c.y() + w * 0.3, c.x() - r, c.y());
    star.quadTo(c.x() - w * 0.3, c.y() - w * 0.3, c.x(), c.y() - r);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kAccent);
    painter->drawPath(star);
}

}  // namespace

GhostCardItem::GhostCardItem()
{
    // With no accepted buttons, mouse presses go on to whatever lies beneath the card.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setFlag(QGraphicsItem::ItemIsFocusable, false);
    setZValue(layer::kGhostCards);
    setOpacity(kOpacity);
}

void GhostCardItem::setRecord(const JsonObject& record)
{
    // Placed before the equality check, so an item moved from outside returns to its place even
    // when the record is unchanged.
    const QPointF place = nodePosition(record);
    if (pos() != place)
        setPos(place);
    // Skips the repaint for an unchanged record; a move alone is repainted by Qt.
    if (record == m_record)
        return;
    m_record = record;
    update();
}

QString GhostCardItem::title() const
{
    return textOr(m_record, "title", QStringLiteral("待确认岗位"));
}

QString GhostCardItem::subtitle() const
{
    // A record with neither key gives "总部 · B1".
    return textOr(m_record, "departmentName", QStringLiteral("总部")) + QStringLiteral(" · ")
        + textOr(m_record, "level", QStringLiteral("B1"));
}

QRectF GhostCardItem::boundingRect() const
{
    // Includes the glow, because an item must not paint outside this rectangle.
    return {-kGlow, -kGlow, kCardWidth + 2 * kGlow, kCardHeight + 2 * kGlow};
}

QPainterPath GhostCardItem::shape() const
{
    // Leaves the glow out, so hit tests and collisions follow the visible card edge.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kCardWidth, kCardHeight), kRadius, kRadius);
    return path;
}

void GhostCardItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF card(0, 0, kCardWidth, kCardHeight);
    const double lod = option->levelOfDetailFromTransform(painter->worldTransform());
    // Text and glow would be unreadable at this scale, so a view zoomed to 0.25 gets just the
    // filled rectangle.
    if (lod < 0.4) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kFace);
        painter->drawRect(card);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The soft glow: widening rounded rings of the accent colour.
    painter->setPen(Qt::NoPen);
    // Runs from the outermost ring inwards: growth 9, 6, 3 with alpha 14, 24, 34. The filled
    // shapes overlap, so the glow gets denser towards the card.
    for (int i = 3; i >= 1; --i) {
        QColor ring = kAccent;
        ring.setAlpha(14 + (3 - i) * 10);
        const double grow = i * 3.0;
        painter->setBrush(ring);
        painter->drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), kRadius + grow,
                                 kRadius + grow);
    }
    painter->setBrush(kFace);
    painter->setPen(QPen(kAccent, 1.4));
    // Inset by half of the 1.4 pen width, which keeps the outline within the card's edge.
    painter->drawRoundedRect(card.adjusted(0.7, 0.7, -0.7, -0.7), kRadius, kRadius);

    drawSparkle(painter, QRectF(16, 17, 20, 20));
    const QFont base = QGuiApplication::font();
    const QFont titleFont
        = ui::theme::pixelFont(base, ui::theme::type::kLarge, ui::theme::type::kBold);
    const QFont smallFont = ui::theme::pixelFont(base, ui::theme::type::kCaption);
    painter->setFont(titleFont);
    painter->setPen(ui::theme::color(ui::theme::canvas::kTitle));
    // Starts 10 to the right of the sparkle, which ends at 36, and leaves 18 free on the right;
    // longer titles are elided.
    const QRectF titleBox(46, 14, kCardWidth - 46 - 18, 26);
    painter->drawText(
        titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(title(), Qt::ElideRight, titleBox.width()));
    painter->setFont(smallFont);
    painter->setPen(ui::theme::color(ui::theme::canvas::kPreviewSubtitle));
    const QRectF subtitleBox(16, 50, kCardWidth - 32, 20);
    painter->drawText(
        subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(smallFont).elidedText(subtitle(), Qt::ElideRight, subtitleBox.width()));
    painter->setPen(kAccent);
    painter->drawText(QRectF(16, kCardHeight - 36, kCardWidth - 32, 22),
                      Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AI 草案 · 确认后应用"));
}

}  // namespace taliro::enterprise
