/*
 * Declares a scene item that shows a channel bundle as a clickable badge; its content is replaced
 * as a whole through setBundle(), and the accessors return what was last set.
 */
#pragma once

#include "features/enterprise/clickable_scene_item.h"

#include <vector>

namespace taliro::enterprise {

class BundleBadgeItem : public ClickableSceneItem
{
    Q_OBJECT
public:
    explicit BundleBadgeItem(EnterpriseCanvasController* controller);
    // `colors` of the bundle's channels in order; `firstEdgeId` selects the bundle.
    void setBundle(const QString& key, const QString& firstEdgeId, const QString& label,
                   const std::vector<quint32>& colors, bool selected);
    QString firstEdgeId() const { return m_firstEdgeId; }
    QString label() const { return m_label; }
    const std::vector<quint32>& colors() const { return m_colors; }
    bool isSelected() const { return m_selected; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void clicked(EnterpriseCanvasController& controller) override;

private:
    // Null until the first setBundle(); clicked() hands it to the controller without checking it.
    QString m_firstEdgeId;
    QString m_label;
    std::vector<quint32> m_colors;
    // Affects painting only; a click does not change it.
    bool m_selected = false;
};

}  // namespace taliro::enterprise
