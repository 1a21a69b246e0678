#pragma once

// The items of the architecture canvas scenes. Cards paint and hit-test their own four ports (no
// child items); department areas and the channel layer take no pointer input; the channel layer
// is one item with its own grid index over the bundles, so long curves stay out of the scene's
// index.

#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/enterprise_canvas/record_keys.h"

#include <QGraphicsObject>
#include <QHash>
#include <QPointer>

#include <optional>

namespace taliro {
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

// Stacking of the free canvas, bottom to top.
namespace layer {
inline constexpr double kDepartments = 1;
inline constexpr double kResizeHandles = 2;
inline constexpr double kFitButtons = 3;
inline constexpr double kGhostDepartments = 4;
inline constexpr double kChannels = 5;
inline constexpr double kBadges = 6;
inline constexpr double kCards = 7;
inline constexpr double kGhostChannels = 7.5;
inline constexpr double kGhostCards = 8;
}  // namespace layer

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

    QPointer<EnterpriseCanvasController> m_controller;
    canvas::RecordKey m_key = 0;
    QString m_id;
    JsonObject m_record;
    CardLook m_look;
    QString m_pressedPort;
    bool m_dragging = false;
    QPointF m_lastScreenPos;
};

// A position of the tree view.
class TreeCardItem : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit TreeCardItem(EnterpriseCanvasController* controller);
    void setRecord(const JsonObject& record, bool selected);
    QString nodeId() const { return m_id; }
    const JsonObject& record() const { return m_record; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPointer<EnterpriseCanvasController> m_controller;
    QString m_id;
    JsonObject m_record;
    bool m_selected = false;
};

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

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    JsonObject m_record;
    QSizeF m_size;
    int m_members = -1;
    bool m_ghost = false;
};

// The auto-fit button or the resize handle of a department.
class DepartmentControlItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum class Kind { fit, resize };
    DepartmentControlItem(EnterpriseCanvasController* controller, Kind kind);
    void setRecord(int index, const JsonObject& record);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    bool sceneEvent(QEvent* event) override;

private:
    QPointer<EnterpriseCanvasController> m_controller;
    Kind m_kind;
    int m_index = -1;
    quint32 m_color = 0;
    QPointF m_lastScenePos;
    bool m_pressed = false;
};

class BundleBadgeItem : public QGraphicsObject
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
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPointer<EnterpriseCanvasController> m_controller;
    QString m_firstEdgeId;
    QString m_label;
    std::vector<quint32> m_colors;
    bool m_selected = false;
};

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
