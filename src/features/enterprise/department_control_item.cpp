/*
 * Draws and handles the two small controls of a department: one asks the controller to fit it, the
 * other drags its size. setRecord() ties the item to a department index and places it from the
 * record's rectangle. A resize runs as beginResize() on the press, resizeBy() on moves and
 * endResize() on the release or a lost grab, while a fit waits for the release. m_pressed guards
 * the steps after the press.
 */
#include "features/enterprise/department_control_item.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/architecture_scene_painting.h"
#include "ui/theme/theme.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace taliro::enterprise {

using namespace canvas;
using namespace scene_painting;

DepartmentControlItem::DepartmentControlItem(EnterpriseCanvasController* controller, Kind kind)
    : m_controller(controller), m_kind(kind)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setZValue(kind == Kind::fit ? layer::kFitButtons : layer::kResizeHandles);
    setToolTip(kind == Kind::fit ? QStringLiteral("一键适配部门内岗位")
                                 : QStringLiteral("拖动调整部门区域"));
    setCursor(kind == Kind::fit ? Qt::PointingHandCursor : Qt::SizeFDiagCursor);
}

void DepartmentControlItem::setRecord(int index, const JsonObject& record)
{
    m_index = index;
    const QRectF area = departmentRect(record);
    // For an area from (100, 100) to (500, 400) the fit button goes to (428, 111) and the handle
    // to (468, 368), which leaves the 30 unit handle 2 short of both edges.
    const QPointF place = m_kind == Kind::fit ? QPointF(area.right() - 72, area.top() + 11)
                                              : QPointF(area.right() - 32, area.bottom() - 32);
    if (pos() != place)
        setPos(place);
    const quint32 color = departmentColor(record);
    const QString name = (m_kind == Kind::fit ? QStringLiteral("architecture-department-fit-")
                                              : QStringLiteral("architecture-department-resize-"))
        + idOf(record);
    // A change of place alone needs no update(), since setPos() has the scene redraw the item.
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

void DepartmentControlItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                                  QWidget*)
{
    if (levelOfDetail(painter, option) < 0.25)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF plate(0.5, 0.5, 29, 29);
    painter->setBrush(ui::theme::color(ui::theme::canvas::kHandle, 235));
    painter->setPen(m_kind == Kind::resize
                        ? QPen(argb(m_color, 0.8), 1)
                        : QPen(ui::theme::color(ui::theme::canvas::kGlassEdge, 30), 1));
    painter->drawRoundedRect(plate, 9, 9);
    QPen pen(argb(m_color).lighter(125), 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF icon(6.5, 6.5, 17, 17);
    if (m_kind == Kind::fit) {
        // Four corners of a frame.
        const double c = 5;
        const QPointF corners[4]
            = {icon.topLeft(), icon.topRight(), icon.bottomRight(), icon.bottomLeft()};
        // Each corner is paired with the direction into the frame, so one loop draws both strokes
        // of a corner.
        const QPointF dirs[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            painter->drawLine(corners[i], corners[i] + QPointF(dirs[i].x() * c, 0));
            painter->drawLine(corners[i], corners[i] + QPointF(0, dirs[i].y() * c));
        }
        painter->drawRect(icon.adjusted(5, 5, -5, -5));
    } else {
        painter->drawLine(icon.topLeft() + QPointF(2, 2), icon.bottomRight() - QPointF(2, 2));
        painter->drawPolyline(QPolygonF{icon.topLeft() + QPointF(2, 8),
                                        icon.topLeft() + QPointF(2, 2),
                                        icon.topLeft() + QPointF(8, 2)});
        painter->drawPolyline(QPolygonF{icon.bottomRight() - QPointF(2, 8),
                                        icon.bottomRight() - QPointF(2, 2),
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
    // Kept in scene coordinates, because setRecord() may move the handle in mid-drag and item
    // coordinates would shift with it.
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
    // Each delta counts from the move before: scene x of 100, 104 and 110 gives 4, then 6.
    m_lastScenePos = event->scenePos();
    m_controller->resizeBy(m_index, delta);
}

void DepartmentControlItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_pressed || !m_controller)
        return;
    // Cleared first, so the ungrab that follows a release finds no press and does not end the
    // resize twice.
    m_pressed = false;
    if (m_kind == Kind::resize)
        m_controller->endResize();
    else if (boundingRect().contains(event->pos()))
        m_controller->fitDepartment(m_index);
}

bool DepartmentControlItem::sceneEvent(QEvent* event)
{
    // A grab can be lost without a release, as when the item is hidden in mid-drag; the resize
    // begun on the press must still end.
    if (event->type() == QEvent::UngrabMouse) {
        if (m_pressed && m_kind == Kind::resize && m_controller)
            m_controller->endResize();
        m_pressed = false;
    }
    return QGraphicsObject::sceneEvent(event);
}

}  // namespace taliro::enterprise
