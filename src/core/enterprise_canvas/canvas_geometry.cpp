/*
 * Turns loosely typed JSON records for nodes, departments and edges into drawing geometry, colours
 * and view transforms. The readers at the top absorb missing or mistyped values, and the geometry
 * functions build on them, so a malformed record still gets a usable shape. Edges flow through
 * groupBundles() into bundles whose styles, curves, badges and wave offsets are worked out
 * separately. View functions take a ViewTransform and return a new one, while fitting and resizing
 * a department write back into the record passed in. The only state kept between calls is the
 * shared empty object in mapOf() and the counter in nextClientId(). Indexes returned here refer to
 * the lists passed in and hold only while those lists keep their order.
 */
#include "core/enterprise_canvas/canvas_geometry.h"

#include "core/clock.h"
#include "core/enterprise_catalog/architecture_palette.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/numbers.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <numbers>

namespace taliro::canvas {

// ---- readers -------------------------------------------------------------------------------

const JsonObject& mapOf(const JsonValue& value)
{
    // One shared empty object lets the function return a reference for values of other types too.
    // When `value` is an object the reference points into it, so it must not outlive `value`.
    static const JsonObject kEmpty;
    const JsonObject* object = value.if_object();
    return object ? *object : kEmpty;
}

Records mapsOf(const JsonValue& value)
{
    // Elements that are not objects are dropped, so a position in the result need not match the
    // position in the JSON array. The records are copies: editing them leaves `value` unchanged.
    Records out;
    if (const JsonArray* list = value.if_array()) {
        out.reserve(list->size());
        for (const JsonValue& element : *list) {
            if (const JsonObject* object = element.if_object())
                out.push_back(*object);
        }
    }
    return out;
}

QStringList listOf(const JsonValue& value)
{
    // Elements whose text form is empty are left out, so here too positions can shift against the
    // source array.
    QStringList out;
    if (const JsonArray* list = value.if_array()) {
        for (const JsonValue& element : *list) {
            QString text = enterprise::textForm(element);
            if (!text.isEmpty())
                out.push_back(std::move(text));
        }
    }
    return out;
}

double numberOf(const JsonValue& value, double fallback)
{
    // A number that is not finite after conversion counts as missing, since an infinity or NaN
    // would spread through every sum and clamp done with it later.
    if (enterprise::isNumber(value)) {
        const double number = value.to_number<double>();
        return std::isfinite(number) ? number : fallback;
    }
    // Text is accepted as well, so a coordinate stored as a string still places its card; text
    // that does not parse falls through to `fallback`.
    if (const auto* text = value.if_string()) {
        if (const auto parsed = parseDecimalNumber(QStringView(toQString(*text))))
            return *parsed;
    }
    return fallback;
}

QString textOf(const JsonObject& record, std::string_view key, const QString& fallback)
{
    return enterprise::text(record, key, fallback);
}

std::optional<qint64> versionOf(const JsonValue& value)
{
    if (value.is_int64())
        return value.get_int64();
    // Values above the signed range saturate at the largest qint64 instead of wrapping to a
    // negative version.
    if (value.is_uint64())
        return static_cast<qint64>(
            std::min<quint64>(value.get_uint64(), std::numeric_limits<qint64>::max()));
    if (value.is_double()) {
        const double number = value.get_double();
        if (!std::isfinite(number))
            return std::nullopt;
        // The fraction is cut toward zero, 2.9 giving 2 and -2.9 giving -2. The limits lie just
        // inside the qint64 range (about 9.22e18), because converting a double outside that range
        // is undefined.
        return static_cast<qint64>(std::clamp(std::trunc(number), -9.2e18, 9.2e18));
    }
    if (value.is_string())
        return parseWholeNumber(value);
    return std::nullopt;
}

// Keeps stored positions within the limit on both sides of zero. The record itself keeps its
// value; only what is computed from it is bounded.
double drawnCoordinate(double value)
{
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// ---- identifiers ---------------------------------------------------------------------------

QString formatClientId(const QString& prefix, qint64 microseconds, quint64 counter)
{
    // Depends on its arguments alone, so the same input gives the same id: "node", 1000 and 7 give
    // "node_1000_7".
    return prefix + u'_' + QString::number(microseconds) + u'_' + QString::number(counter);
}

QString nextClientId(const QString& prefix)
{
    // One counter serves all prefixes and threads. The atomic increment gives concurrent callers
    // different numbers, which keeps their ids apart even when both read the same time.
    static std::atomic<quint64> counter{0};
    return formatClientId(prefix, systemNow(), counter.fetch_add(1));
}

// ---- industry pack -------------------------------------------------------------------------

QString chooseIndustryPack(const QStringList& packIds, const QString& tenantType,
                           const QString& current)
{
    // The tenant's own type wins, then the current choice if it is still offered, then the first
    // pack in the list.
    if (packIds.contains(tenantType))
        return tenantType;
    // The empty list has to be caught here, because front() below needs at least one element.
    if (packIds.contains(current) || packIds.isEmpty())
        return current;
    return packIds.front();
}

// ---- cards, ports and departments -----------------------------------------------------------

QPointF nodePosition(const JsonObject& node)
{
    // The position is the card's top left corner; nodeRect() and both portPoint() overloads build
    // on it, so cards and channel ends are bounded alike.
    return {drawnCoordinate(numberOf(field(node, "x"))),
            drawnCoordinate(numberOf(field(node, "y")))};
}

QRectF nodeRect(const JsonObject& node)
{
    return {nodePosition(node), QSizeF(kCardWidth, kCardHeight)};
}

QPointF portPoint(const JsonObject& node, const QString& port)
{
    return portPoint(nodePosition(node), port);
}

QPointF portPoint(QPointF p, const QString& port)
{
    // Each port sits at the middle of its side. Any name other than top, bottom or left means the
    // right side, and portVector() and portLabel() make the same choice, so an unknown port gets a
    // matching point, direction and label.
    if (port == QLatin1String("top"))
        return {p.x() + kCardWidth / 2, p.y()};
    if (port == QLatin1String("bottom"))
        return {p.x() + kCardWidth / 2, p.y() + kCardHeight};
    if (port == QLatin1String("left"))
        return {p.x(), p.y() + kCardHeight / 2};
    return {p.x() + kCardWidth, p.y() + kCardHeight / 2};
}

QPointF portVector(const QString& port)
{
    // Unit vectors pointing out of the card, with y growing downwards. The curve functions scale
    // them to place control points, so a channel leaves and enters its cards at right angles to
    // the side.
    if (port == QLatin1String("top"))
        return {0, -1};
    if (port == QLatin1String("bottom"))
        return {0, 1};
    if (port == QLatin1String("left"))
        return {-1, 0};
    return {1, 0};
}

QString portLabel(const QString& port)
{
    if (port == QLatin1String("top"))
        return QStringLiteral("上级 / 考核 / 授权");
    if (port == QLatin1String("bottom"))
        return QStringLiteral("下级 / 成员 / 执行");
    if (port == QLatin1String("left"))
        return QStringLiteral("接收业务通道");
    return QStringLiteral("输出业务通道");
}

QRectF departmentRect(const JsonObject& department)
{
    // The default stands in for a missing or unreadable width, and the minimum then applies to
    // stored values too, so a zero or negative size still gives a proper rectangle.
    const double width = std::max(numberOf(field(department, "width"), kDepartmentDefaultWidth),
                                  kDepartmentMinWidth);
    const double height = std::max(numberOf(field(department, "height"), kDepartmentDefaultHeight),
                                   kDepartmentMinHeight);
    // The size is capped at the full span between the two coordinate limits, so an oversized
    // stored value stays bounded as the position does.
    return {drawnCoordinate(numberOf(field(department, "x"))),
            drawnCoordinate(numberOf(field(department, "y"))),
            std::min(width, 2 * kCoordinateLimit), std::min(height, 2 * kCoordinateLimit)};
}

int departmentAt(const Records& departments, QPointF point)
{
    // The first department in list order wins where several overlap. Left and top edges count as
    // inside, right and bottom ones do not, so a point on the border shared by two neighbours
    // belongs to just one of them. The answer is -1 when no department holds the point.
    for (std::size_t i = 0; i < departments.size(); ++i) {
        const QRectF r = departmentRect(departments[i]);
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top()
            && point.y() < r.bottom())
            return static_cast<int>(i);
    }
    return -1;
}

// Sets the department's rectangle around the member cards plus a margin. With `allowShrink` the
// result follows the members alone; without it the current rectangle is included, so existing
// edges are not drawn inwards except by the lower bound on the position. `members` holds indexes
// into `nodes`.
void fitDepartmentToMembers(JsonObject& department, const Records& nodes,
                            const std::vector<int>& members, bool allowShrink)
{
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const int at : members) {
        // Indexes outside the list are skipped, and a list with none left is treated as having no
        // members.
        if (at < 0 || at >= static_cast<int>(nodes.size()))
            continue;
        const JsonObject& node = nodes[static_cast<std::size_t>(at)];
        const double x = numberOf(field(node, "x"));
        const double y = numberOf(field(node, "y"));
        // The first valid member starts the bounds. Starting from the zeros above would stretch
        // the department to the origin whenever all its members lie away from it.
        if (!any) {
            left = right = x;
            top = bottom = y;
            any = true;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    const double x = numberOf(field(department, "x"));
    const double y = numberOf(field(department, "y"));
    // Without members there is nothing to fit: shrinking resets the size to the minimum and leaves
    // the position alone, otherwise the record stays untouched.
    if (!any) {
        if (allowShrink) {
            department["width"] = kDepartmentMinWidth;
            department["height"] = kDepartmentMinHeight;
        }
        return;
    }
    // So far the bounds cover only top left corners, which is why the card size is added on the
    // right and bottom. The top margin is larger than the others. Members at (100, 200) and (400,
    // 200) give left 52 and top 128.
    left -= 48;
    top -= 72;
    right += kCardWidth + 48;
    bottom += kCardHeight + 48;
    if (!allowShrink) {
        const double width = std::max(numberOf(field(department, "width"), kDepartmentDefaultWidth),
                                      kDepartmentMinWidth);
        const double height = std::max(
            numberOf(field(department, "height"), kDepartmentDefaultHeight), kDepartmentMinHeight);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + width);
        bottom = std::max(bottom, y + height);
    }
    // The position is held at 20 or more, and the size is measured from the adjusted corner, so
    // the right and bottom edges stay where the members need them. A left of -10 becomes 20 and
    // the width becomes right - 20, not right + 10.
    const double newX = std::max(left, 20.0);
    const double newY = std::max(top, 20.0);
    department["x"] = newX;
    department["y"] = newY;
    department["width"] = std::max(right - newX, kDepartmentMinWidth);
    department["height"] = std::max(bottom - newY, kDepartmentMinHeight);
}

void fitDepartmentToMembers(JsonObject& department, const Records& nodes, bool allowShrink)
{
    // Finds the members by comparing each node's departmentId with this department's id, then
    // leaves the fitting to the overload above. A caller that already has the indexes can use that
    // one and save the scan.
    const QString id = idOf(department);
    std::vector<int> members;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (textOf(nodes[i], "departmentId") == id)
            members.push_back(static_cast<int>(i));
    }
    fitDepartmentToMembers(department, nodes, members, allowShrink);
}

void resizeDepartment(JsonObject& department, double dx, double dy, double aspectRatio)
{
    const QRectF r = departmentRect(department);
    // The ratio is width over height. Zero, negative, infinite or NaN values become 1, since the
    // ratio is used as a divisor below.
    const double ratio = aspectRatio > 0 && std::isfinite(aspectRatio) ? aspectRatio : 1.0;
    // The axis dragged further leads and the other follows by the ratio. With a 600 by 300
    // rectangle, ratio 2, dx 100 and dy 40, the width becomes 700 and the height 350, provided
    // both exceed their minimums. A minimum that takes effect on the following side breaks the
    // ratio.
    if (std::abs(dx) >= std::abs(dy)) {
        const double width = std::max(r.width() + dx, kDepartmentMinWidth);
        department["width"] = width;
        department["height"] = std::max(width / ratio, kDepartmentMinHeight);
    } else {
        const double height = std::max(r.height() + dy, kDepartmentMinHeight);
        department["height"] = height;
        department["width"] = std::max(height * ratio, kDepartmentMinWidth);
    }
}

QString settleQuestion(const JsonObject& node, const JsonObject* previous, const JsonObject* target)
{
    const QString title = node.contains("title") ? textOf(node, "title") : QStringLiteral("该岗位");
    // Null means there is no previous department. The generic name is used in the removal question
    // below; the joining question does not mention a previous department.
    const QString previousName = previous && previous->contains("name") ? textOf(*previous, "name")
                                                                        : QStringLiteral("原部门");
    if (!target)
        return QStringLiteral("是否将“%1”岗位移出“%2”部门？").arg(title, previousName);
    const QString targetName = textOf(*target, "name");
    if (!previous)
        return QStringLiteral("是否将“%1”岗位加入“%2”部门？").arg(title, targetName);
    return QStringLiteral("是否将“%1”岗位从“%2”调整到“%3”部门？")
        .arg(title, previousName, targetName);
}

QSizeF departmentExtent(const JsonObject& d)
{
    // The far corner plus free room to the right and below. A department at x 1000 with no stored
    // width asks for 1000 + 680 + 1200 = 2880. The sum is bounded before the room is added, so the
    // extent may pass the coordinate limit by that much.
    return {drawnCoordinate(numberOf(field(d, "x")) + numberOf(field(d, "width"), 680)) + 1200,
            drawnCoordinate(numberOf(field(d, "y")) + numberOf(field(d, "height"), 460)) + 900};
}

QSizeF nodeExtent(const JsonObject& n)
{
    const QPointF p = nodePosition(n);
    return {p.x() + kCardWidth + 1200, p.y() + kCardHeight + 900};
}

QSizeF worldSize(const Records& departments, const Records& ghostDepartments, const Records& nodes,
                 const Records& ghostNodes)
{
    // The world starts at its minimum and only grows. Ghost records count like real ones, so they
    // also get room in the scene.
    double width = kMinWorldWidth;
    double height = kMinWorldHeight;
    const auto grow = [&](QSizeF extent) {
        width = std::max(width, extent.width());
        height = std::max(height, extent.height());
    };
    for (const Records* list : {&departments, &ghostDepartments}) {
        for (const JsonObject& d : *list)
            grow(departmentExtent(d));
    }
    for (const Records* list : {&nodes, &ghostNodes}) {
        for (const JsonObject& n : *list)
            grow(nodeExtent(n));
    }
    return {width, height};
}

QPointF clampCardPosition(QPointF position, QSizeF world)
{
    // In a world too small for the card and both margins the upper bound would fall below the
    // lower one, which std::clamp does not allow; raising it to the margin pins the card there.
    const double maxX = std::max(kDragEdgeMargin, world.width() - kCardWidth - kDragEdgeMargin);
    const double maxY = std::max(kDragEdgeMargin, world.height() - kCardHeight - kDragEdgeMargin);
    return {std::clamp(position.x(), kDragEdgeMargin, maxX),
            std::clamp(position.y(), kDragEdgeMargin, maxY)};
}

// ---- colours -------------------------------------------------------------------------------

namespace {

std::optional<quint64> parseHex(const QString& text)
{
    // Sixteen hex digits fill 64 bits exactly, so longer text is refused before the value can
    // overflow. Empty text is refused too, which keeps it from reading as black.
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<quint64>(digit);
    }
    return value;
}

QString withoutFirstHash(QString text)
{
    // Only the first hash goes, wherever it stands; a second one stays in the text and makes
    // parseHex() refuse it.
    const qsizetype at = text.indexOf(u'#');
    if (at >= 0)
        text.remove(at, 1);
    return text;
}

}  // namespace

quint32 hexColor(const QString& text, quint32 fallback)
{
    const QString digits = withoutFirstHash(text.trimmed());
    const auto value = parseHex(digits);
    if (!value)
        return fallback;
    // Exactly eight digits carry their own alpha in the leading two. Any other length keeps the
    // low 24 bits and is made opaque: "#80112233" stays 0x80112233, while "#112233" becomes
    // 0xFF112233.
    if (digits.size() == 8)
        return static_cast<quint32>(*value);
    return 0xFF000000u | static_cast<quint32>(*value & 0xFFFFFFu);
}

quint32 channelColor(const JsonObject& edge)
{
    const QString category = textOf(edge, "category", QStringLiteral("collaboration"));
    using namespace architecture_palette;
    // The category only chooses the colour to fall back on; a readable colour on the edge itself
    // overrides it. Categories not listed below keep the collaboration colour.
    quint32 fallback = argb(kCollaborationChannel);
    if (category == QLatin1String("management"))
        fallback = argb(kManagementChannel);
    else if (category == QLatin1String("approval"))
        fallback = argb(kApprovalChannel);
    else if (category == QLatin1String("data"))
        fallback = argb(kDataChannel);
    else if (category == QLatin1String("service"))
        fallback = argb(kServiceChannel);
    return hexColor(textOf(edge, "color"), fallback);
}

quint32 parseColor(const QString& text)
{
    // Unlike hexColor() this does not trim and ignores alpha: "#80112233" gives 0xFF112233, and
    // surrounding spaces lead to the fallback colour.
    const auto value = parseHex(withoutFirstHash(text));
    if (!value)
        return kDepartmentFallbackColor;
    return 0xFF000000u | static_cast<quint32>(*value & 0xFFFFFFu);
}

quint32 departmentColor(const JsonObject& department)
{
    return parseColor(
        textOf(department, "color", QLatin1String(architecture_palette::kDepartments[0])));
}

// ---- channels ------------------------------------------------------------------------------

QString sourcePortOf(const JsonObject& edge)
{
    // Edges without ports run from the right side to the left side. Both bundleKey() and
    // groupBundles() read ports through these two functions, so an edge with the defaults left out
    // joins the bundle of one that spells them out.
    return textOf(edge, "sourcePort", QStringLiteral("right"));
}

QString targetPortOf(const JsonObject& edge)
{
    return textOf(edge, "targetPort", QStringLiteral("left"));
}

namespace {

QString joinedKey(const QString& source, const QString& target, const QString& sourcePort,
                  const QString& targetPort)
{
    QString key;
    // The 3 is for the separators, so the key is built with a single allocation.
    key.reserve(source.size() + target.size() + sourcePort.size() + targetPort.size() + 3);
    key += source;
    key += u'|';
    key += target;
    key += u'|';
    key += sourcePort;
    key += u'|';
    key += targetPort;
    return key;
}

}  // namespace

// Must agree with the key groupBundles() stores, which is why both use joinedKey(). An edge from a
// to b without ports gives "a|b|right|left"; the reverse edge has a different key, so direction
// matters.
QString bundleKey(const JsonObject& edge)
{
    return joinedKey(textOf(edge, "sourceNodeId"), textOf(edge, "targetNodeId"), sourcePortOf(edge),
                     targetPortOf(edge));
}

std::vector<ChannelBundle> groupBundles(const Records& edges)
{
    std::vector<ChannelBundle> bundles;
    // Maps a key to a position in `bundles`. Positions stay valid when the vector reallocates, as
    // pointers to its elements would not.
    QHash<QString, std::size_t> index;
    index.reserve(static_cast<qsizetype>(edges.size()));
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const JsonObject& edge = edges[i];
        QString source = textOf(edge, "sourceNodeId"), target = textOf(edge, "targetNodeId");
        QString sourcePort = sourcePortOf(edge), targetPort = targetPortOf(edge);
        QString key = joinedKey(source, target, sourcePort, targetPort);
        const auto it = index.constFind(key);
        if (it == index.cend()) {
            // The key is copied into the index before it is moved into the bundle, and the size
            // read here is the position the new bundle is about to take. Bundles therefore appear
            // in the order of their first edge, and each lists its edges in ascending order.
            index.insert(key, bundles.size());
            bundles.push_back({std::move(key),
                               {static_cast<int>(i)},
                               std::move(source),
                               std::move(target),
                               std::move(sourcePort),
                               std::move(targetPort)});
        } else {
            bundles[it.value()].edges.push_back(static_cast<int>(i));
        }
    }
    return bundles;
}

BundleStyle bundleStyle(int n)
{
    BundleStyle style;
    // A single channel runs straight. Two swing by 0.9 * 2 + 3.2 = 5, and from six on (8.6) the
    // cap of 8.5 holds.
    style.amplitude = n <= 1 ? 0 : std::min(8.5, 0.9 * n + 3.2);
    if (n <= 2)
        style.width = 3;
    else if (n <= 4)
        style.width = 2.35;
    else
        style.width = std::max(1.1, 2.25 - 0.075 * (n - 4));
    style.arrow = n <= 6 ? 10 : 8;
    return style;
}

QPointF CubicCurve::point(double t) const
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
}

QPointF CubicCurve::derivative(double t) const
{
    const double u = 1 - t;
    return 3 * u * u * (c1 - p0) + 6 * u * t * (c2 - c1) + 3 * t * t * (p3 - c2);
}

QRectF CubicCurve::bounds() const
{
    // A Bézier curve stays within the hull of its four control points, so their box contains it
    // without solving for extremes. The box can be larger than the curve itself.
    const double left = std::min({p0.x(), c1.x(), c2.x(), p3.x()});
    const double right = std::max({p0.x(), c1.x(), c2.x(), p3.x()});
    const double top = std::min({p0.y(), c1.y(), c2.y(), p3.y()});
    const double bottom = std::max({p0.y(), c1.y(), c2.y(), p3.y()});
    return {QPointF(left, top), QPointF(right, bottom)};
}

CubicCurve channelCurve(QPointF from, const QString& fromPort, QPointF to, const QString& toPort)
{
    const QPointF d = to - from;
    // The control points move out with the distance between the ends, within limits: 500 apart
    // gives 120, up to 375 gives 90, and from 750 on it stays at 180. The lower limit keeps a
    // visible bend between close cards.
    const double k = std::clamp(0.24 * std::hypot(d.x(), d.y()), 90.0, 180.0);
    return {from, from + k * portVector(fromPort), to + k * portVector(toPort), to};
}

CubicCurve badgeCurve(QPointF from, const QString& fromPort, QPointF to, const QString& toPort)
{
    // Same shape as channelCurve() but with a fixed reach of 100, so between the same ends the two
    // curves coincide only when that one's reach is 100 as well.
    return {from, from + 100 * portVector(fromPort), to + 100 * portVector(toPort), to};
}

QRectF badgeRect(QPointF centre)
{
    return {centre.x() - kBadgeWidth / 2, centre.y() - kBadgeHeight / 2, kBadgeWidth, kBadgeHeight};
}

double badgeStripWidth(int n)
{
    return std::min(8.0 * n, 44.0);
}

double badgeDotLeft(int index, int n)
{
    // Up to six dots have a slot each, 7 apart. Larger bundles are spread over the same six slots,
    // so some dots coincide: with n = 11, index 10 lands on slot 5 (left 35) and indexes 3 and 4
    // share slot 2. The division is reached only for n above 6, so n - 1 is never zero.
    const int slot = n <= 6 ? index : static_cast<int>(std::lround(index * 5.0 / (n - 1)));
    return slot * 7.0;
}

QString badgeLabel(const Records& edges, const ChannelBundle& bundle)
{
    // The bundle holds indexes, so `edges` must be the list it was grouped from, in the same
    // order.
    if (bundle.edges.size() == 1)
        return textOf(edges[static_cast<std::size_t>(bundle.edges.front())], "label",
                      QStringLiteral("业务通道"));
    return QString::number(bundle.edges.size()) + QStringLiteral(" 条通道");
}

QPointF waveOffset(const CubicCurve& curve, double t, int index, int n, double amplitude)
{
    if (amplitude == 0)
        return {};
    // Phases are spread evenly over a full turn so the strands separate: with two channels they
    // differ by half a turn and mirror each other about the curve.
    const double phase = n <= 1 ? 0 : 2 * std::numbers::pi * index / n;
    const QPointF d = curve.derivative(t);
    // The floor avoids dividing by zero where the derivative vanishes, as it does when control
    // points coincide.
    const double length = std::max(std::hypot(d.x(), d.y()), 0.001);
    const QPointF normal(-d.y() / length, d.x() / length);
    // The last sine is zero at both ends of the curve and largest in the middle, so all strands
    // meet at the ports and spread between them.
    return normal
        * (std::sin(4.5 * std::numbers::pi * t + phase) * amplitude
           * std::sin(std::numbers::pi * t));
}

// ---- view transform ------------------------------------------------------------------------

std::optional<ViewTransform> fitTransform(const QRectF& rect, QSizeF viewport)
{
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return std::nullopt;
    // The 180 is added in scene units, leaving about 90 on each side when that axis sets the
    // scale. A rectangle 820 wide in a viewport 1000 wide allows a scale of 1. The limits stop a
    // tiny rectangle from being blown up and a huge one from vanishing.
    const double s = std::clamp(std::min(viewport.width() / (rect.width() + 180),
                                         viewport.height() / (rect.height() + 180)),
                                0.06, 1.05);
    const QPointF c = rect.center();
    // A scene point p is drawn at p * s + offset, so these offsets put the rectangle's centre in
    // the middle of the viewport.
    return ViewTransform{s, viewport.width() / 2 - c.x() * s, viewport.height() / 2 - c.y() * s};
}

std::optional<QRectF> recordsBounds(const Records& records)
{
    if (records.empty())
        return std::nullopt;
    // Starting from the extreme values lets the first record set all four sides; the empty list
    // has already returned, so these values cannot leak out.
    double left = std::numeric_limits<double>::max(), top = left;
    double right = std::numeric_limits<double>::lowest(), bottom = right;
    for (const JsonObject& record : records) {
        const double x = drawnCoordinate(numberOf(field(record, "x")));
        const double y = drawnCoordinate(numberOf(field(record, "y")));
        left = std::min(left, x);
        top = std::min(top, y);
        // Records without a size count as cards, so one function serves nodes and departments. The
        // far edge is bounded again because adding the size can pass the limit.
        right = std::max(right, drawnCoordinate(x + numberOf(field(record, "width"), kCardWidth)));
        bottom
            = std::max(bottom, drawnCoordinate(y + numberOf(field(record, "height"), kCardHeight)));
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

ViewTransform zoomed(const ViewTransform& transform, double factor)
{
    ViewTransform out = transform;
    // Only the scale changes. With the offsets kept, the scene's origin stays in place on screen,
    // not the middle of the view; zoomedAt() is the one that holds a chosen point.
    out.scale = std::clamp(transform.scale * factor, kButtonZoomMin, kButtonZoomMax);
    return out;
}

ViewTransform zoomedAt(const ViewTransform& transform, double factor, QPointF anchor,
                       double minScale, double maxScale)
{
    // A view already beyond a limit (through the buttons) is not pulled back by a gesture.
    const double next = std::clamp(transform.scale * factor, std::min(minScale, transform.scale),
                                   std::max(maxScale, transform.scale));
    // Uses the scale actually reached, not `factor`, so the anchor holds still even when a limit
    // cuts the zoom short. From scale 1 and dx 0, doubling at x 100 gives dx -100, and scene x 100
    // is still drawn at 200 - 100 = 100. The current scale must not be zero.
    const double ratio = next / transform.scale;
    return {next, anchor.x() - (anchor.x() - transform.dx) * ratio,
            anchor.y() - (anchor.y() - transform.dy) * ratio};
}

ViewTransform panned(const ViewTransform& transform, QPointF delta, QSizeF viewport, QSizeF world,
                     double margin)
{
    const double s = transform.scale;
    const auto clampAxis
        = [s, margin](double value, double moved, double viewSize, double worldSize) {
              // The view's edges stay within the scene grown by the margin; a scene smaller than
              // the view may move anywhere inside it.
              double low = viewSize - (worldSize + margin) * s;
              // With scale 1, margin 100 and a view of 800, a world of 2000 allows offsets from
              // -1300 to 100. A world of 400 gives low 300 and high 100, which are swapped to
              // allow 100 to 300.
              double high = margin * s;
              if (low > high)
                  std::swap(low, high);
              // A view already outside is never pulled back further than the gesture moved it.
              return std::clamp(moved, std::min(low, value), std::max(high, value));
          };
    ViewTransform out = transform;
    out.dx = clampAxis(transform.dx, transform.dx + delta.x(), viewport.width(), world.width());
    out.dy = clampAxis(transform.dy, transform.dy + delta.y(), viewport.height(), world.height());
    return out;
}

// ---- tree view -----------------------------------------------------------------------------

TreeScene buildTreeScene(const Records& nodes, const Records& edges)
{
    TreeScene scene;
    if (nodes.empty())
        return scene;
    QStringList ids;
    // Used for membership tests, and its zero values double as the starting in-degrees copied
    // below. `ids` runs parallel to `nodes`, so both are read with the same index.
    QHash<QString, int> known;
    for (const JsonObject& node : nodes) {
        ids.push_back(idOf(node));
        known.insert(ids.back(), 0);
    }
    std::vector<int> layout;
    QHash<QString, QStringList> children;
    QHash<QString, int> inDegree = known;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const JsonObject& edge = edges[i];
        const JsonValue& category = field(edge, "category");
        if (!category.is_string() || category.get_string() != "management")
            continue;
        const QString s = textOf(edge, "sourceNodeId");
        const QString t = textOf(edge, "targetNodeId");
        // Edges with an end outside the node list are ignored; counting them would give a node a
        // parent that is never visited and keep it from being a root.
        if (!known.contains(s) || !known.contains(t))
            continue;
        layout.push_back(static_cast<int>(i));
        children[s].push_back(t);
        inDegree[t] += 1;
    }
    QStringList roots;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Headquarters are roots even with a manager above them; otherwise a root is a node nobody
        // manages.
        if (enterprise::isTrue(nodes[i], "isHeadquarters")
            || inDegree.value(ids[static_cast<int>(i)]) == 0)
            roots.push_back(ids[static_cast<int>(i)]);
    }
    // When every node has a manager, as in a closed loop, the first node starts the walk.
    if (roots.isEmpty())
        roots.push_back(ids.front());
    QHash<QString, int> depth;
    std::deque<QString> queue;
    for (const QString& root : roots) {
        if (!depth.contains(root)) {
            depth.insert(root, 0);
            queue.push_back(root);
        }
    }
    int deepest = 0;
    // Breadth first, so a node gets its shortest distance from any root. The depth is set when a
    // node is queued and not replaced, which also ends the walk on loops and repeated edges.
    while (!queue.empty()) {
        const QString id = queue.front();
        queue.pop_front();
        const int d = depth.value(id);
        for (const QString& child : children.value(id)) {
            if (!depth.contains(child)) {
                depth.insert(child, d + 1);
                deepest = std::max(deepest, d + 1);
                queue.push_back(child);
            }
        }
    }
    // Nodes no root reaches, such as a separate loop, go below the tree, one new row per id.
    // Depths therefore run from 0 without gaps, and the number of rows matches the deepest row
    // when the height is computed.
    int next = deepest + 1;
    std::vector<int> depths(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const QString& id = ids[static_cast<int>(i)];
        if (!depth.contains(id))
            depth.insert(id, next++);
        depths[i] = depth.value(id);
    }
    // Rows in order of their first position; each row in list order.
    std::vector<int> rowOrder;
    QHash<int, std::vector<int>> rows;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!rows.contains(depths[i]))
            rowOrder.push_back(depths[i]);
        rows[depths[i]].push_back(static_cast<int>(i));
    }
    std::size_t widest = 0;
    for (const int d : rowOrder)
        widest = std::max(widest, rows.value(d).size());
    // Each card takes a column of 330. A widest row of five gives 330 * 5 + 300 = 1950; up to four
    // the minimum of 1800 holds.
    const double width = std::max(1800.0, 330.0 * static_cast<double>(widest) + 300);
    const double height = std::max(1100.0, 245.0 * static_cast<double>(rowOrder.size()) + 280);
    for (const int d : rowOrder) {
        const std::vector<int>& row = rows[d];
        const double k = static_cast<double>(row.size());
        // Centres the row within the width: one card in 1800 starts at 735 + 42 = 777. Rows are
        // placed by depth, not by their order in `rowOrder`.
        const double start = std::max(100.0, (width - 330 * k) / 2 + 42);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Positions are written to copies, so the arranged view leaves the stored coordinates
            // of the nodes alone. The scene lists nodes row by row, not in the order of `nodes`.
            JsonObject copy = nodes[static_cast<std::size_t>(row[i])];
            copy["x"] = start + 330.0 * static_cast<double>(i);
            copy["y"] = 100.0 + 245.0 * d;
            scene.nodes.push_back(std::move(copy));
        }
    }
    // Without any usable management edge all edges are shown; otherwise just the ones that shaped
    // the tree. Either way the entries are indexes into `edges`.
    if (layout.empty()) {
        scene.edges.resize(edges.size());
        for (std::size_t i = 0; i < edges.size(); ++i)
            scene.edges[i] = static_cast<int>(i);
    } else {
        scene.edges = std::move(layout);
    }
    scene.size = QSizeF(width, height);
    return scene;
}

QString shortTitle(const QString& title)
{
    const QString text = title.trimmed();
    if (text.isEmpty())
        return QStringLiteral("岗");
    // Cuts after two graphemes, not two QChars, so a surrogate pair or a letter with combining
    // marks is never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < 2) {
        const qsizetype next = finder.toNextBoundary();
        // The finder answers -1 past the end, so a title of one grapheme keeps the boundary
        // already found and is returned whole.
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    return text.left(end);
}

}  // namespace taliro::canvas
