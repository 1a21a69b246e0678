#pragma once

// The pan-and-zoom view of one canvas scene. It shows exactly the controller's transform (scale
// and translation): the scale and the fraction of a pixel of the translation are the view's
// matrix, the whole pixels are its scroll position over a scene rectangle grown to cover the
// view (scroll bars hidden), so panning by whole pixels scrolls and repaints only the exposed
// strip. The grid is drawn in the background over the exposed area only.

#include "core/enterprise_canvas/canvas_geometry.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPointer>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

class ArchitectureCanvasScene;

class ArchitectureCanvasView : public QGraphicsView
{
    Q_OBJECT
public:
    ArchitectureCanvasView(EnterpriseCanvasController* controller, ArchitectureCanvasScene* scene,
                           QWidget* parent = nullptr);

    ArchitectureCanvasScene* canvasScene() const { return m_scene; }
    EnterpriseCanvasController* controller() const { return m_controller; }
    // Applies the controller's transform to the view.
    void applyTransform();
    // While a frame is painted: the parts of the viewport it repaints (viewport coordinates).
    // A diagonal pan exposes two strips whose bounding rectangle is the whole view; large items
    // use this to draw only into the strips.
    const QRegion& paintedRegion() const { return m_paintedRegion; }

    // Keyboard: Tab into the view focuses the selected card (else the first in reading order),
    // the arrow keys move to the nearest card that way, Return/Enter/Space select it as a click
    // does. The focused card, if any, and it in the view's coordinates.
    QGraphicsObject* focusedCard() const;
    void focusCard(QGraphicsObject* card);
    void pressFocusedCard();
    QRectF cardViewRect(const QGraphicsItem* card) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QGraphicsObject* firstCard() const;
    QGraphicsObject* cardToward(const QGraphicsItem* from, Qt::Key key) const;
    // Pans the least that shows the whole card (with a margin) in the view.
    void revealCard(const QGraphicsItem* card);
    void updateFocusRing();

    QPointer<EnterpriseCanvasController> m_controller;
    ArchitectureCanvasScene* m_scene;
    QRectF m_coverRect;
    double m_coverScale = 0;
    bool m_panning = false;
    QPointF m_lastPanPos;
    QRegion m_paintedRegion;
    QRect m_ringRect;  // where the focus outline was last drawn
};

}  // namespace taliro::enterprise
