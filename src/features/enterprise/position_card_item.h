#pragma once

// A position card of the free canvas. It paints and hit-tests its own four ports (no child items).

#include "core/enterprise_canvas/record_keys.h"
#include "core/json/json.h"

#include <QGraphicsObject>
#include <QPointer>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

// What a card shows besides its record.
struct CardLook
{
    QString departmentName;
    bool selected = false;
    QString pendingPort;  // empty: none of its ports is pending
    bool ghost = false;
    friend bool operator==(const CardLook&, const CardLook&) = default;
};

class PositionCardItem : public QGraphicsObject
{
    Q_OBJECT
public:
    PositionCardItem(EnterpriseCanvasController* controller, int index);

    // Repaints only when something it shows changed.
    void setRecord(int index, const JsonObject& record, const CardLook& look);
    const JsonObject& record() const { return m_record; }
    const CardLook& look() const { return m_look; }
    // What the card shows below its title: department and level, its chips, its holders.
    QString detailText() const;
    QString nodeId() const { return m_id; }
    // The record's index now (it follows positions inserted or removed before it); -1 once the
    // record is gone.
    int index() const;

    // "architecture-port-{id}-{port}" and the port's touch area in scene coordinates.
    QString portKey(const QString& port) const;
    QRectF portSceneRect(const QString& port) const;
    // The port whose touch area holds `local`, else empty.
    QString portAt(QPointF local) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    bool sceneEvent(QEvent* event) override;

private:
    QRectF portRect(const QString& port) const;
    QString levelText() const;
    QStringList chipTexts() const;
    // The holders are counted once by the caller and handed to both texts.
    qsizetype holderCount() const;
    QString holdersText(qsizetype holders) const;
    QString capacityText(qsizetype holders) const;

    QPointer<EnterpriseCanvasController> m_controller;
    canvas::RecordKey m_key = 0;
    QString m_id;
    JsonObject m_record;
    CardLook m_look;
    QString m_pressedPort;
    bool m_dragging = false;
    QPointF m_lastScreenPos;
};

}  // namespace taliro::enterprise
