#pragma once

// The area of a department on the free canvas; it takes no pointer input.

#include "core/json/json.h"

#include <QGraphicsObject>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

class DepartmentAreaItem : public QGraphicsObject
{
    Q_OBJECT
public:
    DepartmentAreaItem();
    void setRecord(const JsonObject& record, int memberCount, bool ghost);
    // The faint fill of a department (its colour at 4.5 % over the canvas) as one opaque
    // colour. The view paints it under the grid with the background: a translucent fill over
    // the whole area sends every frame through the raster engine's thread pool. Preview areas
    // fill themselves.
    static QColor fillColor(const JsonObject& record);
    bool isGhost() const { return m_ghost; }
    const JsonObject& record() const { return m_record; }
    int memberCount() const { return m_members; }
    // What the area's heading says: its name and how many positions it holds ("教学部 · 3 个岗位").
    QString accessibleText() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString membersText() const;
    JsonObject m_record;
    QSizeF m_size;
    int m_members = -1;
    bool m_ghost = false;
};

}  // namespace taliro::enterprise
