#pragma once

// One scene of the architecture canvas, kept in step with the controller: the free canvas
// (department areas with their controls, ghost areas, the channel layer, bundle badges, cards,
// the preview's own channel layer, ghost cards) or the tree view (channel layer and tree cards laid
// out in rows). Items are keyed by record and reused: a refresh updates only the items whose record
// changed, and a moved card re-routes only the bundles that end at it. A preview (its areas, cards
// and channels) has items of its own: showing or clearing it leaves every item of the working copy
// alone.

#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/enterprise_canvas/record_keys.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <vector>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

class BundleBadgeItem;
struct CardLook;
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

    ArchitectureCanvasScene(EnterpriseCanvasController* controller, Kind kind,
                            QObject* parent = nullptr);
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
    QStringList badgeKeys() const { return m_badges.keys(); }
    DepartmentAreaItem* department(int index) const;
    const std::vector<DepartmentAreaItem*>& departments() const { return m_departments; }
    DepartmentControlItem* fitButton(int index) const;
    DepartmentControlItem* resizeHandle(int index) const;
    ChannelLayerItem* channels() const { return m_channels; }
    // The preview's channels, above the cards; null while the preview has none.
    ChannelLayerItem* previewChannels() const { return m_previewChannels; }
    int ghostCardCount() const { return static_cast<int>(m_ghostCards.size()); }
    // The area of preview department `index`, or null.
    DepartmentAreaItem* ghostDepartment(int index) const;
    GhostCardItem* ghostCard(int index) const;
    // The cards the keyboard moves between, in list order (free canvas: the position cards;
    // tree view: the tree cards), with the id and title of each.
    std::vector<QGraphicsObject*> keyboardCards() const;
    static QString cardNodeId(const QGraphicsItem* card);
    static QString cardTitle(const QGraphicsItem* card);
    // What a card shows besides its title (a tree card's "总部 · B1").
    static QString cardDetail(const QGraphicsItem* card);
    // Items made since the scene was created (a refresh that changes nothing makes none).
    int itemsCreated() const { return m_itemsCreated; }

private:
    void rebuildCanvas();
    void rebuildTree();
    void syncDepartments();
    void syncBadges();
    void syncBadges(const std::vector<canvas::ChannelBundle>& bundles);
    void syncCards();
    // The looks of the cards that show, or now should show, the selection or the pending port.
    void syncCardLooks();
    // The last record with `id` (a scan: asked only where ids repeat), -1 for none.
    int lastIndexOfId(const QString& id) const;
    // The badges that show, or now should show, the selected channel.
    void syncBadgeSelection();
    // The preview's items (ghost areas, ghost cards, preview channels) brought in line with the
    // controller's preview.
    void syncPreview();
    void syncPreviewChannels();
    // Keeps the preview channels that end at a position of the working copy on it.
    void previewEndChanged(const QString& nodeId);
    void updateWorld();
    void onNodeChanged(int index);
    void onDepartmentChanged(int index);
    // In-place edits: only the items of the record that changed, and the channels and badges
    // of the bundles it belongs to.
    void onNodeInserted(int index);
    void onNodeRemoved(int index, const QString& id);
    void onEdgeInserted(int index);
    void onEdgeReplaced(int index, const JsonObject& before);
    void onEdgesRemoved(const std::vector<int>& indices, const canvas::Records& removed);
    // The badge of one bundle brought in line with its channels (made, updated or dropped).
    void refreshBadge(const QString& key);
    // A channel joins or leaves the index of its bundle (and the channel layer).
    void putIntoBundle(const JsonObject& edge, int index);
    void takeFromBundle(const JsonObject& edge, int index);
    // Drops channel `position` of a bundle, and the bundle once it has none.
    void dropFromBundle(QHash<QString, std::vector<canvas::RecordKey>>::iterator bundle,
                        int position, const JsonObject& edge);
    void dropBadge(const QString& key);
    // The department's area shows its member count again.
    void recountMembers(const QString& departmentId);
    CardLook lookOf(const JsonObject& node) const;
    // The channel's place among the channels of a bundle (every one before it in the list).
    int positionIn(const std::vector<canvas::RecordKey>& bundleEdges, int edgeIndex) const;
    std::vector<canvas::RecordKey> edgeKeysOf(const std::vector<int>& edgeIndices) const;
    std::vector<int> edgeIndicesOf(const std::vector<canvas::RecordKey>& edgeKeys) const;
    void onSelectionChanged();
    QString departmentNameOf(const JsonObject& node) const;
    void placeBadge(const QString& key);
    void placeBadge(const QString& key, BundleBadgeItem* item);
    // The top-left corner of the badge of a bundle between these ports.
    static QPointF badgePlace(const QString& sourcePort, const JsonObject& source,
                              const QString& targetPort, const JsonObject& target);

    // A parent of up to a fixed number of items of one layer; draws nothing.
    class ChunkItem : public QGraphicsItem
    {
    public:
        explicit ChunkItem(double z)
        {
            setFlag(ItemHasNoContents);
            setZValue(z);
        }
        QRectF boundingRect() const override { return {}; }
        void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override { }
    };
    class ItemChunks
    {
    public:
        ItemChunks(QGraphicsScene* scene, double z) : m_scene(scene), m_z(z) { }
        void add(QGraphicsItem* item);

    private:
        QGraphicsScene* m_scene;
        double m_z;
        ChunkItem* m_last = nullptr;
        int m_count = 0;
    };
    enum ChunkKind {
        kDepartmentItems,
        kResizeItems,
        kFitItems,
        kBadgeItems,
        kCardItems,
        kChunkKinds
    };

    QPointer<EnterpriseCanvasController> m_controller;
    Kind m_kind;
    QSizeF m_world;
    ChannelLayerItem* m_channels;
    ChannelLayerItem* m_previewChannels = nullptr;
    // Positions of the working copy that preview channels end at.
    QSet<QString> m_previewEnds;
    ItemChunks m_chunks[kChunkKinds];
    std::vector<DepartmentAreaItem*> m_departments;
    std::vector<DepartmentControlItem*> m_fitButtons;
    std::vector<DepartmentControlItem*> m_resizeHandles;
    std::vector<DepartmentAreaItem*> m_ghostDepartments;
    // In the records' order; in blocks, as the records are, so that removing a card near the
    // front does not move every card after it.
    canvas::BlockVector<PositionCardItem*> m_cards;
    std::vector<GhostCardItem*> m_ghostCards;
    std::vector<TreeCardItem*> m_treeCards;
    QHash<QString, BundleBadgeItem*> m_badges;
    QHash<QString, QStringList> m_badgesOfNode;
    struct BadgeEnds
    {
        QString source, target, sourcePort, targetPort;
    };
    QHash<QString, BadgeEnds> m_badgeEnds;
    // The channels of every bundle of the canvas (the controller's keys, in list order), and
    // the bundles at each position.
    QHash<QString, std::vector<canvas::RecordKey>> m_bundleEdges;
    QHash<QString, QStringList> m_bundlesOfNode;
    // Departments by id (the first record of each).
    QHash<QString, int> m_departmentIndex;
    int m_itemsCreated = 0;
};

}  // namespace taliro::enterprise
