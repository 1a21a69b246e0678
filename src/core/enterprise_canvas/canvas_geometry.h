#pragma once

// The pure rules of the architecture canvas: the lenient readers of its records, client-made
// identifiers, the choice of the industry pack, the geometry of cards, ports, department areas,
// channel bundles and badges, colours, the view transform with its fit and zoom, the layered
// tree layout and the short avatar text. Everything here is a function of its arguments.

#include "core/enterprise_catalog/architecture_palette.h"
#include "core/enterprise_canvas/block_vector.h"
#include "core/json/json.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace taliro::canvas {

// Lists of records: a position or channel removed near the front of a large document moves a
// few hundred records, not every one after it.
using Records = BlockVector<JsonObject>;

inline constexpr double kCardWidth = 246;
inline constexpr double kCardHeight = 132;
inline constexpr double kDepartmentDefaultWidth = 680;
inline constexpr double kDepartmentDefaultHeight = 460;
inline constexpr double kDepartmentMinWidth = 360;
inline constexpr double kDepartmentMinHeight = 260;
inline constexpr double kMinWorldWidth = 12000;
inline constexpr double kMinWorldHeight = 8000;
// Coordinates beyond this are drawn (and sized) as if they were on it; the record keeps them.
inline constexpr double kCoordinateLimit = 1e7;
inline constexpr double kBadgeWidth = 124;
inline constexpr double kBadgeHeight = 34;
inline constexpr double kDragEdgeMargin = 20;

// ARGB colours a record falls back to: a channel's is the data channel's, a department's the
// palette's first.
inline constexpr quint32 kAccentColor
    = architecture_palette::argb(architecture_palette::kDataChannel);
inline constexpr quint32 kDepartmentFallbackColor
    = architecture_palette::argb(architecture_palette::kDepartments[0]);

// ---- readers -------------------------------------------------------------------------------

// The object itself, or a shared empty object.
const JsonObject& mapOf(const JsonValue& value);
// Copies of the objects of a list, other elements skipped; anything else an empty list.
Records mapsOf(const JsonValue& value);
// The text form of every element of a list, empty texts dropped (not trimmed); else empty.
QStringList listOf(const JsonValue& value);
// A finite number as it is; a text holding a decimal number; else `fallback`.
double numberOf(const JsonValue& value, double fallback = 0);
// The text form of `record[key]`, or `fallback` when absent or null (not trimmed).
QString textOf(const JsonObject& record, std::string_view key, const QString& fallback = {});
inline QString idOf(const JsonObject& record)
{
    return textOf(record, "id");
}
// A document's "version": a number (truncated) or whole decimal digits in a text; anything
// else, absent included, nothing.
std::optional<qint64> versionOf(const JsonValue& value);
// A coordinate as it is drawn: held to +-kCoordinateLimit.
double drawnCoordinate(double value);

// ---- identifiers ---------------------------------------------------------------------------

// prefix + "_" + microseconds + "_" + counter.
QString formatClientId(const QString& prefix, qint64 microseconds, quint64 counter);
// A new identifier from the process-wide counter and the system clock. Also the plan
// executor's identifier factory.
QString nextClientId(const QString& prefix);

// ---- industry pack -------------------------------------------------------------------------

// The tenant type when it names a pack; else `current` when it names one; else the first pack;
// `current` when there are no packs.
QString chooseIndustryPack(const QStringList& packIds, const QString& tenantType,
                           const QString& current);

// ---- cards, ports and departments -----------------------------------------------------------

QPointF nodePosition(const JsonObject& node);  // drawn (clamped) x, y
QRectF nodeRect(const JsonObject& node);
// The port point on the card's edge and its outward direction ("right" for unknown names).
QPointF portPoint(const JsonObject& node, const QString& port);
// The same for a card whose drawn top-left corner is `position` (`nodePosition`).
QPointF portPoint(QPointF position, const QString& port);
QPointF portVector(const QString& port);
QString portLabel(const QString& port);
inline const QStringList& portNames()
{
    static const QStringList kNames{QStringLiteral("top"), QStringLiteral("right"),
                                    QStringLiteral("bottom"), QStringLiteral("left")};
    return kNames;
}

// Drawn department area: at least 360 x 260, 680 x 460 without size values.
QRectF departmentRect(const JsonObject& department);
// Index of the first department whose area holds `point` (left and top edges in, right and
// bottom out); -1 for none.
int departmentAt(const Records& departments, QPointF point);
// Recomputes x, y, width and height of `department` around its members.
void fitDepartmentToMembers(JsonObject& department, const Records& nodes, bool allowShrink);
// The same over the positions at `members` (indices into `nodes`, all of that department).
void fitDepartmentToMembers(JsonObject& department, const Records& nodes,
                            const std::vector<int>& members, bool allowShrink);
// One resize step by (dx, dy) canvas units, keeping `aspectRatio` above the minimum size.
void resizeDepartment(JsonObject& department, double dx, double dy, double aspectRatio);
// The question after a card was dropped in another department.
QString settleQuestion(const JsonObject& node, const JsonObject* previous,
                       const JsonObject* target);

// Scene size: at least 12000 x 8000 and 1200 / 900 beyond the right- and bottom-most record.
// The least world size that holds one department or one position with its margin.
QSizeF departmentExtent(const JsonObject& department);
QSizeF nodeExtent(const JsonObject& node);
QSizeF worldSize(const Records& departments, const Records& ghostDepartments, const Records& nodes,
                 const Records& ghostNodes);
// A dragged card's place kept 20 units inside the scene.
QPointF clampCardPosition(QPointF position, QSizeF world);

// ---- colours -------------------------------------------------------------------------------

quint32 hexColor(const QString& text, quint32 fallback = kAccentColor);
quint32 channelColor(const JsonObject& edge);
quint32 parseColor(const QString& text);
quint32 departmentColor(const JsonObject& department);

// ---- channels ------------------------------------------------------------------------------

QString bundleKey(const JsonObject& edge);
QString sourcePortOf(const JsonObject& edge);
QString targetPortOf(const JsonObject& edge);

struct ChannelBundle
{
    QString key;
    std::vector<int> edges;  // indices into the channel list, in list order
    // The parts of the key: the ends and ports of every channel of the bundle.
    QString source, target, sourcePort, targetPort;
};
// Bundles in order of their first channel.
std::vector<ChannelBundle> groupBundles(const Records& edges);

struct BundleStyle
{
    double amplitude = 0;
    double width = 3;
    double arrow = 10;
};
BundleStyle bundleStyle(int channels);

struct CubicCurve
{
    QPointF p0, c1, c2, p3;
    QPointF point(double t) const;
    QPointF derivative(double t) const;
    QRectF bounds() const;  // of the four points
};
// The drawn curve between two ports (control distance 0.24 x length, held to 90..180).
CubicCurve channelCurve(QPointF from, const QString& fromPort, QPointF to, const QString& toPort);
// The curve the badge sits on (control distance 100).
CubicCurve badgeCurve(QPointF from, const QString& fromPort, QPointF to, const QString& toPort);
QRectF badgeRect(QPointF centre);
double badgeStripWidth(int channels);
// Left of dot `index` inside the strip.
double badgeDotLeft(int index, int channels);
QString badgeLabel(const Records& edges, const ChannelBundle& bundle);
// The wave offset of point t of channel `index` of a bundle of `channels`.
QPointF waveOffset(const CubicCurve& curve, double t, int index, int channels, double amplitude);

// ---- view transform ------------------------------------------------------------------------

struct ViewTransform
{
    double scale = 1;
    double dx = 0;
    double dy = 0;
    QPointF map(QPointF scenePoint) const
    {
        return {scenePoint.x() * scale + dx, scenePoint.y() * scale + dy};
    }
    QPointF unmap(QPointF viewPoint) const
    {
        return {(viewPoint.x() - dx) / scale, (viewPoint.y() - dy) / scale};
    }
    friend bool operator==(const ViewTransform&, const ViewTransform&) = default;
};

inline constexpr double kButtonZoomMin = 0.01;
inline constexpr double kButtonZoomMax = 100;

// The rectangle grown by 90 on every side fitted and centred, scale 0.06..1.05; nothing for
// an empty viewport.
std::optional<ViewTransform> fitTransform(const QRectF& rect, QSizeF viewport);
// Bounds of records with "x", "y" and optional "width", "height" (card size by default).
std::optional<QRectF> recordsBounds(const Records& records);
// The zoom buttons: the scale times `factor`, the origin kept, held to 0.01..100.
ViewTransform zoomed(const ViewTransform& transform, double factor);
// A gesture zoom about `anchor` (view coordinates), held to [minScale, maxScale].
ViewTransform zoomedAt(const ViewTransform& transform, double factor, QPointF anchor,
                       double minScale, double maxScale);
// A pan by `delta` view pixels that keeps the view inside the scene grown by `margin`.
ViewTransform panned(const ViewTransform& transform, QPointF delta, QSizeF viewport, QSizeF world,
                     double margin);

// ---- tree view -----------------------------------------------------------------------------

struct TreeScene
{
    QSizeF size{1800, 1100};
    Records nodes;  // copies with the laid-out "x" and "y"
    std::vector<int> edges;  // indices of the channels drawn
};
TreeScene buildTreeScene(const Records& nodes, const Records& edges);

// The avatar text: the first two user-perceived characters of the trimmed title; "岗" for none.
QString shortTitle(const QString& title);

}  // namespace taliro::canvas
