#pragma once

#include <QGraphicsObject>
#include <QPointer>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

// A canvas item that a click selects: it takes the press, and its release calls clicked() with
// the canvas controller, while that lives.
class ClickableSceneItem : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit ClickableSceneItem(EnterpriseCanvasController* controller);

protected:
    virtual void clicked(EnterpriseCanvasController& controller) = 0;

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPointer<EnterpriseCanvasController> m_controller;
};

}  // namespace taliro::enterprise
