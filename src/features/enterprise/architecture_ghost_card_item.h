#pragma once

// The preview card of a position an AI draft proposes: a translucent card above the real ones
// that takes no pointer input, so a click goes to whatever lies beneath it.

#include "core/json/json.h"

#include <QGraphicsItem>

namespace taliro::enterprise {

class GhostCardItem : public QGraphicsItem
{
public:
    static constexpr double kOpacity = 0.58;

    GhostCardItem();

    // Moves to the record's place and repaints only when what it shows changed.
    void setRecord(const JsonObject& record);
    const JsonObject& record() const { return m_record; }
    QString title() const;
    // "departmentName" (default "总部") + " · " + "level" (default "B1").
    QString subtitle() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    JsonObject m_record;
};

}  // namespace taliro::enterprise
