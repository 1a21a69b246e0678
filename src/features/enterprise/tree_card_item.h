#pragma once

#include "core/json/json.h"
#include "features/enterprise/clickable_scene_item.h"

namespace taliro::enterprise {

// A position of the tree view.
class TreeCardItem : public ClickableSceneItem
{
    Q_OBJECT
public:
    explicit TreeCardItem(EnterpriseCanvasController* controller);
    void setRecord(const JsonObject& record, bool selected);
    QString nodeId() const { return m_id; }
    const JsonObject& record() const { return m_record; }
    // The card's second line: its department and level ("总部 · B1").
    QString subtitle() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void clicked(EnterpriseCanvasController& controller) override;

private:
    QString m_id;
    JsonObject m_record;
    bool m_selected = false;
};

}  // namespace taliro::enterprise
