/*
 * Takes left presses so that the release can call the subclass's clicked().
 */
#include "features/enterprise/clickable_scene_item.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"

#include <QGraphicsSceneMouseEvent>

namespace taliro::enterprise {

ClickableSceneItem::ClickableSceneItem(EnterpriseCanvasController* controller)
    : m_controller(controller)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

void ClickableSceneItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The accepted press makes this item the mouse grabber, so the release comes here.
    event->accept();
}

void ClickableSceneItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    if (m_controller)
        clicked(*m_controller);
}

}  // namespace taliro::enterprise
