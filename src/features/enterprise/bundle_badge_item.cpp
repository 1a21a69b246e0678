/*
 * Paints a small rounded badge for a bundle of channels: a strip of coloured dots followed by a
 * label, centred together. setBundle() stores what to show and asks for a repaint only when
 * something changed; paint() reads that state and drops to a plain block when zoomed far out. A
 * click is passed to the controller as the selection of the bundle's first edge, and the badge's
 * own selected look changes only with the next setBundle().
 */
#include "features/enterprise/bundle_badge_item.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/architecture_scene_painting.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace taliro::enterprise {

using namespace canvas;
using namespace scene_painting;

BundleBadgeItem::BundleBadgeItem(EnterpriseCanvasController* controller)
    : ClickableSceneItem(controller)
{
    setZValue(layer::kBadges);
    setCursor(Qt::PointingHandCursor);
}

void BundleBadgeItem::setBundle(const QString& key, const QString& firstEdgeId,
                                const QString& label, const std::vector<quint32>& colors,
                                bool selected)
{
    // The key is kept only as part of the object name, so comparing names also compares keys.
    const QString name = QStringLiteral("architecture-channel-bundle-") + key;
    if (name == objectName() && firstEdgeId == m_firstEdgeId && label == m_label
        && colors == m_colors && selected == m_selected)
        return;
    setObjectName(name);
    m_firstEdgeId = firstEdgeId;
    m_label = label;
    m_colors = colors;
    m_selected = selected;
    setToolTip(label);
    // A repaint is enough: the bounding rectangle has a fixed size, whatever the label or the
    // number of colours.
    update();
}

QRectF BundleBadgeItem::boundingRect() const
{
    return {0, 0, kBadgeWidth, kBadgeHeight};
}

void BundleBadgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const double lod = levelOfDetail(painter, option);
    // Half a unit of inset keeps a 1-wide outline, which is centred on the edge, inside the
    // bounding rectangle.
    const QRectF box(0.5, 0.5, kBadgeWidth - 1, kBadgeHeight - 1);
    if (lod < 0.3) {
        // A few device pixels: a plain block.
        painter->fillRect(box,
                          m_selected ? ui::theme::color(ui::theme::canvas::kHighlight)
                                     : ui::theme::color(ui::theme::canvas::kBadgeFill, 242));
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(m_selected ? QPen(ui::theme::color(ui::theme::canvas::kAccent), 1.4)
                               : QPen(ui::theme::color(ui::theme::canvas::kGlassEdge, 38), 1));
    painter->setBrush(m_selected ? ui::theme::color(ui::theme::canvas::kHighlight)
                                 : ui::theme::color(ui::theme::canvas::kBadgeFill, 242));
    painter->drawRoundedRect(box, 17, 17);
    if (lod < 0.3)
        return;
    const int n = static_cast<int>(m_colors.size());
    painter->setFont(uiFont(ui::theme::type::kTiny, ui::theme::type::kBold));
    const QFontMetricsF metrics(painter->font());
    const double strip = badgeStripWidth(n);
    // The label gets what is left after 10 units of margin on either side, the strip and a gap of
    // 5. On a badge 120 wide with a strip of 30 that is at most 65: a label of 40 starts the group
    // at 22.5, and one of 90 is cut to 65 and starts it at 10.
    const double labelWidth
        = std::min(metrics.horizontalAdvance(m_label), kBadgeWidth - 20 - strip - 5);
    const double left = (kBadgeWidth - strip - 5 - labelWidth) / 2;
    for (int i = 0; i < n; ++i) {
        // The rim in the canvas colour sets a dot off from its neighbours.
        painter->setPen(QPen(ui::theme::color(ui::theme::canvas::kBackground), 1.2));
        painter->setBrush(QColor::fromRgba(m_colors[static_cast<std::size_t>(i)]));
        painter->drawEllipse(QRectF(left + badgeDotLeft(i, n), kBadgeHeight / 2 - 5, 10, 10));
    }
    painter->setPen(Qt::white);
    // One unit more than the measured width leaves room for rounding when the label just fits.
    drawElided(painter, QRectF(left + strip + 5, 0, labelWidth + 1, kBadgeHeight), m_label);
}

void BundleBadgeItem::clicked(EnterpriseCanvasController& controller)
{
    controller.selectEdge(m_firstEdgeId);
}

}  // namespace taliro::enterprise
