/*
 * Draws one position in the tree view and selects it in the controller when clicked. setRecord
 * copies in the record and selection, and paint and subtitle read those copies. Press handling is
 * left to ClickableSceneItem, which calls back through clicked, so this card has no drag or port
 * logic of its own.
 */
#include "features/enterprise/tree_card_item.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/architecture_scene_painting.h"
#include "ui/theme/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace taliro::enterprise {

using namespace canvas;
using namespace scene_painting;

TreeCardItem::TreeCardItem(EnterpriseCanvasController* controller) : ClickableSceneItem(controller)
{
    setFlag(QGraphicsItem::ItemIsFocusable);
    setZValue(layer::kCards);
}

void TreeCardItem::setRecord(const JsonObject& record, bool selected)
{
    // The place is checked before the early return, and setPos is skipped when nothing moved. An
    // equal record and selection then cost no repaint.
    const QPointF place = nodePosition(record);
    if (pos() != place)
        setPos(place);
    if (record == m_record && selected == m_selected)
        return;
    m_record = record;
    m_selected = selected;
    m_id = idOf(record);
    setObjectName(QStringLiteral("architecture-tree-node-") + m_id);
    setToolTip(textOf(record, "title"));
    update();
}

QRectF TreeCardItem::boundingRect() const
{
    // The margin of 12 covers the shadow, which reaches 6 units below the card, and the half of
    // the outline that may spill over the edge.
    return {-12, -12, kCardWidth + 24, kCardHeight + 24};
}

void TreeCardItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF card(0, 0, kCardWidth, kCardHeight);
    const double lod = levelOfDetail(painter, option);
    // Below this zoom the text would be too small to matter, so a single filled rectangle replaces
    // the whole drawing.
    if (lod < 0.4) {
        painter->fillRect(card,
                          m_selected ? ui::theme::color(ui::theme::canvas::kSelectedCard)
                                     : ui::theme::color(ui::theme::canvas::kCard));
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::theme::color(ui::theme::canvas::kShadow, 80));
    painter->drawRoundedRect(card.translated(0, 6), 20, 20);
    QLinearGradient face(card.topLeft(), card.bottomLeft());
    face.setColorAt(0, ui::theme::color(ui::theme::canvas::kCardFaceTop));
    face.setColorAt(1, ui::theme::color(ui::theme::canvas::kCardFaceBottom));
    painter->setBrush(face);
    painter->setPen(m_selected ? QPen(ui::theme::color(ui::theme::canvas::kAccent), 2)
                               : QPen(ui::theme::color(ui::theme::canvas::kCardOutline), 1));
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    const QRectF avatar(16, 18, 44, 44);
    QLinearGradient fill(avatar.topLeft(), avatar.bottomRight());
    fill.setColorAt(0, ui::theme::color(ui::theme::canvas::kTreeBadgeStart));
    fill.setColorAt(1, ui::theme::color(ui::theme::canvas::kTreeBadgeEnd));
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(avatar);
    painter->setPen(Qt::white);
    painter->setFont(uiFont(ui::theme::type::kLarge, ui::theme::type::kBold));
    painter->drawText(avatar, Qt::AlignCenter, shortTitle(textOf(m_record, "title")));
    painter->setFont(uiFont(ui::theme::type::kLarge, ui::theme::type::kBold));
    // The title may take two lines, starting 12 units right of the badge (16 + 44 + 12 = 72). The
    // fallback text appears here but not in the badge.
    drawWrapped(painter, QRectF(72, 20, kCardWidth - 72 - 16, 44),
                textOf(m_record, "title", QStringLiteral("未命名岗位")), 2);
    painter->setFont(uiFont(ui::theme::type::kCaption));
    painter->setPen(ui::theme::color(ui::theme::canvas::kMutedText));
    drawElided(painter, QRectF(16, 92, kCardWidth - 32, 22), subtitle());
}

QString TreeCardItem::subtitle() const
{
    // A record with neither department nor level reads "总部 · B1".
    return textOf(m_record, "departmentName", QStringLiteral("总部")) + QStringLiteral(" · ")
        + textOf(m_record, "level", QStringLiteral("B1"));
}

void TreeCardItem::clicked(EnterpriseCanvasController& controller)
{
    // The node is named by id rather than by index, so the click stays right when other records
    // are inserted or removed.
    controller.selectNode(m_id);
}

}  // namespace taliro::enterprise
