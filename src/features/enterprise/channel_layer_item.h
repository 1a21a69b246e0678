#pragma once

// Every channel of a scene is one item with its own grid index over the bundles, so long curves
// stay out of the scene's index. It takes no pointer input.

#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/enterprise_canvas/record_keys.h"

#include <QGraphicsItem>
#include <QHash>

#include <vector>

namespace taliro::enterprise {

// Every channel of a scene, drawn bundle by bundle.
class ChannelLayerItem : public QGraphicsItem
{
public:
    ChannelLayerItem();

    // Positions (later ones with the same id win) and the channels to draw.
    void setChannels(const canvas::Records& nodes, const canvas::Records& edges, QSizeF world);
    // The same with the channels already grouped into `bundles` (`canvas::groupBundles(edges)`).
    void setChannels(const canvas::Records& nodes, const canvas::Records& edges,
                     const std::vector<canvas::ChannelBundle>& bundles, QSizeF world);
    // Re-routes the bundles that end at this position.
    void nodeMoved(const JsonObject& node);
    // In place: a position that appeared (its bundles are drawn from now on) or is gone (a
    // remaining record with its id, if any, takes its place).
    void nodeAdded(const JsonObject& node);
    bool hasNode(const QString& id) const { return m_nodes.contains(id); }
    void nodeRemoved(const QString& id, const JsonObject* remaining);
    // In place: channel `position` of the bundle of `edge` (its place among that bundle's
    // channels in the list) inserted, replaced or removed.
    void channelInserted(const JsonObject& edge, int position);
    void channelReplaced(const JsonObject& edge, int position);
    void channelRemoved(const QString& bundleKey, int position);
    // Bundles with at least one channel.
    int bundleCount() const;

    // What the layer draws, for comparing two layers: one line per bundle with channels, sorted
    // ("key drawn colours box").
    QStringList describe() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Channel
    {
        quint32 color;
        bool ghost;
    };
    struct Bundle
    {
        QString key, sourceId, targetId, sourcePort, targetPort;
        std::vector<Channel> channels;
        canvas::CubicCurve curve;
        QRectF box;
        bool drawn = false;  // both ends exist
        std::vector<qint64> cells;
    };
    void route(Bundle& bundle);
    void index(int bundle);
    void unindex(int bundle);
    // Routes and indexes bundle `at` again and repaints where it was and is.
    void reroute(int at);
    int addBundle(Bundle bundle);
    static Channel channelOf(const JsonObject& edge);

    QHash<QString, QPointF> m_nodes;  // drawn top-left corner of each position
    std::vector<Bundle> m_bundles;
    QHash<QString, std::vector<int>> m_bundlesOfNode;
    QHash<QString, int> m_bundleOfKey;
    int m_emptyBundles = 0;  // slots of bundles whose channels are all gone
    QHash<qint64, std::vector<int>> m_grid;
    std::vector<int> m_large;  // bundles too large for the grid
    QRectF m_bounds;
    mutable std::vector<quint32> m_stamps;
    mutable quint32 m_stamp = 0;
};

}  // namespace taliro::enterprise
