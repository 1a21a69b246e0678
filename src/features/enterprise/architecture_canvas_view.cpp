#include "features/enterprise/architecture_canvas_view.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_scene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace taliro::enterprise {

using namespace canvas;

ArchitectureCanvasView::ArchitectureCanvasView(EnterpriseCanvasController* controller, ArchitectureCanvasScene* scene,
                                               QWidget* parent)
    : QGraphicsView(scene, parent), m_controller(controller), m_scene(scene)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    setBackgroundBrush(QColor::fromRgba(kCanvasColor));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // drawBackground covers every exposed pixel: no second fill of the viewport per frame.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void ArchitectureCanvasView::applyTransform()
{
    if (!m_controller)
        return;
    const ViewTransform t = m_controller->transform();
    const double s = t.scale;
    // Whole pixels go into the scroll position, the rest into the matrix.
    const double wholeX = std::floor(t.dx);
    const double wholeY = std::floor(t.dy);
    const double limit = 1e9;
    if (std::abs(wholeX) > limit || std::abs(wholeY) > limit)
        return;
    const QTransform matrix(s, 0, 0, s, t.dx - wholeX, t.dy - wholeY);
    if (transform() != matrix)
        setTransform(matrix);
    const QSizeF view = viewport()->size();
    const QRectF visible(-t.dx / s, -t.dy / s, view.width() / s, view.height() / s);
    const QRectF needed = visible.adjusted(-8 / s, -8 / s, 8 / s, 8 / s);
    if (m_coverScale != s || !m_coverRect.contains(needed)) {
        // Room for pans of two views in every direction before the rectangle must move.
        m_coverRect = visible.adjusted(-2 * view.width() / s - 8 / s, -2 * view.height() / s - 8 / s,
                                       2 * view.width() / s + 8 / s, 2 * view.height() / s + 8 / s);
        m_coverScale = s;
        setSceneRect(m_coverRect);
    }
    horizontalScrollBar()->setValue(static_cast<int>(-wholeX));
    verticalScrollBar()->setValue(static_cast<int>(-wholeY));
}

void ArchitectureCanvasView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    m_coverScale = 0;
    applyTransform();
}

void ArchitectureCanvasView::paintEvent(QPaintEvent* event)
{
    m_paintedRegion = event->region();
    QGraphicsView::paintEvent(event);
    m_paintedRegion = QRegion();
}

void ArchitectureCanvasView::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, QColor::fromRgba(kCanvasColor));
    const QSizeF world = m_scene->world();
    const QRectF area = rect.intersected(QRectF(QPointF(), world));
    if (area.isEmpty())
        return;
    const double s = transform().m11();
    // At most one line per 6 device pixels.
    const double step = 28.0 * std::max(1.0, std::ceil(6.0 / (28.0 * s)));
    // Hairlines thinner than a device pixel are drawn as one pixel with the coverage as alpha.
    // The lines lie on the plain canvas fill just painted, so the blend is done here once: an
    // opaque pen lets the raster engine write the pixels directly, where a translucent one sends
    // every tall line through its thread pool in slices of 64 pixels.
    const double coverage = std::clamp(0.55 * s, 0.25, 1.0);
    const QColor grid = QColor::fromRgba(kGridColor);
    const QColor canvas = QColor::fromRgba(kCanvasColor);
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
    for (double x = std::ceil(area.left() / step) * step; x < area.right() && x < world.width(); x += step)
        lines.append(QLineF(x, area.top(), x, area.bottom()));
    for (double y = std::ceil(area.top() / step) * step; y < area.bottom() && y < world.height(); y += step)
        lines.append(QLineF(area.left(), y, area.right(), y));
    painter->drawLines(lines.constData(), static_cast<int>(lines.size()));
    painter->restore();
}

void ArchitectureCanvasView::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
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
    const QPointF delta = event->position() - m_lastPanPos;
    m_lastPanPos = event->position();
    if (m_controller)
        m_controller->panBy(delta, viewport()->size(), m_scene->world());
}

void ArchitectureCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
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
    QGraphicsView::keyPressEvent(event);
}

void ArchitectureCanvasView::wheelEvent(QWheelEvent* event)
{
    if (!m_controller)
        return;
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_controller->zoomAt(std::pow(1.12, steps), event->position());
    event->accept();
}

}  // namespace taliro::enterprise
