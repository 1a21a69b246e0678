#pragma once

// One scene of the architecture canvas, kept in step with the controller: the free canvas
// (department areas with their controls, ghost areas, the channel layer, bundle badges, cards,
// ghost cards) or the tree view (channel layer and tree cards laid out in rows). Items are keyed
// by record and reused: a refresh updates only the items whose record changed, and a moved card
// re-routes only the bundles that end at it.

#include "core/enterprise_canvas/canvas_geometry.h"

#include <QGraphicsScene>
#include <QHash>
#include <QPointer>

#include <vector>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

class BundleBadgeItem;
class ChannelLayerItem;
class DepartmentAreaItem;
class DepartmentControlItem;
class GhostCardItem;
class PositionCardItem;
class TreeCardItem;

class ArchitectureCanvasScene : public QGraphicsScene
{
    Q_OBJECT
public:
    enum class Kind { canvas, tree };

    ArchitectureCanvasScene(EnterpriseCanvasController* controller, Kind kind, QObject* parent = nullptr);
    ~ArchitectureCanvasScene() override;

    Kind kind() const { return m_kind; }
    // Brings every item in line with the controller's records.
    void rebuild();
    QSizeF world() const { return m_world; }

    int cardCount() const { return static_cast<int>(m_cards.size()); }
    PositionCardItem* card(int index) const;
    PositionCardItem* cardById(const QString& id) const;
    TreeCardItem* treeCard(int index) const;
    int treeCardCount() const { return static_cast<int>(m_treeCards.size()); }
    BundleBadgeItem* badge(const QString& bundleKey) const { return m_badges.value(bundleKey); }
    DepartmentAreaItem* department(int index) const;
    DepartmentControlItem* fitButton(int index) const;
    DepartmentControlItem* resizeHandle(int index) const;
    ChannelLayerItem* channels() const { return m_channels; }
    int ghostCardCount() const { return static_cast<int>(m_ghostCards.size()); }
    GhostCardItem* ghostCard(int index) const;
    // Items made since the scene was created (a refresh that changes nothing makes none).
    int itemsCreated() const { return m_itemsCreated; }

private:
    void rebuildCanvas();
    void rebuildTree();
    void syncDepartments();
    void syncBadges();
    void syncCards();
    void updateWorld();
    void onNodeChanged(int index);
    void onDepartmentChanged(int index);
    void onSelectionChanged();
    QString departmentNameOf(const JsonObject& node) const;
    void placeBadge(const QString& key);
    void placeBadge(const QString& key, BundleBadgeItem* item);

    QPointer<EnterpriseCanvasController> m_controller;
    Kind m_kind;
    QSizeF m_world;
    ChannelLayerItem* m_channels;
    std::vector<DepartmentAreaItem*> m_departments;
    std::vector<DepartmentControlItem*> m_fitButtons;
    std::vector<DepartmentControlItem*> m_resizeHandles;
    std::vector<DepartmentAreaItem*> m_ghostDepartments;
    std::vector<PositionCardItem*> m_cards;
    std::vector<GhostCardItem*> m_ghostCards;
    std::vector<TreeCardItem*> m_treeCards;
    QHash<QString, BundleBadgeItem*> m_badges;
    QHash<QString, QStringList> m_badgesOfNode;
    struct BadgeEnds
    {
        QString source, target, sourcePort, targetPort;
    };
    QHash<QString, BadgeEnds> m_badgeEnds;
    int m_itemsCreated = 0;
};

}  // namespace taliro::enterprise
