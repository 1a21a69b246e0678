/*
 * Draws the channels of a scene as bundles of curves and finds the ones to paint through a grid of
 * its own. Node positions and channels come in through setChannels() or the in-place edits;
 * route() turns them into a curve and a padded box, index() enters the box into grid cells, and
 * paint() looks up the cells under the exposed areas. Other tables refer to a bundle by its slot
 * in m_bundles, so slots are not removed by edits, only by a full setChannels(). Whatever changes
 * a bundle's ends or its number of channels has to go through route() and index() again, or
 * paint() looks in the wrong cells.
 */
#include "features/enterprise/channel_layer_item.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_view.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/architecture_scene_painting.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <span>

namespace taliro::enterprise {

using namespace canvas;
using namespace scene_painting;

namespace {

// Side of a square grid cell, in the item's own units.
constexpr double kCellSize = 512;
// The most cells one box may occupy: 16 by 16, about 8192 units a side, still goes into the grid,
// while 16 by 17 makes 272 and goes into m_large.
constexpr qint64 kMaxCells = 256;
// The canvas colour, as ARGB, that a channel's halo is drawn in.
const quint32 kCanvasGround = ui::theme::color(ui::theme::canvas::kBackground).rgba();

// The curve of channel `index` of a bundle: the cubic itself, or the wave around it.
QPainterPath wholePath(const CubicCurve& curve, int index, int n, const BundleStyle& style,
                       bool thin)
{
    // The plain cubic ignores the index, so the channels of a thin bundle lie on one another and
    // the last one drawn is on top. The wave is 64 straight segments that start at the curve's own
    // start point.
    QPainterPath path(curve.p0);
    if (style.amplitude == 0 || thin) {
        path.cubicTo(curve.c1, curve.c2, curve.p3);
        return path;
    }
    for (int j = 1; j <= 64; ++j) {
        const double t = j / 64.0;
        path.lineTo(curve.point(t) + waveOffset(curve, t, index, n, style.amplitude));
    }
    return path;
}

bool meetsAny(const QRectF& box, const std::span<const QRectF> areas)
{
    return std::any_of(areas.begin(), areas.end(),
                       [&](const QRectF& area) { return box.intersects(area); });
}

// Only the pieces of the curve whose hull meets one of `areas`: 32 sub-cubics (exact pieces of
// the same curve), or the wave's segments.
QPainterPath visibleRun(const CubicCurve& curve, const std::span<const QRectF> areas, int index,
                        int n, const BundleStyle& style, bool thin)
{
    QPainterPath path;
    // True while the previous piece was added. After a gap the next piece needs a moveTo, or a
    // line would join it to the last visible one: with pieces 3, 4 and 9 visible the path has two
    // runs, starting at t = 3/32 and 9/32.
    bool open = false;
    if (style.amplitude == 0 || thin) {
        constexpr int kPieces = 32;
        for (int k = 0; k < kPieces; ++k) {
            const double a = k / double(kPieces), b = (k + 1) / double(kPieces);
            const QPointF pa = curve.point(a), pb = curve.point(b);
            // The inner control points of a sub-cubic lie a third of its parameter length along
            // the end tangents; with 32 pieces that is the derivative times 1/96.
            const QPointF ca = pa + curve.derivative(a) * ((b - a) / 3);
            const QPointF cb = pb - curve.derivative(b) * ((b - a) / 3);
            const QRectF hull = CubicCurve{pa, ca, cb, pb}.bounds();
            // QRectF::intersects is false for a rectangle without width or height, as a straight
            // level piece can have, so the hull's corner is tested too.
            const bool meets = std::any_of(areas.begin(), areas.end(), [&](const QRectF& area) {
                return hull.intersects(area) || area.contains(hull.topLeft());
            });
            if (!meets) {
                open = false;
                continue;
            }
            if (!open)
                path.moveTo(pa);
            path.cubicTo(ca, cb, pb);
            open = true;
        }
        return path;
    }
    QPointF previous = curve.p0;
    for (int j = 1; j <= 64; ++j) {
        const double t = j / 64.0;
        const QPointF point = curve.point(t) + waveOffset(curve, t, index, n, style.amplitude);
        // The rectangle between two points has a negative size when the wave runs left or up,
        // hence normalized(); the margin of 1 keeps a level or upright segment from being empty,
        // which would never intersect.
        const QRectF segment = QRectF(previous, point).normalized().adjusted(-1, -1, 1, 1);
        if (meetsAny(segment, areas)) {
            if (!open)
                path.moveTo(previous);
            path.lineTo(point);
            open = true;
        } else {
            open = false;
        }
        previous = point;
    }
    return path;
}

qint64 cellKey(int cx, int cy)
{
    // The column fills the upper 32 bits and the row, cast to unsigned, the lower 32, so negative
    // cells have keys of their own: column 1, row -1 gives 0x1ffffffff.
    return (static_cast<qint64>(cx) << 32) ^ static_cast<quint32>(cy);
}

}  // namespace

ChannelLayerItem::ChannelLayerItem()
{
    setAcceptedMouseButtons(Qt::NoButton);
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and paint() would
    // look up and stroke far more than was exposed.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setZValue(layer::kChannels);
}

ChannelLayerItem::Channel ChannelLayerItem::channelOf(const JsonObject& edge)
{
    // Only a JSON boolean true makes a ghost; the text "true" does not.
    const JsonValue& ghost = field(edge, "ghost");
    return {channelColor(edge), ghost.is_bool() && ghost.get_bool()};
}

void ChannelLayerItem::setChannels(const Records& nodes, const Records& edges, QSizeF world)
{
    setChannels(nodes, edges, groupBundles(edges), world);
}

void ChannelLayerItem::setChannels(const Records& nodes, const Records& edges,
                                   const std::vector<ChannelBundle>& bundles, QSizeF world)
{
    // Positions come first because route() reads both ends of a bundle from this table.
    m_nodes.clear();
    m_nodes.reserve(static_cast<qsizetype>(nodes.size()));
    for (const JsonObject& node : nodes)
        m_nodes.insert(idOf(node), nodePosition(node));
    m_bundles.clear();
    m_stamps.clear();
    m_bundlesOfNode.clear();
    m_bundleOfKey.clear();
    m_emptyBundles = 0;
    m_grid.clear();
    m_large.clear();
    m_bundles.reserve(bundles.size());
    m_bundleOfKey.reserve(static_cast<qsizetype>(bundles.size()));
    m_bundlesOfNode.reserve(static_cast<qsizetype>(nodes.size()));
    // As `addBundle` for each, in passes that each touch a few tables: the routed bundles, then
    // the key and position indexes, then the grid.
    for (const ChannelBundle& group : bundles) {
        Bundle bundle;
        bundle.key = group.key;
        bundle.sourceId = group.source;
        bundle.targetId = group.target;
        bundle.sourcePort = group.sourcePort;
        bundle.targetPort = group.targetPort;
        bundle.channels.reserve(group.edges.size());
        for (const int i : group.edges)
            bundle.channels.push_back(channelOf(edges[static_cast<std::size_t>(i)]));
        route(bundle);
        m_bundles.push_back(std::move(bundle));
    }
    // Stamps run parallel to m_bundles, one for each slot; paint() raises m_stamp before
    // comparing, so 0 means not yet collected.
    m_stamps.assign(m_bundles.size(), 0);
    for (std::size_t at = 0; at < m_bundles.size(); ++at) {
        const Bundle& bundle = m_bundles[at];
        m_bundleOfKey.insert(bundle.key, static_cast<int>(at));
        m_bundlesOfNode[bundle.sourceId].push_back(static_cast<int>(at));
        // A bundle from a position to itself is listed once, or moving that position would reroute
        // it twice.
        if (bundle.targetId != bundle.sourceId)
            m_bundlesOfNode[bundle.targetId].push_back(static_cast<int>(at));
    }
    for (std::size_t at = 0; at < m_bundles.size(); ++at)
        index(static_cast<int>(at));
    // A margin of 2000 units on every side leaves room for curves that swing out of the world: a
    // world of 3000 by 2000 gives 7000 by 6000, starting at -2000.
    const QRectF bounds(QPointF(-2000, -2000), world + QSizeF(4000, 4000));
    if (bounds != m_bounds) {
        // Qt needs this call before the bounds change, while boundingRect() still returns the old
        // ones.
        prepareGeometryChange();
        m_bounds = bounds;
    }
    update();
}

int ChannelLayerItem::addBundle(Bundle bundle)
{
    // The box has to exist before index() below can find its cells.
    route(bundle);
    m_bundles.push_back(std::move(bundle));
    m_stamps.push_back(0);
    const int at = static_cast<int>(m_bundles.size()) - 1;
    const Bundle& added = m_bundles.back();
    m_bundleOfKey.insert(added.key, at);
    m_bundlesOfNode[added.sourceId].push_back(at);
    if (added.targetId != added.sourceId)
        m_bundlesOfNode[added.targetId].push_back(at);
    index(at);
    return at;
}

void ChannelLayerItem::reroute(int at)
{
    Bundle& bundle = m_bundles[static_cast<std::size_t>(at)];
    const QRectF before = bundle.box;
    // Has to come before the new routing is indexed: the cell list still names the old cells, and
    // index() clears that list, which would leave stale entries in the grid.
    unindex(at);
    route(bundle);
    index(at);
    // Covers both places, so the old curve is erased as well. A bundle that was not drawn before
    // has a null box, which united() ignores.
    update(before.united(bundle.box));
}

int ChannelLayerItem::bundleCount() const
{
    return static_cast<int>(m_bundles.size()) - m_emptyBundles;
}

void ChannelLayerItem::nodeAdded(const JsonObject& node)
{
    const QString id = idOf(node);
    m_nodes.insert(id, nodePosition(node));
    // Bundles can be waiting here: one whose end was missing keeps its channels and its entry in
    // this table, and rerouting makes it drawn. An unknown id yields an empty list.
    for (const int at : m_bundlesOfNode.value(id))
        reroute(at);
}

void ChannelLayerItem::nodeRemoved(const QString& id, const JsonObject* remaining)
{
    if (remaining)
        m_nodes.insert(id, nodePosition(*remaining));
    else
        m_nodes.remove(id);
    // With the position gone, route() marks these bundles as not drawn and they leave the grid,
    // but they keep their channels in case the position comes back.
    for (const int at : m_bundlesOfNode.value(id))
        reroute(at);
}

void ChannelLayerItem::channelInserted(const JsonObject& edge, int position)
{
    const QString key = bundleKey(edge);
    const auto found = m_bundleOfKey.constFind(key);
    if (found == m_bundleOfKey.cend()) {
        Bundle bundle;
        bundle.key = key;
        bundle.sourceId = textOf(edge, "sourceNodeId");
        bundle.targetId = textOf(edge, "targetNodeId");
        bundle.sourcePort = sourcePortOf(edge);
        bundle.targetPort = targetPortOf(edge);
        bundle.channels.push_back(channelOf(edge));
        const int at = addBundle(std::move(bundle));
        update(m_bundles[static_cast<std::size_t>(at)].box);
        return;
    }
    Bundle& bundle = m_bundles[static_cast<std::size_t>(*found)];
    // The slot had lost its last channel and comes back into use, so it no longer counts as empty.
    if (bundle.channels.empty())
        --m_emptyBundles;
    // An insert position out of range is moved to the nearest end, whereas replacing or removing
    // at such a position does nothing.
    position = std::clamp(position, 0, static_cast<int>(bundle.channels.size()));
    bundle.channels.insert(bundle.channels.begin() + position, channelOf(edge));
    // The number of channels decides the bundle's style and so the padding of its box; a repaint
    // alone would leave the old box in the index.
    reroute(*found);
}

void ChannelLayerItem::channelReplaced(const JsonObject& edge, int position)
{
    const auto found = m_bundleOfKey.constFind(bundleKey(edge));
    if (found == m_bundleOfKey.cend())
        return;
    Bundle& bundle = m_bundles[static_cast<std::size_t>(*found)];
    if (position < 0 || position >= static_cast<int>(bundle.channels.size()))
        return;
    bundle.channels[static_cast<std::size_t>(position)] = channelOf(edge);
    // The number of channels and both ends are unchanged, so the box and its cells still hold and
    // a repaint is enough.
    update(bundle.box);
}

void ChannelLayerItem::channelRemoved(const QString& key, int position)
{
    const auto found = m_bundleOfKey.constFind(key);
    if (found == m_bundleOfKey.cend())
        return;
    Bundle& bundle = m_bundles[static_cast<std::size_t>(*found)];
    if (position < 0 || position >= static_cast<int>(bundle.channels.size()))
        return;
    bundle.channels.erase(bundle.channels.begin() + position);
    // An empty bundle keeps its slot (the indices of the others stay) and draws nothing.
    if (bundle.channels.empty())
        ++m_emptyBundles;
    reroute(*found);
}

QStringList ChannelLayerItem::describe() const
{
    QStringList lines;
    for (const Bundle& bundle : m_bundles) {
        if (bundle.channels.empty())
            continue;
        QString line
            = bundle.key + (bundle.drawn ? QStringLiteral(" drawn") : QStringLiteral(" hidden"));
        for (const Channel& channel : bundle.channels)
            line += u' ' + QString::number(channel.color, 16)
                + (channel.ghost ? QStringLiteral("g") : QString());
        const QRectF& b = bundle.box;
        line += QStringLiteral(" %1,%2,%3,%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        lines.push_back(line);
    }
    // Slot order depends on the order of edits; sorting lets a layer edited in place compare equal
    // to one built afresh.
    lines.sort();
    return lines;
}

void ChannelLayerItem::route(Bundle& bundle)
{
    const auto source = m_nodes.constFind(bundle.sourceId);
    const auto target = m_nodes.constFind(bundle.targetId);
    // Needs a channel and both ends. Otherwise the box becomes null, and index() and paint() pass
    // the bundle over.
    bundle.drawn = !bundle.channels.empty() && source != m_nodes.cend() && target != m_nodes.cend();
    if (!bundle.drawn) {
        bundle.box = {};
        return;
    }
    bundle.curve = channelCurve(portPoint(*source, bundle.sourcePort), bundle.sourcePort,
                                portPoint(*target, bundle.targetPort), bundle.targetPort);
    const BundleStyle style = bundleStyle(static_cast<int>(bundle.channels.size()));
    // The box has to hold the strokes and not just the centre line: wave height, line width and
    // arrow head, plus 4 units to spare. Both the lookup and the repaints rely on it.
    const double pad = style.amplitude + style.width + style.arrow + 4;
    bundle.box = bundle.curve.bounds().adjusted(-pad, -pad, pad, pad);
}

void ChannelLayerItem::index(int at)
{
    Bundle& bundle = m_bundles[static_cast<std::size_t>(at)];
    bundle.cells.clear();
    if (!bundle.drawn)
        return;
    // floor rather than a plain cast, which rounds towards zero and would put -100 into cell 0. A
    // box from -100 to 700 covers columns -1 to 1.
    const int x0 = static_cast<int>(std::floor(bundle.box.left() / kCellSize));
    const int x1 = static_cast<int>(std::floor(bundle.box.right() / kCellSize));
    const int y0 = static_cast<int>(std::floor(bundle.box.top() / kCellSize));
    const int y1 = static_cast<int>(std::floor(bundle.box.bottom() / kCellSize));
    // A curve across a large part of the scene is checked on every paint instead.
    if (static_cast<qint64>(x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
        m_large.push_back(at);
        return;
    }
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            const qint64 key = cellKey(x, y);
            m_grid[key].push_back(at);
            // Remembered so that unindex() can leave these cells without working them out from a
            // box that may have changed.
            bundle.cells.push_back(key);
        }
    }
}

void ChannelLayerItem::unindex(int at)
{
    for (const qint64 key : m_bundles[static_cast<std::size_t>(at)].cells) {
        auto it = m_grid.find(key);
        if (it != m_grid.end())
            it->erase(std::remove(it->begin(), it->end(), at), it->end());
    }
    m_bundles[static_cast<std::size_t>(at)].cells.clear();
    // Large bundles have no cell list, so they are taken out here; for the others this finds
    // nothing.
    m_large.erase(std::remove(m_large.begin(), m_large.end(), at), m_large.end());
}

void ChannelLayerItem::nodeMoved(const JsonObject& node)
{
    const QString id = idOf(node);
    // Unlike nodeAdded(), a move does not create a position that is unknown.
    if (!m_nodes.contains(id))
        return;
    m_nodes.insert(id, nodePosition(node));
    for (const int at : m_bundlesOfNode.value(id))
        reroute(at);
}

QRectF ChannelLayerItem::boundingRect() const
{
    return m_bounds;
}

void ChannelLayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                             QWidget* widget)
{
    const QRectF exposed = option->exposedRect;
    const double lod = levelOfDetail(painter, option);
    // Far out the curves are hairlines: no smoothing.
    painter->setRenderHint(QPainter::Antialiasing, lod >= 0.4);
    // The exposed rectangle bounds all the parts of the frame; a pan exposes an L of two strips
    // whose bounds are the whole view. Channels are looked up and stroked per part.
    QVarLengthArray<QRectF, 8> areas;
    // Qt passes the viewport as the widget, so the view is its parent. When painting to something
    // other than a widget it is null, and the exposed rectangle is used whole.
    const auto* view
        = widget ? qobject_cast<const ArchitectureCanvasView*>(widget->parentWidget()) : nullptr;
    if (view && view->paintedRegion().rectCount() > 1 && view->paintedRegion().rectCount() <= 8) {
        // The region is in device pixels; the inverse of the painter's transform brings it into
        // the units of the boxes.
        const QTransform toItem = painter->worldTransform().inverted();
        for (const QRect& part : view->paintedRegion()) {
            const QRectF area = toItem.mapRect(QRectF(part)) & exposed;
            if (!area.isEmpty())
                areas.append(area);
        }
    }
    if (areas.isEmpty())
        areas.append(exposed);
    // A bundle usually lies in several cells and may meet several areas. Marking it with this
    // paint's number when it is collected makes it appear once, without clearing the stamps
    // between paints.
    ++m_stamp;
    std::vector<int> visible;
    for (const QRectF& area : areas) {
        const auto collect = [&](const std::vector<int>& list) {
            for (const int at : list) {
                // Only a bundle that meets the area is stamped, so one that misses this area can
                // still be collected for the next.
                if (m_stamps[static_cast<std::size_t>(at)] != m_stamp
                    && m_bundles[static_cast<std::size_t>(at)].box.intersects(area)) {
                    m_stamps[static_cast<std::size_t>(at)] = m_stamp;
                    visible.push_back(at);
                }
            }
        };
        const int x0 = static_cast<int>(std::floor(area.left() / kCellSize));
        const int x1 = static_cast<int>(std::floor(area.right() / kCellSize));
        const int y0 = static_cast<int>(std::floor(area.top() / kCellSize));
        const int y1 = static_cast<int>(std::floor(area.bottom() / kCellSize));
        // Far out, an area can span more cells than the grid has entries. An area of 41 by 21
        // cells means 861 lookups, so with 300 entries it is cheaper to walk the entries; the box
        // test still filters them.
        if (static_cast<qint64>(x1 - x0 + 1) * (y1 - y0 + 1) > m_grid.size()) {
            for (auto it = m_grid.cbegin(); it != m_grid.cend(); ++it)
                collect(it.value());
        } else {
            for (int x = x0; x <= x1; ++x) {
                for (int y = y0; y <= y1; ++y) {
                    const auto it = m_grid.constFind(cellKey(x, y));
                    if (it != m_grid.cend())
                        collect(it.value());
                }
            }
        }
        collect(m_large);
    }
    // Later bundles are painted over earlier ones.
    std::sort(visible.begin(), visible.end());
    for (const int at : visible) {
        const Bundle& bundle = m_bundles[static_cast<std::size_t>(at)];
        const int n = static_cast<int>(bundle.channels.size());
        const BundleStyle style = bundleStyle(n);
        // Line width in device pixels: a width of 3 at zoom 0.5 comes to 1.5, so the bundle is
        // drawn as hairlines without its wave.
        const bool thin = style.width * lod < 2;
        // From the last control point to the end point is the curve's direction at its end, which
        // the arrow head follows.
        const QPointF d = bundle.curve.p3 - bundle.curve.c2;
        const double angle = std::atan2(d.y(), d.x());
        // A long bundle is stroked only along the parts that cross the exposed areas.
        const double pad = style.amplitude + style.width + 2;
        QVarLengthArray<QRectF, 8> clipped;
        bool whole = false;
        for (const QRectF& area : areas) {
            clipped.append(area.adjusted(-pad, -pad, pad, pad));
            // If one widened area holds the entire box, the curve is drawn in one piece instead of
            // being tested part by part.
            whole = whole || clipped.back().contains(bundle.box);
        }
        for (int i = 0; i < n; ++i) {
            const Channel& channel = bundle.channels[static_cast<std::size_t>(i)];
            QColor color = QColor::fromRgba(channel.color);
            color.setAlphaF(channel.ghost ? 0.46f : 1.0f);
            const QPainterPath path = whole
                ? wholePath(bundle.curve, i, n, style, thin)
                : visibleRun(bundle.curve,
                             std::span<const QRectF>(clipped.constData(),
                                                     static_cast<std::size_t>(clipped.size())),
                             i, n, style, thin);
            if (path.isEmpty())
                continue;
            painter->setBrush(Qt::NoBrush);
            if (thin) {
                // A cosmetic pen of width 0 stays one device pixel wide at any zoom.
                QPen pen(color, 0);
                pen.setCosmetic(true);
                painter->setPen(pen);
                painter->drawPath(path);
            } else {
                // The halo parts crossing channels. Opaque, it is written straight into the
                // pixels; a translucent one (78 % of the canvas colour, as it was) sends every
                // thick stroke through the raster engine's thread pool, which the frame waits
                // for. Over the canvas and the faint department fills the two differ by under
                // 1 %; where a channel crosses another, the 1-px rim beside it now hides the
                // lower one wholly instead of showing a fifth of it. Preview halos stay faint.
                QPen halo(channel.ghost ? argb(kCanvasGround, 0.25) : argb(kCanvasGround),
                          style.width + 2, Qt::SolidLine, Qt::RoundCap);
                // Two units wider than the line, so one shows on either side. Halo and line are
                // stroked channel by channel, so the halo of a later channel also cuts the earlier
                // ones of its own bundle where their waves cross.
                painter->setPen(halo);
                // The halo is the canvas colour on the dark canvas: its edge needs no smoothing,
                // which halves the cost of stroking it.
                painter->setRenderHint(QPainter::Antialiasing, channel.ghost);
                painter->drawPath(path);
                painter->setRenderHint(QPainter::Antialiasing, true);
                // Ghosts are a little thinner, but at least 1: a width of 3 becomes 2.3, and 1.5
                // becomes 1 rather than 0.8.
                const double width = channel.ghost ? std::max(style.width - 0.7, 1.0) : style.width;
                painter->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
                painter->drawPath(path);
            }
            // Skips heads under 2 device pixels: a head of 8 at zoom 0.2 would be 1.6.
            if (lod * style.arrow >= 2) {
                const QPointF tip = bundle.curve.p3;
                // A triangle with its tip on the curve's end and two corners 0.48 radians, about
                // 27 degrees, to either side of the line back from it.
                const QPolygonF arrow{
                    tip,
                    tip - style.arrow * QPointF(std::cos(angle - 0.48), std::sin(angle - 0.48)),
                    tip - style.arrow * QPointF(std::cos(angle + 0.48), std::sin(angle + 0.48))};
                painter->setPen(Qt::NoPen);
                painter->setBrush(color);
                painter->drawPolygon(arrow);
            }
        }
    }
}

}  // namespace taliro::enterprise
