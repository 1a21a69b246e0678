/*
 * Declares one item type for two jobs, told apart by a kind fixed at construction; the press
 * stores state that the later mouse handlers read.
 */
#pragma once

#include "core/json/json.h"

#include <QGraphicsObject>
#include <QPointer>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

// The auto-fit button or the resize handle of a department.
class DepartmentControlItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum class Kind { fit, resize };
    DepartmentControlItem(EnterpriseCanvasController* controller, Kind kind);
    void setRecord(int index, const JsonObject& record);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    bool sceneEvent(QEvent* event) override;

private:
    // Turns null when the controller is destroyed, so the handlers test it before use.
    QPointer<EnterpriseCanvasController> m_controller;
    Kind m_kind;
    // Names the department in calls to the controller; -1 until setRecord().
    int m_index = -1;
    quint32 m_color = 0;
    QPointF m_lastScenePos;
    bool m_pressed = false;
};

}  // namespace taliro::enterprise
