/*
 * Draws the architecture canvas and handles its mouse input: position and tree cards, department
 * areas with their controls, bundle badges, and one layer for all channels. The setters of the
 * small items take a record or its parts and skip the repaint when nothing shown has changed.
 * Presses and drags become calls on EnterpriseCanvasController, which answers with new records
 * instead of the items editing theirs. The channel layer keeps routed bundles in a cell grid, so a
 * paint strokes the curves near the exposed area. Detail is dropped as the view zooms out.
 */
#include "features/enterprise/architecture_scene_items.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_view.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <span>

namespace taliro::enterprise {

using namespace canvas;

namespace {

// Side of the square around a port that takes a press, wider than the 16-unit dot so that it is
// easier to hit.
constexpr double kPortTouch = 28;
// Side of a lookup cell in the channel layer's coordinates: a box from x = 100 to 700 lies in
// columns 0 and 1.
constexpr double kCellSize = 512;
// A bundle whose box covers more cells than this, for instance more than 16 by 16, is kept in a
// separate list instead of the grid.
constexpr qint64 kMaxCells = 256;

// `opacity` scales the alpha already in the value: an alpha of 128 at 0.5 ends up near 64.
QColor argb(quint32 value, double opacity = 1.0)
{
    QColor c = QColor::fromRgba(value);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

// `color` at `opacity` over the opaque `ground`, as one opaque colour (the same pixels a
// translucent fill gives there, without the blend per frame).
QColor blendedOver(quint32 color, double opacity, QColor ground)
{
    const QColor c = QColor::fromRgba(color);
    const double a = c.alphaF() * opacity;
    // A channel value of 200 at a = 0.045 over 20 gives 9 + 19.1, rounded to 28.
    const auto mix = [a](int top, int below) { return static_cast<int>(std::lround(top * a + below * (1 - a))); };
    return QColor(mix(c.red(), ground.red()), mix(c.green(), ground.green()), mix(c.blue(), ground.blue()));
}

// The families are tried in order until one is installed. The size is in pixels, not points, so
// the text keeps its proportion to the item whatever the screen's DPI.
QFont makeFont(int pixelSize, int weight)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// The few fonts the items use, made once.
const QFont& uiFont(int pixelSize, int weight = QFont::Normal)
{
    static QHash<int, QFont> fonts;
    // Size and weight share one integer: 15 pixels bold gives 15700. The weights used here stay
    // below 1000, so two pairs do not collide.
    const int key = pixelSize * 1000 + weight;
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, makeFont(pixelSize, weight));
    // The reference points into the hash, and a later insertion can move its entries. Hand the
    // font to the painter at once instead of keeping the reference.
    return it.value();
}

// Device pixels per item unit: at 0.4 an edge of 100 units is 40 pixels long. The paint methods
// compare it with their thresholds to leave out detail.
double levelOfDetail(const QPainter* painter, const QStyleOptionGraphicsItem* option)
{
    return option->levelOfDetailFromTransform(painter->worldTransform());
}

void drawElided(QPainter* painter, const QRectF& box, const QString& text, Qt::Alignment align = Qt::AlignLeft)
{
    // The fraction of the width is dropped, so a text is cut slightly early rather than running
    // over the box.
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
    painter->drawText(box, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// Up to `lines` lines in `box`, the last one cut with an ellipsis.
void drawWrapped(QPainter* painter, const QRectF& box, const QString& text, int lines)
{
    const QFontMetricsF metrics(painter->font());
    QTextLayout layout(text, painter->font());
    layout.beginLayout();
    double y = 0;
    int count = 0;
    QString rest;
    // Lines before the last permitted one are drawn as the layout breaks them. At the last one
    // `rest` takes all the text from that line's start, not just the line, so the ellipsis also
    // stands for what would have needed further lines. A text that ends sooner makes createLine
    // return an invalid line, and `rest` stays empty.
    while (count < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        ++count;
        if (count == lines) {
            rest = text.mid(line.textStart());
            break;
        }
        painter->drawText(QPointF(box.left(), box.top() + y + metrics.ascent()),
                          text.mid(line.textStart(), line.textLength()));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
    if (!rest.isEmpty()) {
        painter->drawText(QPointF(box.left(), box.top() + y + metrics.ascent()),
                          metrics.elidedText(rest, Qt::ElideRight, box.width()));
    }
}

// Draws a pill 16 units wider than its text, in the painter's current font, and reports its width
// through `width`, so that the caller can place the next one. It leaves the painter with its own
// pen and brush.
void drawChip(QPainter* painter, QPointF at, const QString& text, double* width)
{
    const QFontMetricsF metrics(painter->font());
    const double w = metrics.horizontalAdvance(text) + 16;
    const QRectF box(at, QSizeF(w, 22));
    painter->setPen(QPen(QColor(0x29, 0x44, 0x5D), 1));
    painter->setBrush(QColor(0x12, 0x2A, 0x41));
    painter->drawRoundedRect(box, 11, 11);
    painter->setPen(QColor(0xB8, 0xCC, 0xDE));
    painter->drawText(box, Qt::AlignCenter, text);
    *width = w;
}

// The curve of channel `index` of a bundle: the cubic itself, or the wave around it.
QPainterPath wholePath(const CubicCurve& curve, int index, int n, const BundleStyle& style, bool thin)
{
    QPainterPath path(curve.p0);
    // When the strokes are thin on screen the wave could not be told apart, so the channels of the
    // bundle all follow the plain cubic.
    if (style.amplitude == 0 || thin) {
        path.cubicTo(curve.c1, curve.c2, curve.p3);
        return path;
    }
    // The wave has no exact Bézier form here; 64 straight segments stand in for it.
    for (int j = 1; j <= 64; ++j) {
        const double t = j / 64.0;
        path.lineTo(curve.point(t) + waveOffset(curve, t, index, n, style.amplitude));
    }
    return path;
}

bool meetsAny(const QRectF& box, const std::span<const QRectF> areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QRectF& area) { return box.intersects(area); });
}

// Only the pieces of the curve whose hull meets one of `areas`: 32 sub-cubics (exact pieces of
// the same curve), or the wave's segments.
QPainterPath visibleRun(const CubicCurve& curve, const std::span<const QRectF> areas, int index, int n,
                        const BundleStyle& style, bool thin)
{
    QPainterPath path;
    bool open = false;
    if (style.amplitude == 0 || thin) {
        constexpr int kPieces = 32;
        for (int k = 0; k < kPieces; ++k) {
            const double a = k / double(kPieces), b = (k + 1) / double(kPieces);
            const QPointF pa = curve.point(a), pb = curve.point(b);
            // A piece of a cubic is fixed by its end points and slopes: each inner control point
            // lies a third of the parameter step along the derivative. With 32 pieces the step is
            // 1/32, so the factor is 1/96.
            const QPointF ca = pa + curve.derivative(a) * ((b - a) / 3);
            const QPointF cb = pb - curve.derivative(b) * ((b - a) / 3);
            const QRectF hull = CubicCurve{pa, ca, cb, pb}.bounds();
            const bool meets = std::any_of(areas.begin(), areas.end(), [&](const QRectF& area) {
                // QRectF::intersects returns false for a rectangle without width or height, as a
                // hull of a straight level piece can be. The corner test still finds such a piece
                // when its corner lies in the area.
                return hull.intersects(area) || area.contains(hull.topLeft());
            });
            if (!meets) {
                open = false;
                continue;
            }
            // `open` says that the path already ends where this piece begins. After a skipped
            // piece a new sub-path is started, so no line is drawn across the gap.
            if (!open)
                path.moveTo(pa);
            path.cubicTo(ca, cb, pb);
            open = true;
        }
        return path;
    }
    QPointF previous = curve.p0;
    for (int j = 1; j <= 64; ++j) {
        const double t = j / 64.0;
        const QPointF point = curve.point(t) + waveOffset(curve, t, index, n, style.amplitude);
        // The margin of 1 gives level and upright segments an area; without it intersects would
        // reject them.
        const QRectF segment = QRectF(previous, point).normalized().adjusted(-1, -1, 1, 1);
        if (meetsAny(segment, areas)) {
            if (!open)
                path.moveTo(previous);
            path.lineTo(point);
            open = true;
        } else {
            open = false;
        }
        // This also advances over skipped segments, so a run that resumes later starts at the
        // right point of the wave.
        previous = point;
    }
    return path;
}

// Packs column and row into one key, the column in the upper half. The row passes through quint32
// because a negative one would otherwise extend its sign over the column: (0, -1) must give
// 0x00000000FFFFFFFF.
qint64 cellKey(int cx, int cy)
{
    return (static_cast<qint64>(cx) << 32) ^ static_cast<quint32>(cy);
}

}  // namespace

// ---- position card -------------------------------------------------------------------------

PositionCardItem::PositionCardItem(EnterpriseCanvasController* controller, int index)
    : m_controller(controller), m_key(controller ? controller->nodeKey(index) : 0)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    // Reached with the arrow keys; the view draws the focus outline.
    setFlag(QGraphicsItem::ItemIsFocusable);
    setZValue(layer::kCards);
}

// The card holds the controller's key and asks for the index each time it is needed, so it does
// not rely on a stored position in the node list. Without a controller the answer is -1.
int PositionCardItem::index() const
{
    return m_controller ? m_controller->nodeIndexOfKey(m_key) : -1;
}

// Takes over a node's record and look. The place is compared on its own and set only on a change,
// then equal data ends the call, so repeating it with the same values costs comparisons and no
// repaint.
void PositionCardItem::setRecord(int index, const JsonObject& record, const CardLook& look)
{
    m_key = m_controller ? m_controller->nodeKey(index) : 0;
    const QPointF place = nodePosition(record);
    if (pos() != place)
        setPos(place);
    if (record == m_record && look == m_look)
        return;
    m_record = record;
    m_look = look;
    const QString id = idOf(record);
    // The second test covers the first call for a record with an empty id: m_id already equals it,
    // but the item has no name yet.
    if (id != m_id || objectName().isEmpty()) {
        m_id = id;
        setObjectName(QStringLiteral("architecture-node-") + id);
    }
    // A preview card lies in its own layer, is translucent, and takes neither buttons nor keyboard
    // focus, so it cannot be dragged or connected. Each property is set both ways because the same
    // item can change back.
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

// The port point is computed for a card at the origin, which makes it local, then moved 7 units
// along the port's vector. The touch square reaches 14 units from that centre to each side.
QRectF PositionCardItem::portRect(const QString& port) const
{
    QPointF centre = portPoint(JsonObject{{"x", 0}, {"y", 0}}, port) + portVector(port) * 7;
    return {centre.x() - kPortTouch / 2, centre.y() - kPortTouch / 2, kPortTouch, kPortTouch};
}

QRectF PositionCardItem::portSceneRect(const QString& port) const
{
    return mapRectToScene(portRect(port));
}

// Returns the first port, in portNames order, whose touch square holds the point, or an empty
// string. Callers take the empty string to mean the card's body.
QString PositionCardItem::portAt(QPointF local) const
{
    for (const QString& port : portNames()) {
        if (portRect(port).contains(local))
            return port;
    }
    return {};
}

QRectF PositionCardItem::boundingRect() const
{
    // The margin must hold what paint puts outside the card, or moving it would leave traces. The
    // selection glow reaches out 9 units, the shadow 10 below, and a pending port has a ring of
    // radius 17 around a centre 7 units off its port point.
    return {-26, -26, kCardWidth + 52, kCardHeight + 52};
}

// The port circles belong to the shape, so presses and hovers beyond the card's edge still reach
// this item; the shadow and the glow do not take the mouse.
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
    const QColor border = m_look.selected ? QColor(0x52, 0xDD, 0xFF) : QColor(0x29, 0x44, 0x5D);
    // Far out a flat block is enough: gradients, text and ports are skipped, and smoothing is not
    // switched on.
    if (lod < 0.4) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_look.selected ? QColor(0x1B, 0x4A, 0x66) : QColor(0x10, 0x26, 0x3B));
        painter->drawRect(card);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // Glow or shadow, painted as soft rounded rings.
    painter->setPen(Qt::NoPen);
    if (m_look.selected) {
        // Painted from the widest ring inwards, 9, 6 and 3 units out with alpha 16, 24 and 32. The
        // layers add up, so the glow grows stronger towards the card.
        for (int i = 3; i >= 1; --i) {
            painter->setBrush(QColor(0x52, 0xDD, 0xFF, 16 + (3 - i) * 8));
            painter->drawRoundedRect(card.adjusted(-i * 3, -i * 3, i * 3, i * 3), 20 + i * 3, 20 + i * 3);
        }
    } else {
        painter->setBrush(QColor(0, 0, 0, 70));
        painter->drawRoundedRect(card.translated(0, 6).adjusted(-2, 0, 2, 4), 22, 22);
    }
    QLinearGradient face(card.topLeft(), card.bottomRight());
    face.setColorAt(0, QColor(0x13, 0x2C, 0x46));
    face.setColorAt(1, QColor(0x0A, 0x1A, 0x2C));
    painter->setBrush(face);
    painter->setPen(QPen(border, m_look.selected ? 2 : 1));
    // The inset of half a unit centres a border of width 1 on pixel centres at scale 1 and keeps
    // it within the card's rectangle.
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);

    const JsonObject& r = m_record;
    // Avatar.
    const QRectF avatar(16, 16, 42, 42);
    QLinearGradient avatarFill(avatar.topLeft(), avatar.bottomRight());
    avatarFill.setColorAt(0, QColor(0x2B, 0x8C, 0xE6));
    avatarFill.setColorAt(1, QColor(0x1D, 0xC9, 0xC0));
    painter->setPen(Qt::NoPen);
    painter->setBrush(avatarFill);
    painter->drawRoundedRect(avatar, 12, 12);
    painter->setPen(Qt::white);
    painter->setFont(uiFont(15, QFont::Bold));
    painter->drawText(avatar, Qt::AlignCenter, shortTitle(textOf(r, "title")));
    // Title and subtitle.
    painter->setFont(uiFont(15, QFont::Bold));
    drawElided(painter, QRectF(68, 16, kCardWidth - 68 - 30, 22), textOf(r, "title"));
    painter->setFont(uiFont(12));
    painter->setPen(QColor(0x8F, 0xA6, 0xBD));
    const QString level = textOf(r, "level").isEmpty() ? QStringLiteral("B1") : textOf(r, "level");
    drawElided(painter, QRectF(68, 38, kCardWidth - 68 - 16, 20), m_look.departmentName + QStringLiteral(" · ") + level);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x3F, 0xE2, 0xA7));
    painter->drawEllipse(QRectF(kCardWidth - 26, 22, 8, 8));
    // Chips.
    painter->setFont(uiFont(11));
    // `x` moves on by the measured width and a gap of 6: a first chip 60 wide puts the second at
    // 16 + 60 + 6 = 82.
    double x = 16, w = 0;
    drawChip(painter, QPointF(x, 70), level + QStringLiteral(" 层级"), &w);
    x += w + 6;
    drawChip(painter, QPointF(x, 70), QString::number(listOf(field(r, "permissionIds")).size()) + QStringLiteral(" 项权限"), &w);
    x += w + 6;
    drawChip(painter, QPointF(x, 70), QStringLiteral("启用"), &w);
    // Holders.
    const qsizetype holders = listOf(field(r, "employeeIds")).size();
    painter->setFont(uiFont(12, QFont::DemiBold));
    painter->setPen(holders == 0 ? QColor(0xFF, 0xB4, 0x5F) : QColor(0x8F, 0xE8, 0xC6));
    drawElided(painter, QRectF(16, 100, 150, 20),
               holders == 0 ? QStringLiteral("待分配人员") : QStringLiteral("已分配 %1 人").arg(holders));
    painter->setPen(QColor(0x8F, 0xA6, 0xBD));
    const JsonValue& capacity = field(r, "capacity");
    // A null capacity counts as one place, so a card with one holder then reads 1/1.
    const QString capacityText = capacity.is_null() ? QStringLiteral("1") : textOf(r, "capacity");
    drawElided(painter, QRectF(kCardWidth - 96, 100, 80, 20), QString::number(holders) + u'/' + capacityText,
               Qt::AlignRight);
    // A preview shows no ports, as it accepts no press that could use them.
    if (m_look.ghost)
        return;
    // Ports.
    for (const QString& port : portNames()) {
        const bool pending = m_look.pendingPort == port;
        const QPointF centre = portRect(port).center();
        // The ring's radius is 8 + 4 = 12 normally and 10 + 7 = 17 for the pending port. The dot
        // is inset by 1.5, half its 3-unit outline, so outline and all it ends at d / 2.
        const double d = pending ? 20 : 16;
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x52, 0xDD, 0xFF, pending ? 90 : 50));
        painter->drawEllipse(centre, d / 2 + (pending ? 7 : 4), d / 2 + (pending ? 7 : 4));
        painter->setPen(QPen(QColor(0x07, 0x13, 0x21), 3));
        painter->setBrush(pending ? QColor(Qt::white) : QColor(0x52, 0xDD, 0xFF));
        painter->drawEllipse(centre, d / 2 - 1.5, d / 2 - 1.5);
    }
}

// Starts one of two gestures: a press on a port is remembered until the release, a press elsewhere
// begins a drag. Ignoring other buttons leaves them to what lies below.
void PositionCardItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_controller || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressedPort = portAt(event->pos());
    if (m_pressedPort.isEmpty()) {
        m_controller->beginDrag(index());
        // The controller decides whether a drag starts. Asking it which node is being dragged
        // keeps moves and the release from acting on a drag that it did not begin.
        m_dragging = m_controller->draggingNodeId() == m_id;
        m_lastScreenPos = event->screenPos();
    }
    event->accept();
}

// Sends the step since the last event, in screen pixels, so dragBy is given pixels and not scene
// units. The last position is updated first, which keeps steps from being counted twice.
void PositionCardItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging || !m_controller)
        return;
    const QPointF delta = event->screenPos() - m_lastScreenPos;
    m_lastScreenPos = event->screenPos();
    if (!delta.isNull())
        m_controller->dragBy(delta);
}

void PositionCardItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_controller)
        return;
    // The controller's response may change the scene and this card with it. The calls below
    // therefore use local copies, and the card's own flags are cleared before them.
    const QPointer<EnterpriseCanvasController> controller = m_controller;
    const QString id = m_id;
    if (!m_pressedPort.isEmpty()) {
        const QString port = m_pressedPort;
        m_pressedPort.clear();
        // A tap counts when the release is on the port that was pressed; sliding off it gives the
        // tap up.
        if (portAt(event->pos()) == port)
            controller->tapPort(id, port);
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        // A click without movement takes this path too, which is how clicking a card selects it.
        controller->selectNode(id);
        controller->endDrag();
    }
}

bool PositionCardItem::sceneEvent(QEvent* event)
{
    // The press ended without a release here (another window took the pointer): the drag is
    // cancelled and the card stays where it is.
    if (event->type() == QEvent::UngrabMouse) {
        // Qt also sends this event after a normal release, but by then m_dragging is false, so a
        // finished drag is not cancelled.
        if (m_dragging && m_controller)
            m_controller->cancelDrag();
        m_dragging = false;
        m_pressedPort.clear();
    }
    return QGraphicsObject::sceneEvent(event);
}

// Over a port the tip names the port, elsewhere it shows the full title, which the card may have
// cut.
void PositionCardItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    const QString port = portAt(event->pos());
    setToolTip(port.isEmpty() ? textOf(m_record, "title") : portLabel(port));
}

// ---- tree card -----------------------------------------------------------------------------

TreeCardItem::TreeCardItem(EnterpriseCanvasController* controller) : m_controller(controller)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(QGraphicsItem::ItemIsFocusable);
    setZValue(layer::kCards);
}

// Works like the position card's setter: move if the place differs, stop if record and selection
// are the same, otherwise store and repaint.
void TreeCardItem::setRecord(const JsonObject& record, bool selected)
{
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
    // The 12 units around the card take in the shadow, which is shifted down by 6, and the
    // outline.
    return {-12, -12, kCardWidth + 24, kCardHeight + 24};
}

void TreeCardItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF card(0, 0, kCardWidth, kCardHeight);
    const double lod = levelOfDetail(painter, option);
    if (lod < 0.4) {
        painter->fillRect(card, m_selected ? QColor(0x1B, 0x4A, 0x66) : QColor(0x10, 0x26, 0x3B));
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 80));
    painter->drawRoundedRect(card.translated(0, 6), 20, 20);
    QLinearGradient face(card.topLeft(), card.bottomLeft());
    face.setColorAt(0, QColor(0x15, 0x30, 0x4C));
    face.setColorAt(1, QColor(0x0A, 0x19, 0x2A));
    painter->setBrush(face);
    painter->setPen(m_selected ? QPen(QColor(0x52, 0xDD, 0xFF), 2) : QPen(QColor(0x29, 0x44, 0x5D), 1));
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    const QRectF avatar(16, 18, 44, 44);
    QLinearGradient fill(avatar.topLeft(), avatar.bottomRight());
    fill.setColorAt(0, QColor(0x6D, 0x5B, 0xF5));
    fill.setColorAt(1, QColor(0x2B, 0x8C, 0xE6));
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(avatar);
    painter->setPen(Qt::white);
    painter->setFont(uiFont(15, QFont::Bold));
    painter->drawText(avatar, Qt::AlignCenter, shortTitle(textOf(m_record, "title")));
    painter->setFont(uiFont(15, QFont::Bold));
    // The text column starts at 72, 12 units past the avatar's right edge at 60, and ends 16
    // before the card's edge.
    drawWrapped(painter, QRectF(72, 20, kCardWidth - 72 - 16, 44), textOf(m_record, "title", QStringLiteral("未命名岗位")), 2);
    painter->setFont(uiFont(12));
    painter->setPen(QColor(0x8F, 0xA6, 0xBD));
    drawElided(painter, QRectF(16, 92, kCardWidth - 32, 22),
               textOf(m_record, "departmentName", QStringLiteral("总部")) + QStringLiteral(" · ") +
                   textOf(m_record, "level", QStringLiteral("B1")));
}

void TreeCardItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepting the press makes this item the mouse grabber, so the release that selects the node
    // is delivered here.
    event->accept();
}

void TreeCardItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    if (m_controller)
        m_controller->selectNode(m_id);
}

// ---- department area -----------------------------------------------------------------------

DepartmentAreaItem::DepartmentAreaItem()
{
    // Areas take no mouse buttons, so a press on one goes on to whatever else is under the
    // pointer.
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(layer::kDepartments);
}

// Places the area and stores what its heading shows. The member count is compared as well, since
// it can change while the department's record stays the same.
void DepartmentAreaItem::setRecord(const JsonObject& record, int memberCount, bool ghost)
{
    const QRectF area = departmentRect(record);
    if (pos() != area.topLeft())
        setPos(area.topLeft());
    if (record == m_record && memberCount == m_members && ghost == m_ghost)
        return;
    // boundingRect returns m_size, so the scene has to be told before the size changes; afterwards
    // it could no longer find the old area to clear it.
    if (area.size() != m_size)
        prepareGeometryChange();
    m_size = area.size();
    m_record = record;
    m_members = memberCount;
    m_ghost = ghost;
    setObjectName(QStringLiteral("architecture-department-") + idOf(record));
    setZValue(ghost ? layer::kGhostDepartments : layer::kDepartments);
    setOpacity(ghost ? 0.46 : 1.0);
    update();
}

// The canvas colour tinted with 4.5 % of the department's colour, as an opaque value. paint mixes
// the border over this same colour, so border and fill stay matched.
QColor DepartmentAreaItem::fillColor(const JsonObject& record)
{
    return blendedOver(departmentColor(record), 0.045, QColor::fromRgba(kCanvasColor));
}

QRectF DepartmentAreaItem::boundingRect() const
{
    return {QPointF(), m_size};
}

void DepartmentAreaItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const quint32 color = departmentColor(m_record);
    const QRectF area(QPointF(), m_size);
    painter->setRenderHint(QPainter::Antialiasing);
    // A preview area brings its own fill, translucent so that what is underneath shows through.
    if (m_ghost) {
        painter->setPen(QPen(argb(color, 0.38), 1));
        painter->setBrush(argb(color, 0.045));
    } else {
        // The fill is the background's; the border is blended over it once.
        painter->setPen(QPen(blendedOver(color, 0.38, fillColor(m_record)), 1));
        painter->setBrush(Qt::NoBrush);
    }
    painter->drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    // At this scale the 16-pixel name would be under 4 pixels high, so the outline alone is drawn.
    if (levelOfDetail(painter, option) < 0.25)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(argb(color));
    painter->drawEllipse(QRectF(22, 24, 9, 9));
    painter->setFont(uiFont(16, QFont::Black));
    painter->setPen(argb(color).lighter(135));
    const QString name = textOf(m_record, "name");
    // The name leaves 200 units for its indent and the count. In an area 500 wide it gets at most
    // 300, and the count then runs from 352 to 452.
    const double nameWidth = std::min(QFontMetricsF(painter->font()).horizontalAdvance(name), m_size.width() - 200);
    drawElided(painter, QRectF(40, 14, nameWidth + 2, 28), name);
    painter->setFont(uiFont(12));
    painter->setPen(QColor(0x8F, 0xA6, 0xBD));
    drawElided(painter, QRectF(40 + nameWidth + 12, 14, 100, 28), QString::number(m_members) + QStringLiteral(" 个岗位"));
}

// ---- department controls -------------------------------------------------------------------

DepartmentControlItem::DepartmentControlItem(EnterpriseCanvasController* controller, Kind kind)
    : m_controller(controller), m_kind(kind)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setZValue(kind == Kind::fit ? layer::kFitButtons : layer::kResizeHandles);
    setToolTip(kind == Kind::fit ? QStringLiteral("一键适配部门内岗位") : QStringLiteral("拖动调整部门区域"));
    setCursor(kind == Kind::fit ? Qt::PointingHandCursor : Qt::SizeFDiagCursor);
}

// The index is stored on every call, ahead of all comparisons: it can change while nothing visible
// does, and the resize and fit calls pass it on.
void DepartmentControlItem::setRecord(int index, const JsonObject& record)
{
    m_index = index;
    const QRectF area = departmentRect(record);
    // The fit button covers the span from 72 to 42 units left of the area's right edge, near the
    // top. The resize handle, 30 units in size, sits 2 units off the lower right corner.
    const QPointF place = m_kind == Kind::fit ? QPointF(area.right() - 72, area.top() + 11)
                                              : QPointF(area.right() - 32, area.bottom() - 32);
    if (pos() != place)
        setPos(place);
    const quint32 color = departmentColor(record);
    const QString name = (m_kind == Kind::fit ? QStringLiteral("architecture-department-fit-")
                                              : QStringLiteral("architecture-department-resize-")) +
                         idOf(record);
    // A new place alone needs no repaint here, as setPos takes care of it.
    if (color != m_color || name != objectName()) {
        m_color = color;
        setObjectName(name);
        update();
    }
}

QRectF DepartmentControlItem::boundingRect() const
{
    return {0, 0, 30, 30};
}

void DepartmentControlItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (levelOfDetail(painter, option) < 0.25)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF plate(0.5, 0.5, 29, 29);
    painter->setBrush(QColor(0x0B, 0x1A, 0x2B, 235));
    painter->setPen(m_kind == Kind::resize ? QPen(argb(m_color, 0.8), 1) : QPen(QColor(255, 255, 255, 30), 1));
    painter->drawRoundedRect(plate, 9, 9);
    QPen pen(argb(m_color).lighter(125), 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF icon(6.5, 6.5, 17, 17);
    if (m_kind == Kind::fit) {
        // Four corners of a frame.
        const double c = 5;
        // The two arrays run in parallel: each corner has the direction that points into the
        // frame. The top right corner (23.5, 6.5) with (-1, 1) draws to (18.5, 6.5) and (23.5,
        // 11.5).
        const QPointF corners[4] = {icon.topLeft(), icon.topRight(), icon.bottomRight(), icon.bottomLeft()};
        const QPointF dirs[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            painter->drawLine(corners[i], corners[i] + QPointF(dirs[i].x() * c, 0));
            painter->drawLine(corners[i], corners[i] + QPointF(0, dirs[i].y() * c));
        }
        painter->drawRect(icon.adjusted(5, 5, -5, -5));
    } else {
        // A diagonal with an arrowhead at either end; each head is an angle with arms of 6 units.
        painter->drawLine(icon.topLeft() + QPointF(2, 2), icon.bottomRight() - QPointF(2, 2));
        painter->drawPolyline(QPolygonF{icon.topLeft() + QPointF(2, 8), icon.topLeft() + QPointF(2, 2),
                                        icon.topLeft() + QPointF(8, 2)});
        painter->drawPolyline(QPolygonF{icon.bottomRight() - QPointF(2, 8), icon.bottomRight() - QPointF(2, 2),
                                        icon.bottomRight() - QPointF(8, 2)});
    }
}

void DepartmentControlItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_controller || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Scene positions are used because the handle moves along with the area's corner, which would
    // shift local ones. resizeBy therefore gets scene units, unlike the pixel steps of a card's
    // drag.
    m_lastScenePos = event->scenePos();
    if (m_kind == Kind::resize)
        m_controller->beginResize(m_index);
    event->accept();
}

void DepartmentControlItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_kind != Kind::resize || !m_pressed || !m_controller)
        return;
    const QPointF delta = event->scenePos() - m_lastScenePos;
    m_lastScenePos = event->scenePos();
    m_controller->resizeBy(m_index, delta);
}

// A resize ends wherever the release falls. The fit button acts only if the pointer is still on
// it, so a press can be called off by sliding away.
void DepartmentControlItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_pressed || !m_controller)
        return;
    m_pressed = false;
    if (m_kind == Kind::resize)
        m_controller->endResize();
    else if (boundingRect().contains(event->pos()))
        m_controller->fitDepartment(m_index);
}

bool DepartmentControlItem::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse) {
        // A lost grab ends the resize at the size reached. After a normal release m_pressed is
        // already false, so endResize is not called a second time.
        if (m_pressed && m_kind == Kind::resize && m_controller)
            m_controller->endResize();
        m_pressed = false;
    }
    return QGraphicsObject::sceneEvent(event);
}

// ---- bundle badge --------------------------------------------------------------------------

BundleBadgeItem::BundleBadgeItem(EnterpriseCanvasController* controller) : m_controller(controller)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setZValue(layer::kBadges);
    setCursor(Qt::PointingHandCursor);
}

// Compares everything the badge shows or passes on, including the edge id, which is not visible
// but is what a click selects. The badge's place is not set here.
void BundleBadgeItem::setBundle(const QString& key, const QString& firstEdgeId, const QString& label,
                                const std::vector<quint32>& colors, bool selected)
{
    const QString name = QStringLiteral("architecture-channel-bundle-") + key;
    if (name == objectName() && firstEdgeId == m_firstEdgeId && label == m_label && colors == m_colors &&
        selected == m_selected)
        return;
    setObjectName(name);
    m_firstEdgeId = firstEdgeId;
    m_label = label;
    m_colors = colors;
    m_selected = selected;
    setToolTip(label);
    update();
}

QRectF BundleBadgeItem::boundingRect() const
{
    return {0, 0, kBadgeWidth, kBadgeHeight};
}

void BundleBadgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const double lod = levelOfDetail(painter, option);
    const QRectF box(0.5, 0.5, kBadgeWidth - 1, kBadgeHeight - 1);
    if (lod < 0.3) {
        // A few device pixels: a plain block.
        painter->fillRect(box, m_selected ? QColor(0x17, 0x3D, 0x5B) : QColor(0x05, 0x0F, 0x1B, 242));
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(m_selected ? QPen(QColor(0x52, 0xDD, 0xFF), 1.4) : QPen(QColor(255, 255, 255, 38), 1));
    painter->setBrush(m_selected ? QColor(0x17, 0x3D, 0x5B) : QColor(0x05, 0x0F, 0x1B, 242));
    painter->drawRoundedRect(box, 17, 17);
    if (lod < 0.3)
        return;
    const int n = static_cast<int>(m_colors.size());
    painter->setFont(uiFont(10, QFont::Bold));
    const QFontMetricsF metrics(painter->font());
    const double strip = badgeStripWidth(n);
    // The label gets what is left after 20 units of padding, the strip of dots and a gap of 5.
    // Strip, gap and label are then centred together: with a strip of 22 and a label of 40 the
    // group is 67 wide and starts at half the remaining width.
    const double labelWidth = std::min(metrics.horizontalAdvance(m_label), kBadgeWidth - 20 - strip - 5);
    const double left = (kBadgeWidth - strip - 5 - labelWidth) / 2;
    for (int i = 0; i < n; ++i) {
        // The canvas-coloured outline sets each dot off from its neighbour.
        painter->setPen(QPen(QColor::fromRgba(kCanvasColor), 1.2));
        painter->setBrush(QColor::fromRgba(m_colors[static_cast<std::size_t>(i)]));
        painter->drawEllipse(QRectF(left + badgeDotLeft(i, n), kBadgeHeight / 2 - 5, 10, 10));
    }
    painter->setPen(Qt::white);
    drawElided(painter, QRectF(left + strip + 5, 0, labelWidth + 1, kBadgeHeight), m_label);
}

void BundleBadgeItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepted so that the release, which selects the bundle's first edge, comes to this item.
    event->accept();
}

void BundleBadgeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    if (m_controller)
        m_controller->selectEdge(m_firstEdgeId);
}

// ---- channel layer -------------------------------------------------------------------------

ChannelLayerItem::ChannelLayerItem()
{
    setAcceptedMouseButtons(Qt::NoButton);
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and each paint
    // would go through all the channels instead of those in the exposed part.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setZValue(layer::kChannels);
}

ChannelLayerItem::Channel ChannelLayerItem::channelOf(const JsonObject& edge)
{
    // Only a boolean true makes a preview channel; a null or a value of another type counts as an
    // ordinary one.
    const JsonValue& ghost = field(edge, "ghost");
    return {channelColor(edge), ghost.is_bool() && ghost.get_bool()};
}

void ChannelLayerItem::setChannels(const Records& nodes, const Records& edges, QSizeF world)
{
    // Groups the edges itself. The other overload takes finished groups, whose edge numbers must
    // refer to the same `edges` list.
    setChannels(nodes, edges, groupBundles(edges), world);
}

void ChannelLayerItem::setChannels(const Records& nodes, const Records& edges,
                                   const std::vector<ChannelBundle>& bundles, QSizeF world)
{
    // Replaces everything the layer knows. The node positions go in first because routing reads
    // them, and all tables are cleared together since they refer to bundles by slot number.
    m_nodes.clear();
    m_nodes.reserve(static_cast<qsizetype>(nodes.size()));
    for (const JsonObject& node : nodes)
        m_nodes.insert(idOf(node), nodePosition(node));
    m_bundles.clear();
    m_stamps.clear();
    m_bundlesOfNode.clear();
    m_bundleOfKey.clear();
    m_emptyBundles = 0;
    m_grid.clear();
    m_large.clear();
    m_bundles.reserve(bundles.size());
    m_bundleOfKey.reserve(static_cast<qsizetype>(bundles.size()));
    m_bundlesOfNode.reserve(static_cast<qsizetype>(nodes.size()));
    // As `addBundle` for each, in passes that each touch a few tables: the routed bundles, then
    // the key and position indexes, then the grid.
    for (const ChannelBundle& group : bundles) {
        Bundle bundle;
        bundle.key = group.key;
        bundle.sourceId = group.source;
        bundle.targetId = group.target;
        bundle.sourcePort = group.sourcePort;
        bundle.targetPort = group.targetPort;
        bundle.channels.reserve(group.edges.size());
        for (const int i : group.edges)
            bundle.channels.push_back(channelOf(edges[static_cast<std::size_t>(i)]));
        route(bundle);
        m_bundles.push_back(std::move(bundle));
    }
    // One stamp per bundle: paint reads both lists with the same slot number, so they must stay
    // equally long.
    m_stamps.assign(m_bundles.size(), 0);
    for (std::size_t at = 0; at < m_bundles.size(); ++at) {
        const Bundle& bundle = m_bundles[at];
        m_bundleOfKey.insert(bundle.key, static_cast<int>(at));
        m_bundlesOfNode[bundle.sourceId].push_back(static_cast<int>(at));
        // A bundle that starts and ends at the same node is listed once, so moving that node
        // reroutes it once.
        if (bundle.targetId != bundle.sourceId)
            m_bundlesOfNode[bundle.targetId].push_back(static_cast<int>(at));
    }
    for (std::size_t at = 0; at < m_bundles.size(); ++at)
        index(static_cast<int>(at));
    // The world with 2000 units added on each side: a world of 3000 by 2000 gives x from -2000 to
    // 5000 and y from -2000 to 4000. Curves can thus leave the world and still lie within the
    // item's bounds.
    const QRectF bounds(QPointF(-2000, -2000), world + QSizeF(4000, 4000));
    if (bounds != m_bounds) {
        prepareGeometryChange();
        m_bounds = bounds;
    }
    update();
}

// Appends a bundle and enters it in the key, node and grid tables. The returned slot number stays
// valid until setChannels runs again, because single edits do not remove slots. A reference to
// another bundle may not survive the push_back, so `added` is taken after it.
int ChannelLayerItem::addBundle(Bundle bundle)
{
    route(bundle);
    m_bundles.push_back(std::move(bundle));
    m_stamps.push_back(0);
    const int at = static_cast<int>(m_bundles.size()) - 1;
    const Bundle& added = m_bundles.back();
    m_bundleOfKey.insert(added.key, at);
    m_bundlesOfNode[added.sourceId].push_back(at);
    if (added.targetId != added.sourceId)
        m_bundlesOfNode[added.targetId].push_back(at);
    index(at);
    return at;
}

// Computes a bundle's curve again after a change of its ends or channels. The order matters:
// unindex needs the old cells, route replaces the box, and index enters the new one. The repaint
// covers both boxes, so the old curve is cleared too.
void ChannelLayerItem::reroute(int at)
{
    Bundle& bundle = m_bundles[static_cast<std::size_t>(at)];
    const QRectF before = bundle.box;
    unindex(at);
    route(bundle);
    index(at);
    update(before.united(bundle.box));
}

// Emptied slots are left out, while bundles hidden for want of a node still count.
int ChannelLayerItem::bundleCount() const
{
    return static_cast<int>(m_bundles.size()) - m_emptyBundles;
}

// Bundles can exist before their node does; they are kept undrawn, and rerouting them here makes
// them appear once both ends are known.
void ChannelLayerItem::nodeAdded(const JsonObject& node)
{
    const QString id = idOf(node);
    m_nodes.insert(id, nodePosition(node));
    for (const int at : m_bundlesOfNode.value(id))
        reroute(at);
}

// `remaining` is a record that still has this id; if there is one, its position takes over.
// Otherwise the node is forgotten and its bundles turn invisible, but they keep their slots and
// channels in case the id returns.
void ChannelLayerItem::nodeRemoved(const QString& id, const JsonObject* remaining)
{
    if (remaining)
        m_nodes.insert(id, nodePosition(*remaining));
    else
        m_nodes.remove(id);
    for (const int at : m_bundlesOfNode.value(id))
        reroute(at);
}

// Adds a channel at `position` within its bundle. A key not seen before makes a new bundle with
// this one channel. In an existing one the position is clamped: 5 in a bundle of two becomes 2 and
// appends.
void ChannelLayerItem::channelInserted(const JsonObject& edge, int position)
{
    const QString key = bundleKey(edge);
    const auto found = m_bundleOfKey.constFind(key);
    if (found == m_bundleOfKey.cend()) {
        Bundle bundle;
        bundle.key = key;
        bundle.sourceId = textOf(edge, "sourceNodeId");
        bundle.targetId = textOf(edge, "targetNodeId");
        bundle.sourcePort = sourcePortOf(edge);
        bundle.targetPort = targetPortOf(edge);
        bundle.channels.push_back(channelOf(edge));
        const int at = addBundle(std::move(bundle));
        update(m_bundles[static_cast<std::size_t>(at)].box);
        return;
    }
    Bundle& bundle = m_bundles[static_cast<std::size_t>(*found)];
    // The key's slot was kept when its last channel went. It is in use again from here on, so it
    // must leave the count of empty ones.
    if (bundle.channels.empty())
        --m_emptyBundles;
    position = std::clamp(position, 0, static_cast<int>(bundle.channels.size()));
    bundle.channels.insert(bundle.channels.begin() + position, channelOf(edge));
    // The number of channels sets the bundle's style and so the padding of its box, which is why
    // the bundle is routed again and not just repainted.
    reroute(*found);
}

// Swaps one channel's colour and preview state. The channel count stays the same, hence curve, box
// and cells do too, and a repaint is enough. An unknown key or a position out of range is ignored,
// so no other channel is overwritten.
void ChannelLayerItem::channelReplaced(const JsonObject& edge, int position)
{
    const auto found = m_bundleOfKey.constFind(bundleKey(edge));
    if (found == m_bundleOfKey.cend())
        return;
    Bundle& bundle = m_bundles[static_cast<std::size_t>(*found)];
    if (position < 0 || position >= static_cast<int>(bundle.channels.size()))
        return;
    bundle.channels[static_cast<std::size_t>(position)] = channelOf(edge);
    update(bundle.box);
}

void ChannelLayerItem::channelRemoved(const QString& key, int position)
{
    const auto found = m_bundleOfKey.constFind(key);
    if (found == m_bundleOfKey.cend())
        return;
    Bundle& bundle = m_bundles[static_cast<std::size_t>(*found)];
    if (position < 0 || position >= static_cast<int>(bundle.channels.size()))
        return;
    bundle.channels.erase(bundle.channels.begin() + position);
    // An empty bundle keeps its slot (the indices of the others stay) and draws nothing.
    if (bundle.channels.empty())
        ++m_emptyBundles;
    // For an emptied bundle this clears the box and takes it out of the grid, and the repaint of
    // the old box removes it from the screen.
    reroute(*found);
}

// Writes one line per non-empty bundle, such as "k drawn ff52ddffg 10,20,300,40": key, visibility,
// channel colours in hex with g for a preview, and the box. The lines are sorted, so two layers
// that reached the same state through different edits give the same text.
QStringList ChannelLayerItem::describe() const
{
    QStringList lines;
    for (const Bundle& bundle : m_bundles) {
        if (bundle.channels.empty())
            continue;
        QString line = bundle.key + (bundle.drawn ? QStringLiteral(" drawn") : QStringLiteral(" hidden"));
        for (const Channel& channel : bundle.channels)
            line += u' ' + QString::number(channel.color, 16) + (channel.ghost ? QStringLiteral("g") : QString());
        const QRectF& b = bundle.box;
        line += QStringLiteral(" %1,%2,%3,%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        lines.push_back(line);
    }
    lines.sort();
    return lines;
}

// Sets whether a bundle is drawn, and its curve and box, from the node positions and its channels.
// Without channels, or with an end missing from m_nodes, it is hidden and its box is empty; the
// curve then keeps its old value and must not be read.
void ChannelLayerItem::route(Bundle& bundle)
{
    const auto source = m_nodes.constFind(bundle.sourceId);
    const auto target = m_nodes.constFind(bundle.targetId);
    bundle.drawn = !bundle.channels.empty() && source != m_nodes.cend() && target != m_nodes.cend();
    if (!bundle.drawn) {
        bundle.box = {};
        return;
    }
    bundle.curve = channelCurve(portPoint(*source, bundle.sourcePort), bundle.sourcePort,
                                portPoint(*target, bundle.targetPort), bundle.targetPort);
    const BundleStyle style = bundleStyle(static_cast<int>(bundle.channels.size()));
    // The box has to enclose the wave, the stroke and the arrowhead, plus 4 to spare: amplitude 6,
    // width 3 and arrow 9 widen it by 22 on each side. paint picks bundles by this box, so a
    // smaller one would cut them off at its edges.
    const double pad = style.amplitude + style.width + style.arrow + 4;
    bundle.box = bundle.curve.bounds().adjusted(-pad, -pad, pad, pad);
}

// Enters a drawn bundle in each grid cell that its box touches. Call unindex before doing this
// again, or old entries would stay in the grid.
void ChannelLayerItem::index(int at)
{
    Bundle& bundle = m_bundles[static_cast<std::size_t>(at)];
    bundle.cells.clear();
    if (!bundle.drawn)
        return;
    // floor, not a plain cast: a cast would round -10 / 512 to 0, but it belongs to column -1. A
    // box from -10 to 600 covers columns -1 to 1.
    const int x0 = static_cast<int>(std::floor(bundle.box.left() / kCellSize));
    const int x1 = static_cast<int>(std::floor(bundle.box.right() / kCellSize));
    const int y0 = static_cast<int>(std::floor(bundle.box.top() / kCellSize));
    const int y1 = static_cast<int>(std::floor(bundle.box.bottom() / kCellSize));
    // A curve across a large part of the scene is checked on every paint instead.
    if (static_cast<qint64>(x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
        m_large.push_back(at);
        return;
    }
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            const qint64 key = cellKey(x, y);
            m_grid[key].push_back(at);
            // The bundle remembers its cells, so unindex finds them even after the box has
            // changed.
            bundle.cells.push_back(key);
        }
    }
}

// Removes the slot number from the remembered cells and from the list of large bundles, whichever
// holds it. A cell emptied this way stays in the grid with an empty list.
void ChannelLayerItem::unindex(int at)
{
    for (const qint64 key : m_bundles[static_cast<std::size_t>(at)].cells) {
        auto it = m_grid.find(key);
        if (it != m_grid.end())
            it->erase(std::remove(it->begin(), it->end(), at), it->end());
    }
    m_bundles[static_cast<std::size_t>(at)].cells.clear();
    m_large.erase(std::remove(m_large.begin(), m_large.end(), at), m_large.end());
}

void ChannelLayerItem::nodeMoved(const JsonObject& node)
{
    const QString id = idOf(node);
    // Moves of unknown nodes are ignored, so this does not bring back a removed one; nodeAdded
    // does that.
    if (!m_nodes.contains(id))
        return;
    m_nodes.insert(id, nodePosition(node));
    for (const int at : m_bundlesOfNode.value(id))
        reroute(at);
}

QRectF ChannelLayerItem::boundingRect() const
{
    return m_bounds;
}

void ChannelLayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const QRectF exposed = option->exposedRect;
    const double lod = levelOfDetail(painter, option);
    // Far out the curves are hairlines: no smoothing.
    painter->setRenderHint(QPainter::Antialiasing, lod >= 0.4);
    // The exposed rectangle bounds all the parts of the frame; a pan exposes an L of two strips
    // whose bounds are the whole view. Channels are looked up and stroked per part.
    QVarLengthArray<QRectF, 8> areas;
    // Qt passes the viewport as `widget`, and the view is its parent. For any other widget, or
    // none, the view is null and the exposed rectangle is used as a whole.
    const auto* view = widget ? qobject_cast<const ArchitectureCanvasView*>(widget->parentWidget()) : nullptr;
    if (view && view->paintedRegion().rectCount() > 1 && view->paintedRegion().rectCount() <= 8) {
        // The painted region is in viewport pixels, and the inverted painter transform brings each
        // part into item coordinates. Cutting it with the exposed rectangle drops parts that do
        // not concern this item.
        const QTransform toItem = painter->worldTransform().inverted();
        for (const QRect& part : view->paintedRegion()) {
            const QRectF area = toItem.mapRect(QRectF(part)) & exposed;
            if (!area.isEmpty())
                areas.append(area);
        }
    }
    if (areas.isEmpty())
        areas.append(exposed);
    // A bundle marked with this paint's number has been collected already. It may lie in several
    // cells and areas but is added once, and no marks have to be cleared between paints.
    ++m_stamp;
    std::vector<int> visible;
    for (const QRectF& area : areas) {
        const auto collect = [&](const std::vector<int>& list) {
            for (const int at : list) {
                // Sharing a cell does not mean touching the area, so the box is tested too. A
                // bundle that fails for one area keeps its old stamp and can still be collected
                // for another.
                if (m_stamps[static_cast<std::size_t>(at)] != m_stamp &&
                    m_bundles[static_cast<std::size_t>(at)].box.intersects(area)) {
                    m_stamps[static_cast<std::size_t>(at)] = m_stamp;
                    visible.push_back(at);
                }
            }
        };
        const int x0 = static_cast<int>(std::floor(area.left() / kCellSize));
        const int x1 = static_cast<int>(std::floor(area.right() / kCellSize));
        const int y0 = static_cast<int>(std::floor(area.top() / kCellSize));
        const int y1 = static_cast<int>(std::floor(area.bottom() / kCellSize));
        // Far out an area can span more cells than the grid holds. With 6000 cells in view and 400
        // in the grid, going through the 400 entries is less work than 6000 lookups.
        if (static_cast<qint64>(x1 - x0 + 1) * (y1 - y0 + 1) > m_grid.size()) {
            for (auto it = m_grid.cbegin(); it != m_grid.cend(); ++it)
                collect(it.value());
        } else {
            for (int x = x0; x <= x1; ++x) {
                for (int y = y0; y <= y1; ++y) {
                    const auto it = m_grid.constFind(cellKey(x, y));
                    if (it != m_grid.cend())
                        collect(it.value());
                }
            }
        }
        // Large bundles are in no cell, so they are tested against each area.
        collect(m_large);
    }
    // Later bundles are painted over earlier ones.
    std::sort(visible.begin(), visible.end());
    for (const int at : visible) {
        const Bundle& bundle = m_bundles[static_cast<std::size_t>(at)];
        const int n = static_cast<int>(bundle.channels.size());
        const BundleStyle style = bundleStyle(n);
        // Under 2 device pixels: a width of 3 is thin at scale 0.5, where it covers 1.5, but not
        // at scale 1.
        const bool thin = style.width * lod < 2;
        // The line from the last control point to the end is the curve's closing direction, which
        // the arrowhead follows.
        const QPointF d = bundle.curve.p3 - bundle.curve.c2;
        const double angle = std::atan2(d.y(), d.x());
        // A long bundle is stroked only along the parts that cross the exposed areas.
        const double pad = style.amplitude + style.width + 2;
        QVarLengthArray<QRectF, 8> clipped;
        bool whole = false;
        for (const QRectF& area : areas) {
            // The pieces are tested by their centre line. Widening the areas by wave, stroke and a
            // little more keeps strokes whose centre is just outside but whose edge reaches in. If
            // one widened area contains the whole box, the full path is used without testing
            // pieces.
            clipped.append(area.adjusted(-pad, -pad, pad, pad));
            whole = whole || clipped.back().contains(bundle.box);
        }
        for (int i = 0; i < n; ++i) {
            const Channel& channel = bundle.channels[static_cast<std::size_t>(i)];
            QColor color = QColor::fromRgba(channel.color);
            color.setAlphaF(channel.ghost ? 0.46f : 1.0f);
            const QPainterPath path = whole ? wholePath(bundle.curve, i, n, style, thin)
                                            : visibleRun(bundle.curve, std::span<const QRectF>(clipped.constData(), static_cast<std::size_t>(clipped.size())), i, n, style, thin);
            if (path.isEmpty())
                continue;
            painter->setBrush(Qt::NoBrush);
            if (thin) {
                // A cosmetic pen of width 0 is one device pixel wide at any zoom. No halo is drawn
                // here.
                QPen pen(color, 0);
                pen.setCosmetic(true);
                painter->setPen(pen);
                painter->drawPath(path);
            } else {
                // The halo parts crossing channels. Opaque, it is written straight into the
                // pixels; a translucent one (78 % of the canvas colour, as it was) sends every
                // thick stroke through the raster engine's thread pool, which the frame waits
                // for. Over the canvas and the faint department fills the two differ by under
                // 1 %; where a channel crosses another, the 1-px rim beside it now hides the
                // lower one wholly instead of showing a fifth of it. Preview halos stay faint.
                QPen halo(channel.ghost ? argb(kCanvasColor, 0.25) : argb(kCanvasColor), style.width + 2,
                          Qt::SolidLine, Qt::RoundCap);
                painter->setPen(halo);
                // The halo is the canvas colour on the dark canvas: its edge needs no smoothing,
                // which halves the cost of stroking it.
                painter->setRenderHint(QPainter::Antialiasing, channel.ghost);
                painter->drawPath(path);
                painter->setRenderHint(QPainter::Antialiasing, true);
                // Preview channels are 0.7 narrower but at least 1 wide: a width of 3 becomes 2.3,
                // and 1.2 becomes 1.
                const double width = channel.ghost ? std::max(style.width - 0.7, 1.0) : style.width;
                painter->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
                painter->drawPath(path);
            }
            // An arrowhead under 2 pixels is left out: length 9 at scale 0.2 would be 1.8.
            if (lod * style.arrow >= 2) {
                const QPointF tip = bundle.curve.p3;
                // A triangle with its tip at the curve's end and two sides of length `arrow`,
                // turned 0.48 radians to either side. For a curve arriving from the left with
                // length 10 the rear corners lie about 8.9 behind the tip and 4.6 above and below
                // it.
                const QPolygonF arrow{tip,
                                      tip - style.arrow * QPointF(std::cos(angle - 0.48), std::sin(angle - 0.48)),
                                      tip - style.arrow * QPointF(std::cos(angle + 0.48), std::sin(angle + 0.48))};
                painter->setPen(Qt::NoPen);
                painter->setBrush(color);
                painter->drawPolygon(arrow);
            }
        }
    }
}

}  // namespace taliro::enterprise
