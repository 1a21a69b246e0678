/*
 * Draws one position card on the free canvas and turns pointer input on it into controller calls.
 * setRecord copies in the record and look, and paint, the tooltip and detailText work from those
 * copies. The controller is held by a QPointer and the record is tracked by key, so the card copes
 * with the controller going away and with indexes shifting. A press starts either a port tap or a
 * drag, m_pressedPort and m_dragging carry that choice through move and release, and losing the
 * mouse grab resets both.
 */
#include "features/enterprise/position_card_item.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/architecture_scene_painting.h"
#include "ui/theme/theme.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace taliro::enterprise {

using namespace canvas;
using namespace scene_painting;

namespace {

// Side of the square that counts as touching a port. It is larger than the painted knob, which is
// 16 across, or 20 while pending.
constexpr double kPortTouch = 28;

}  // namespace

// The index is turned into a key at once, because an index goes stale when records are inserted or
// removed before this one. Without a controller the key is 0.
PositionCardItem::PositionCardItem(EnterpriseCanvasController* controller, int index)
    : m_controller(controller), m_key(controller ? controller->nodeKey(index) : 0)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    // Reached with the arrow keys; the view draws the focus outline.
    setFlag(QGraphicsItem::ItemIsFocusable);
    setZValue(layer::kCards);
}

int PositionCardItem::index() const
{
    // Looked up afresh on each call, so callers should not hold on to the result across changes to
    // the records.
    return m_controller ? m_controller->nodeIndexOfKey(m_key) : -1;
}

void PositionCardItem::setRecord(int index, const JsonObject& record, const CardLook& look)
{
    // Key and place are brought up to date before the early return below, because the index can
    // change while the record and look stay equal.
    m_key = m_controller ? m_controller->nodeKey(index) : 0;
    const QPointF place = nodePosition(record);
    if (pos() != place)
        setPos(place);
    if (record == m_record && look == m_look)
        return;
    m_record = record;
    m_look = look;
    const QString id = idOf(record);
    if (id != m_id || objectName().isEmpty()) {
        m_id = id;
        setObjectName(QStringLiteral("architecture-node-") + id);
    }
    // A ghost is display only: it sits on its own layer, is faded, takes no mouse button and
    // cannot get focus. Both branches are set each time, so a card that stops being a ghost gets
    // its normal behaviour back.
    setZValue(look.ghost ? layer::kGhostCards : layer::kCards);
    setOpacity(look.ghost ? 0.62 : 1.0);
    setAcceptedMouseButtons(look.ghost ? Qt::NoButton : Qt::LeftButton);
    setFlag(QGraphicsItem::ItemIsFocusable, !look.ghost);
    update();
}

QString PositionCardItem::portKey(const QString& port) const
{
    return QStringLiteral("architecture-port-") + m_id + u'-' + port;
}

QRectF PositionCardItem::portRect(const QString& port) const
{
    // The port point is computed for a card at the origin, which gives item coordinates, then
    // moved along the port's direction by 7 times its vector. paint, shape and portAt all use this
    // rectangle, so the drawn port and its touch area stay together.
    QPointF centre = portPoint(JsonObject{{"x", 0}, {"y", 0}}, port) + portVector(port) * 7;
    return {centre.x() - kPortTouch / 2, centre.y() - kPortTouch / 2, kPortTouch, kPortTouch};
}

QRectF PositionCardItem::portSceneRect(const QString& port) const
{
    return mapRectToScene(portRect(port));
}

QString PositionCardItem::portAt(QPointF local) const
{
    // Ports are tested in portNames order, so a point inside two touch squares belongs to the
    // earlier one.
    for (const QString& port : portNames()) {
        if (portRect(port).contains(local))
            return port;
    }
    return {};
}

QRectF PositionCardItem::boundingRect() const
{
    // The margin of 26 has to hold everything paint draws outside the card: the selection glow
    // reaches 9 units out, the shadow 10 below, and the port rings stick out too. Painting beyond
    // this rectangle would leave traces when the card moves, so enlarge it together with them.
    return {-26, -26, kCardWidth + 52, kCardHeight + 52};
}

QPainterPath PositionCardItem::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kCardWidth, kCardHeight), 20, 20);
    for (const QString& port : portNames())
        path.addEllipse(portRect(port));
    return path;
}

void PositionCardItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const double lod = levelOfDetail(painter, option);
    const QRectF card(0, 0, kCardWidth, kCardHeight);
    const QColor border = m_look.selected ? ui::theme::color(ui::theme::canvas::kAccent)
                                          : ui::theme::color(ui::theme::canvas::kCardOutline);
    // Zoomed far out, a flat rectangle stands in for the card, which skips text, gradients and
    // ports. Hit-testing does not look at the zoom, so the ports still react.
    if (lod < 0.4) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_look.selected ? ui::theme::color(ui::theme::canvas::kSelectedCard)
                                          : ui::theme::color(ui::theme::canvas::kCard));
        painter->drawRect(card);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // Glow or shadow, painted as soft rounded rings.
    painter->setPen(Qt::NoPen);
    if (m_look.selected) {
        // The largest ring goes first so the smaller ones add up on top of it: offsets 9, 6 and 3
        // with strengths 16, 24 and 32, which makes the glow denser towards the card.
        for (int i = 3; i >= 1; --i) {
            painter->setBrush(ui::theme::color(ui::theme::canvas::kAccent, 16 + (3 - i) * 8));
            painter->drawRoundedRect(card.adjusted(-i * 3, -i * 3, i * 3, i * 3), 20 + i * 3,
                                     20 + i * 3);
        }
    } else {
        painter->setBrush(ui::theme::color(ui::theme::canvas::kShadow, 70));
        painter->drawRoundedRect(card.translated(0, 6).adjusted(-2, 0, 2, 4), 22, 22);
    }
    QLinearGradient face(card.topLeft(), card.bottomRight());
    face.setColorAt(0, ui::theme::color(ui::theme::canvas::kPositionFaceTop));
    face.setColorAt(1, ui::theme::color(ui::theme::canvas::kPositionFaceBottom));
    painter->setBrush(face);
    painter->setPen(QPen(border, m_look.selected ? 2 : 1));
    // Inset by half a unit so that a 1-wide outline lies wholly inside the card's edge.
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);

    const JsonObject& r = m_record;
    // Avatar.
    const QRectF avatar(16, 16, 42, 42);
    QLinearGradient avatarFill(avatar.topLeft(), avatar.bottomRight());
    avatarFill.setColorAt(0, ui::theme::color(ui::theme::canvas::kAvatarStart));
    avatarFill.setColorAt(1, ui::theme::color(ui::theme::canvas::kAvatarEnd));
    painter->setPen(Qt::NoPen);
    painter->setBrush(avatarFill);
    painter->drawRoundedRect(avatar, 12, 12);
    painter->setPen(Qt::white);
    painter->setFont(uiFont(ui::theme::type::kLarge, ui::theme::type::kBold));
    painter->drawText(avatar, Qt::AlignCenter, shortTitle(textOf(r, "title")));
    // Title and subtitle.
    painter->setFont(uiFont(ui::theme::type::kLarge, ui::theme::type::kBold));
    // The text starts 10 units right of the avatar (16 + 42 + 10 = 68) and stops 30 before the
    // card's edge, clear of the dot drawn at kCardWidth - 26.
    drawElided(painter, QRectF(68, 16, kCardWidth - 68 - 30, 22), textOf(r, "title"));
    painter->setFont(uiFont(ui::theme::type::kCaption));
    painter->setPen(ui::theme::color(ui::theme::canvas::kMutedText));
    const QString level = levelText();
    drawElided(painter, QRectF(68, 38, kCardWidth - 68 - 16, 20),
               m_look.departmentName + QStringLiteral(" · ") + level);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::theme::color(ui::theme::canvas::kAssigned));
    painter->drawEllipse(QRectF(kCardWidth - 26, 22, 8, 8));
    // Chips.
    painter->setFont(uiFont(ui::theme::type::kMicro));
    double x = 16, w = 0;
    const QStringList chips = chipTexts();
    for (const QString& chip : chips) {
        // drawChip reports the chip's width through w. A first chip 50 wide puts the next one at
        // 16 + 50 + 6 = 72.
        drawChip(painter, QPointF(x, 70), chip, &w);
        x += w + 6;
    }
    // Holders.
    const qsizetype holders = holderCount();
    painter->setFont(uiFont(ui::theme::type::kCaption, ui::theme::type::kSemiBold));
    painter->setPen(holders == 0 ? ui::theme::color(ui::theme::canvas::kUnassignedText)
                                 : ui::theme::color(ui::theme::canvas::kAssignedText));
    drawElided(painter, QRectF(16, 100, 150, 20), holdersText(holders));
    painter->setPen(ui::theme::color(ui::theme::canvas::kMutedText));
    drawElided(painter, QRectF(kCardWidth - 96, 100, 80, 20), capacityText(holders),
               Qt::AlignRight);
    if (m_look.ghost)
        return;
    // Ports.
    for (const QString& port : portNames()) {
        const bool pending = m_look.pendingPort == port;
        const QPointF centre = portRect(port).center();
        // A pending port is drawn larger: its halo has radius 10 + 7 = 17 against 8 + 4 = 12. The
        // knob's radius is cut by 1.5, half of the 3-wide outline, so that outline and knob
        // together measure exactly d across.
        const double d = pending ? 20 : 16;
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::theme::color(ui::theme::canvas::kAccent, pending ? 90 : 50));
        painter->drawEllipse(centre, d / 2 + (pending ? 7 : 4), d / 2 + (pending ? 7 : 4));
        painter->setPen(QPen(ui::theme::color(ui::theme::canvas::kBackground), 3));
        painter->setBrush(pending ? ui::theme::color(ui::theme::canvas::kPendingPort)
                                  : ui::theme::color(ui::theme::canvas::kAccent));
        painter->drawEllipse(centre, d / 2 - 1.5, d / 2 - 1.5);
    }
}

void PositionCardItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_controller || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press on a port never starts a drag; it waits for the release to decide whether it was a
    // tap.
    m_pressedPort = portAt(event->pos());
    if (m_pressedPort.isEmpty()) {
        m_controller->beginDrag(index());
        // The controller may decline the drag, so the card counts as dragging only if the
        // controller now names this node.
        m_dragging = m_controller->draggingNodeId() == m_id;
        m_lastScreenPos = event->screenPos();
    }
    event->accept();
}

void PositionCardItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging || !m_controller)
        return;
    // Measured in screen pixels, because item coordinates shift as the card itself moves under the
    // pointer. The controller gets the unscaled pixel distance.
    const QPointF delta = event->screenPos() - m_lastScreenPos;
    m_lastScreenPos = event->screenPos();
    if (!delta.isNull())
        m_controller->dragBy(delta);
}

void PositionCardItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_controller)
        return;
    // Controller and id are copied, and the press state is cleared, before any call goes out:
    // those calls can change the scene, so nothing after them relies on this item's members.
    const QPointer<EnterpriseCanvasController> controller = m_controller;
    const QString id = m_id;
    if (!m_pressedPort.isEmpty()) {
        const QString port = m_pressedPort;
        m_pressedPort.clear();
        // The tap counts only if the pointer is released on the port where it was pressed; sliding
        // off cancels it.
        if (portAt(event->pos()) == port)
            controller->tapPort(id, port);
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        // A press and release without movement also comes through here, so a plain click selects
        // the card as a drag of zero distance.
        controller->selectNode(id);
        controller->endDrag();
    }
}

bool PositionCardItem::sceneEvent(QEvent* event)
{
    // The press ended without a release here (another window took the pointer): the drag is
    // cancelled and the card stays where it is.
    if (event->type() == QEvent::UngrabMouse) {
        // After an ordinary release m_dragging is already false, so the ungrab that follows it
        // cancels nothing.
        if (m_dragging && m_controller)
            m_controller->cancelDrag();
        m_dragging = false;
        m_pressedPort.clear();
    }
    return QGraphicsObject::sceneEvent(event);
}

void PositionCardItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    const QString port = portAt(event->pos());
    setToolTip(port.isEmpty() ? textOf(m_record, "title") : portLabel(port));
}

QString PositionCardItem::levelText() const
{
    const QString level = textOf(m_record, "level");
    return level.isEmpty() ? QStringLiteral("B1") : level;
}

QStringList PositionCardItem::chipTexts() const
{
    return {levelText() + QStringLiteral(" 层级"),
            QString::number(listOf(field(m_record, "permissionIds")).size())
                + QStringLiteral(" 项权限"),
            QStringLiteral("启用")};
}

qsizetype PositionCardItem::holderCount() const
{
    return listOf(field(m_record, "employeeIds")).size();
}

QString PositionCardItem::holdersText(qsizetype holders) const
{
    return holders == 0 ? QStringLiteral("待分配人员")
                        : QStringLiteral("已分配 %1 人").arg(holders);
}

QString PositionCardItem::capacityText(qsizetype holders) const
{
    // A null capacity is shown as 1, so two holders then read "2/1"; the count is not capped at
    // the capacity.
    const JsonValue& capacity = field(m_record, "capacity");
    const QString text = capacity.is_null() ? QStringLiteral("1") : textOf(m_record, "capacity");
    return QString::number(holders) + u'/' + text;
}

QString PositionCardItem::detailText() const
{
    // With department 总部, no level, permissions or holders and a null capacity this gives "总部 ·
    // B1，B1 层级，0 项权限，启用，待分配人员，0/1". It shares its text helpers with paint, so the two cannot drift
    // apart.
    QStringList parts{m_look.departmentName + QStringLiteral(" · ") + levelText()};
    const qsizetype holders = holderCount();
    parts << chipTexts() << holdersText(holders) << capacityText(holders);
    return parts.join(QStringLiteral("，"));
}

}  // namespace taliro::enterprise
