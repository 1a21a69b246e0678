/*
 * Shows one scene through the controller's scale and offset, and turns wheel, mouse and key input
 * into calls on the controller. Panning, zooming and revealing a card change only the controller's
 * transform; applyTransform then brings the matrix, scene rectangle and scroll bars in line with
 * it. The controller is held by a QPointer and may be gone, so it is tested before use, while the
 * scene is a plain pointer that must outlive its use here. Keyboard focus is the scene's focus
 * item; its outline is painted over the items, and m_ringRect remembers where, so that the old
 * place can be repainted when the outline moves.
 */
#include "features/enterprise/architecture_canvas_view.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_accessible.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/department_area_item.h"
#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QPainter>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace taliro::enterprise {

using namespace canvas;

ArchitectureCanvasView::ArchitectureCanvasView(EnterpriseCanvasController* controller,
                                               ArchitectureCanvasScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), m_controller(controller), m_scene(scene)
{
    setFrameShape(QFrame::NoFrame);
    // Hidden, but still in use: applyTransform puts the whole pixels of the pan into their values.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With an anchor, QGraphicsView would scroll by itself on a new matrix or size to hold some
    // point in place, and the view would drift from the controller's transform.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // Qt then no longer widens exposed areas for antialiasing, so items have to keep their soft
    // edges inside their own bounding rectangles.
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    setBackgroundBrush(ui::theme::color(ui::theme::canvas::kBackground));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // drawBackground covers every exposed pixel: no second fill of the viewport per frame.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    installCanvasAccessibility();
    // The signal also comes with a null item when focus is cleared, which still has to erase the
    // ring. Assistive technology is told only while this view has the focus, so focusCard gives
    // the view focus before the card.
    connect(scene, &QGraphicsScene::focusItemChanged, this, [this](QGraphicsItem* now) {
        updateFocusRing();
        if (now && hasFocus())
            notifyCardFocus(this, now->toGraphicsObject());
    });
}

void ArchitectureCanvasView::applyTransform()
{
    if (!m_controller)
        return;
    // The floor keeps the remainder in [0, 1) for negative offsets too. With dx = -100.25 the
    // whole part is -101: the scroll bar gets 101 and the matrix 0.75, which together give
    // -100.25.
    const ViewTransform t = m_controller->transform();
    const double s = t.scale;
    // Whole pixels go into the scroll position, the rest into the matrix.
    const double wholeX = std::floor(t.dx);
    const double wholeY = std::floor(t.dy);
    const double limit = 1e9;
    // Scroll values are ints. An offset beyond the limit leaves the view as it was instead of
    // overflowing the casts below.
    if (std::abs(wholeX) > limit || std::abs(wholeY) > limit)
        return;
    const QTransform matrix(s, 0, 0, s, t.dx - wholeX, t.dy - wholeY);
    // A pan by whole pixels leaves the matrix equal, so this is skipped and only the scroll bars
    // move.
    if (transform() != matrix)
        setTransform(matrix);
    const QSizeF view = viewport()->size();
    const QRectF visible(-t.dx / s, -t.dy / s, view.width() / s, view.height() / s);
    // Eight view pixels of slack, divided by the scale because the rectangle is in scene units.
    const QRectF needed = visible.adjusted(-8 / s, -8 / s, 8 / s, 8 / s);
    if (m_coverScale != s || !m_coverRect.contains(needed)) {
        // Room for pans of two views in every direction before the rectangle must move.
        m_coverRect
            = visible.adjusted(-2 * view.width() / s - 8 / s, -2 * view.height() / s - 8 / s,
                               2 * view.width() / s + 8 / s, 2 * view.height() / s + 8 / s);
        m_coverScale = s;
        setSceneRect(m_coverRect);
    }
    // The bars take their range from the scene rectangle, so it has to be set first or these
    // values would be clamped to the old range.
    horizontalScrollBar()->setValue(static_cast<int>(-wholeX));
    verticalScrollBar()->setValue(static_cast<int>(-wholeY));
    updateFocusRing();
}

void ArchitectureCanvasView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Zero matches no scale in use, so applyTransform builds the covering rectangle anew for the
    // new viewport size.
    m_coverScale = 0;
    applyTransform();
}

void ArchitectureCanvasView::paintEvent(QPaintEvent* event)
{
    // Valid only during the base call, which runs the background, item and foreground drawing;
    // outside a paint the region is empty.
    m_paintedRegion = event->region();
    QGraphicsView::paintEvent(event);
    m_paintedRegion = QRegion();
}

void ArchitectureCanvasView::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, ui::theme::color(ui::theme::canvas::kBackground));
    // The faint fills of the departments lie under the grid, opaque (see DepartmentAreaItem).
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const DepartmentAreaItem* department : m_scene->departments()) {
        // Areas outside the exposed rectangle are skipped, so a narrow strip costs little however
        // many departments there are.
        const QRectF area = department->sceneBoundingRect();
        if (!area.intersects(rect) || !department->isVisible())
            continue;
        painter->setBrush(DepartmentAreaItem::fillColor(department->record()));
        painter->drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }
    painter->restore();
    const QSizeF world = m_scene->world();
    // The grid covers only the world, which starts at the scene origin; beyond it the plain fill
    // remains.
    const QRectF area = rect.intersected(QRectF(QPointF(), world));
    if (area.isEmpty())
        return;
    // The view never rotates, so m11 is the scale. The step stays a multiple of 28, so coarse
    // lines fall on places of fine ones: at scale 0.1 a cell would be 2.8 pixels, the factor
    // becomes 3 and the step 84 units, or 8.4 pixels.
    const double s = transform().m11();
    // At most one line per 6 device pixels.
    const double step = 28.0 * std::max(1.0, std::ceil(6.0 / (28.0 * s)));
    // Hairlines thinner than a device pixel are drawn as one pixel with the coverage as alpha.
    // The lines lie on the plain canvas fill just painted, so the blend is done here once: an
    // opaque pen lets the raster engine write the pixels directly, where a translucent one sends
    // every tall line through its thread pool in slices of 64 pixels.
    const double coverage = std::clamp(0.55 * s, 0.25, 1.0);
    const QColor grid = ui::theme::color(ui::theme::canvas::kGrid);
    const QColor canvas = ui::theme::color(ui::theme::canvas::kBackground);
    // Plain alpha blending per colour channel: a line value of 200 over a ground of 240 at
    // coverage 0.55 gives 110 + 108 = 218.
    const auto mix = [coverage](int line, int ground) {
        return static_cast<int>(std::lround(line * coverage + ground * (1 - coverage)));
    };
    const QColor color(mix(grid.red(), canvas.red()), mix(grid.green(), canvas.green()),
                       mix(grid.blue(), canvas.blue()));
    QPen pen(color, 0);
    pen.setCosmetic(true);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(pen);
    QVarLengthArray<QLineF, 256> lines;
    // Lines start at multiples of the step counted from the scene origin, not at the edge of the
    // exposed area, so strips painted in different frames join up. With a left edge of 100 and a
    // step of 28 the first line is at 112.
    for (double x = std::ceil(area.left() / step) * step; x < area.right() && x < world.width();
         x += step)
        lines.append(QLineF(x, area.top(), x, area.bottom()));
    for (double y = std::ceil(area.top() / step) * step; y < area.bottom() && y < world.height();
         y += step)
        lines.append(QLineF(area.left(), y, area.right(), y));
    painter->drawLines(lines.constData(), static_cast<int>(lines.size()));
    painter->restore();
}

void ArchitectureCanvasView::mousePressEvent(QMouseEvent* event)
{
    // The items get the press first; whether one accepted it decides below if a pan begins.
    QGraphicsView::mousePressEvent(event);
    // A click selects; the keyboard focus outline is for the keyboard. The next arrow key
    // starts from the selected card.
    m_scene->setFocusItem(nullptr);
    if (event->isAccepted() || event->button() != Qt::LeftButton)
        return;
    // Nothing took the press: the background pans.
    m_panning = true;
    m_lastPanPos = event->position();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ArchitectureCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_panning) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    // Each move passes on only the distance since the previous one, so the last position has to
    // advance with it or the pan would run ahead of the pointer.
    const QPointF delta = event->position() - m_lastPanPos;
    m_lastPanPos = event->position();
    if (m_controller)
        m_controller->panBy(delta, viewport()->size(), m_scene->world());
}

void ArchitectureCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release that ends a pan stops here; others go to the base class, which hands them to the
    // scene.
    if (m_panning) {
        m_panning = false;
        viewport()->unsetCursor();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void ArchitectureCanvasView::keyPressEvent(QKeyEvent* event)
{
    // Escape drops the first port of a connection, as the hint's close control does.
    if (event->key() == Qt::Key_Escape && m_controller && m_controller->pendingPort()) {
        m_controller->clearPendingPort();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The arrows move between cards; they never scroll the view.
        QGraphicsObject* from = focusedCard();
        // With no focused card the first arrow key only picks the starting card. The key is
        // accepted even if no card lies that way, otherwise the base class would scroll.
        QGraphicsObject* next
            = from ? cardToward(from, static_cast<Qt::Key>(event->key())) : firstCard();
        if (next)
            focusCard(next);
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (focusedCard()) {
            pressFocusedCard();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QGraphicsView::keyPressEvent(event);
}

void ArchitectureCanvasView::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Checked after the base call, so a card that already holds the scene's focus keeps it. Focus
    // gained by a click picks no card.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !focusedCard()) {
        if (QGraphicsObject* card = firstCard())
            focusCard(card);
    }
    updateFocusRing();
}

void ArchitectureCanvasView::focusOutEvent(QFocusEvent* event)
{
    QGraphicsView::focusOutEvent(event);
    updateFocusRing();
}

QGraphicsObject* ArchitectureCanvasView::focusedCard() const
{
    QGraphicsItem* item = m_scene->focusItem();
    // An item for which cardNodeId gives nothing counts as no card, so the card keys leave it
    // alone.
    if (!item || ArchitectureCanvasScene::cardNodeId(item).isEmpty())
        return nullptr;
    return item->toGraphicsObject();
}

void ArchitectureCanvasView::focusCard(QGraphicsObject* card)
{
    if (!card)
        return;
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    card->setFocus(Qt::OtherFocusReason);
    revealCard(card);
    updateFocusRing();
}

void ArchitectureCanvasView::pressFocusedCard()
{
    const QGraphicsObject* card = focusedCard();
    if (card && m_controller)
        m_controller->selectNode(ArchitectureCanvasScene::cardNodeId(card));
}

QGraphicsObject* ArchitectureCanvasView::firstCard() const
{
    const std::vector<QGraphicsObject*> cards = m_scene->keyboardCards();
    if (cards.empty())
        return nullptr;
    // The selected card wins, so keyboard movement starts where the user last worked; if it is not
    // among the cards, reading order decides.
    if (m_controller && m_controller->selectedNodeId()) {
        for (QGraphicsObject* card : cards) {
            if (ArchitectureCanvasScene::cardNodeId(card) == *m_controller->selectedNodeId())
                return card;
        }
    }
    // Reading order: rows of cards top to bottom, each left to right.
    const auto before = [](const QGraphicsObject* a, const QGraphicsObject* b) {
        // Rows are fixed bands of one card height, not a comparison of distances, which keeps the
        // order consistent as min_element requires. If the height were 100, cards at y = 105 and y
        // = 190 would share row 1 and be ordered by x.
        const double rowA = std::floor(a->y() / kCardHeight),
                     rowB = std::floor(b->y() / kCardHeight);
        return rowA != rowB ? rowA < rowB : a->x() < b->x();
    };
    return *std::min_element(cards.begin(), cards.end(), before);
}

QGraphicsObject* ArchitectureCanvasView::cardToward(const QGraphicsItem* from, Qt::Key key) const
{
    const QPointF direction = key == Qt::Key_Left ? QPointF(-1, 0)
        : key == Qt::Key_Right                    ? QPointF(1, 0)
        : key == Qt::Key_Up                       ? QPointF(0, -1)
                                                  : QPointF(0, 1);
    const QPointF centre = from->sceneBoundingRect().center();
    QGraphicsObject* best = nullptr;
    double bestScore = 0;
    for (QGraphicsObject* card : m_scene->keyboardCards()) {
        if (card == from || !card->isVisible())
            continue;
        const QPointF d = card->sceneBoundingRect().center() - centre;
        // The dot product gives the distance in the key's direction, the cross product below the
        // distance to the side. Cards level with the start or behind it are dropped.
        const double along = d.x() * direction.x() + d.y() * direction.y();
        if (along <= 1)
            continue;
        const double across = std::abs(d.x() * direction.y() - d.y() * direction.x());
        // Straight ahead first: a card off to the side counts as twice as far.
        const double score = along + 2 * across;
        // The lowest score wins and a tie keeps the earlier card. For the right key, a card at
        // offset (300, 0) scores 300 and beats a nearer one at (200, 80), which scores 200 + 160 =
        // 360.
        if (!best || score < bestScore) {
            best = card;
            bestScore = score;
        }
    }
    return best;
}

QRectF ArchitectureCanvasView::cardViewRect(const QGraphicsItem* card) const
{
    // Uses the nominal card size from the item's origin, not its bounding rectangle. The mapping
    // to the view rounds to whole pixels.
    return mapFromScene(card->mapRectToScene(QRectF(0, 0, kCardWidth, kCardHeight))).boundingRect();
}

void ArchitectureCanvasView::revealCard(const QGraphicsItem* card)
{
    if (!m_controller)
        return;
    const QRectF box = cardViewRect(card);
    const QRectF view = QRectF(viewport()->rect()).adjusted(24, 24, -24, -24);
    // A viewport no larger than the two margins has no room to reveal anything in.
    if (view.contains(box) || view.isEmpty())
        return;
    ViewTransform t = m_controller->transform();
    // Works on one axis and returns the smallest move. In a range of 24 to 776, a card from 700 to
    // 900 moves by -124; a card larger than the range is lined up with its low edge.
    const auto shift = [](double low, double high, double viewLow, double viewHigh) {
        if (high - low > viewHigh - viewLow || low < viewLow)
            return viewLow - low;
        return high > viewHigh ? viewHigh - high : 0.0;
    };
    t.dx += shift(box.left(), box.right(), view.left(), view.right());
    t.dy += shift(box.top(), box.bottom(), view.top(), view.bottom());
    // The shifts are view pixels, as the offset is, so they were added without scaling.
    m_controller->setTransform(t);
}

void ArchitectureCanvasView::updateFocusRing()
{
    const QGraphicsObject* card = hasFocus() ? focusedCard() : nullptr;
    // The margin of 8 equals the 5 and 3 that drawForeground adds around the card, so the
    // repainted area covers the whole outline.
    const QRect ring = card ? cardViewRect(card).adjusted(-8, -8, 8, 8).toAlignedRect() : QRect();
    if (ring == m_ringRect)
        return;
    if (!m_ringRect.isEmpty())
        viewport()->update(m_ringRect);
    if (!ring.isEmpty())
        viewport()->update(ring);
    m_ringRect = ring;
}

void ArchitectureCanvasView::drawForeground(QPainter* painter, const QRectF&)
{
    const QGraphicsObject* card = hasFocus() ? focusedCard() : nullptr;
    if (!card)
        return;
    // In view pixels: the outline keeps its width at every zoom.
    const QRectF box = cardViewRect(card).adjusted(-5, -5, 5, 5);
    m_ringRect = box.adjusted(-3, -3, 3, 3).toAlignedRect();
    painter->save();
    // The box is in view coordinates, so the scene transform must be off while it is drawn.
    painter->resetTransform();
    ui::paintFocusOutline(*painter, box, std::clamp(20 * transform().m11() + 5, 4.0, 30.0));
    painter->restore();
}

void ArchitectureCanvasView::wheelEvent(QWheelEvent* event)
{
    if (!m_controller)
        return;
    // One notch of a usual wheel is 120 units. Fine devices send fractions, and the power makes
    // them add up: two half steps zoom as far as one whole, and a step back undoes a step forward.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_controller->zoomAt(std::pow(1.12, steps), event->position());
    event->accept();
}

}  // namespace taliro::enterprise
