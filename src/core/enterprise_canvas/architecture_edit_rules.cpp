/*
 * Builds and adjusts the JSON records of the canvas's departments, positions and channels, and
 * derives their places, colours and labels. The functions work on records the caller passes in and
 * hold no canvas state; applyPositionResult and storeEdge alone change what they are given. For a
 * position, newPositionPlace gives a point and departmentNameOf a name, the two inputs newPosition
 * merges with an edit result. For a channel, storedEdge builds the record that storeEdge appends
 * or swaps in. Colours come from fixed palettes, with a computed hue once a pair of nodes has used
 * up the channel palette.
 */
#include "core/enterprise_canvas/architecture_edit_rules.h"

#include "core/enterprise_catalog/architecture_palette.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <span>

namespace taliro::canvas {

namespace {

// Whole values stay integers in the stored record; others keep their fraction.
JsonValue coordinate(double value)
{
    // 380.0 is stored as 380, while 380.5 stays a double. The bound lies below 2^53, where a
    // double still holds each whole number exactly, and it keeps the cast within range; infinities
    // and NaN stay doubles.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15)
        return JsonValue(static_cast<std::int64_t>(value));
    return JsonValue(value);
}

// A palette table as texts.
QStringList paletteTexts(std::span<const char* const> colors)
{
    QStringList palette;
    palette.reserve(static_cast<qsizetype>(colors.size()));
    for (const char* color : colors)
        palette.append(QLatin1String(color));
    return palette;
}

}  // namespace

const QStringList& departmentPalette()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QStringList kPalette = paletteTexts(architecture_palette::kDepartments);
    return kPalette;
}

JsonObject newDepartment(const QString& id, const QString& name, std::size_t existing)
{
    JsonObject department;
    department["id"] = fromQString(id);
    department["name"] = fromQString(name);
    // Three departments to a row. With 4 existing, x is 1 * 900 + 190 = 1090 and y is 1 * 580 +
    // 360 = 940. The steps exceed the 760 by 500 size, which leaves gaps of 140 across and 80
    // down; a larger size needs larger steps.
    department["x"] = static_cast<std::int64_t>((existing % 3) * 900 + 190);
    department["y"] = static_cast<std::int64_t>((existing / 3) * 580 + 360);
    department["width"] = 760;
    department["height"] = 500;
    // Colours repeat after kDepartmentCount departments; that count must not exceed the palette's
    // length, or the index would run past its end.
    department["color"] = fromQString(departmentPalette()[static_cast<qsizetype>(
        existing % architecture_palette::kDepartmentCount)]);
    return department;
}

QPointF newPositionPlace(bool headquarters, const Records& nodes, const JsonObject* department)
{
    // Members are counted by "departmentId", so the new position takes the slot after those
    // already in the department.
    std::size_t members = 0;
    if (department) {
        const QString id = idOf(*department);
        for (const JsonObject& node : nodes) {
            if (textOf(node, "departmentId") == id)
                ++members;
        }
    }
    return newPositionPlace(headquarters, nodes.size(), members, department);
}

// Works from counts alone, for callers that already have them. Headquarters has one fixed point
// and ignores the other arguments; without a department the grid depends on all positions, and
// with one on its members only.
QPointF newPositionPlace(bool headquarters, std::size_t positions, std::size_t members,
                         const JsonObject* department)
{
    if (headquarters)
        return {1380, 90};
    // Six to a row: with 7 positions, x is 1 * 390 + 360 = 750 and y is 1 * 230 + 430 = 660. The
    // division is done on integers before the conversion, which is what makes whole rows.
    if (!department)
        return {double((positions % 6) * 390 + 360), double((positions / 6) * 230 + 430)};
    // Two to a row, measured from the department's own corner: for a department at (190, 360) with
    // 3 members the place is (190 + 70 + 320, 360 + 100 + 170) = (580, 630).
    return {numberOf(field(*department, "x")) + 70 + double(members % 2) * 320,
            numberOf(field(*department, "y")) + 100 + double(members / 2) * 170};
}

QString departmentNameOf(const JsonObject* department)
{
    if (!department)
        return QStringLiteral("总部");
    const QString name = textOf(*department, "name");
    return name.isEmpty() ? QStringLiteral("总部") : name;
}

// The result points into the given list, so it must not be used after that list changes or is
// gone. With duplicate ids the first record wins.
const JsonObject* departmentById(const Records& departments, const QString& id)
{
    for (const JsonObject& department : departments) {
        if (idOf(department) == id)
            return &department;
    }
    return nullptr;
}

// The order of writes decides which value stays: entries of the result replace the id set before
// them, and the name, status, place and lists written afterwards replace entries of the result.
JsonObject newPosition(const QString& id, const JsonObject& result, const QString& departmentName,
                       QPointF place)
{
    JsonObject node;
    node.reserve(result.size() + 8);
    node["id"] = fromQString(id);
    for (const auto& entry : result)
        node[entry.key()] = entry.value();
    node["departmentName"] = fromQString(departmentName);
    node["status"] = "active";
    node["x"] = coordinate(place.x());
    node["y"] = coordinate(place.y());
    // Anything but an array becomes an empty array, so readers of these three fields find a list
    // in a new position. "permissionIds" is filled from the result's "actionIds".
    auto listOrEmpty = [&](std::string_view key) {
        const JsonValue& value = field(result, key);
        return value.is_array() ? value : JsonValue(JsonArray{});
    };
    node["responsibilities"] = listOrEmpty("responsibilities");
    node["permissionIds"] = listOrEmpty("actionIds");
    node["employeeIds"] = listOrEmpty("employeeIds");
    return node;
}

void applyPositionResult(JsonObject& node, const JsonObject& result, const QString& departmentName)
{
    // Only keys present in the result are overwritten; others, such as a place the result does not
    // mention, keep their values.
    for (const auto& entry : result)
        node[entry.key()] = entry.value();
    node["departmentName"] = fromQString(departmentName);
}

int nodeEdgeCount(const Records& edges, const QString& nodeId)
{
    int count = 0;
    for (const JsonObject& edge : edges) {
        // A channel from a node to itself counts once, because both ends are tested in one
        // condition.
        if (textOf(edge, "sourceNodeId") == nodeId || textOf(edge, "targetNodeId") == nodeId)
            ++count;
    }
    return count;
}

// ---- channels ------------------------------------------------------------------------------

const QStringList& channelPalette()
{
    static const QStringList kPalette = paletteTexts(architecture_palette::kChannels);
    return kPalette;
}

QString colorHex(int red, int green, int blue)
{
    // Each part is clamped and padded to two digits, so 5 gives "05" and 300 gives "FF", and the
    // text has seven characters for any input.
    const auto part = [](int value) {
        return QStringLiteral("%1")
            .arg(std::clamp(value, 0, 255), 2, 16, QLatin1Char('0'))
            .toUpper();
    };
    return QStringLiteral("#") + part(red) + part(green) + part(blue);
}

// Saturation and lightness are fractions from 0 to 1, the hue is in degrees. Hue 120 with 0.78 and
// 0.58 gives chroma 0.84 * 0.78 = 0.6552 and sector 2, so green alone gets the chroma; adding m =
// 0.2524 and scaling yields 64, 231, 64, which is "#40E740".
QString hslColorHex(double hue, double saturation, double lightness)
{
    // The second fmod brings negative hues into range: -30 becomes 330.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const double sector = h / 60.0;
    const double x = chroma * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (sector < 1) {
        r = chroma, g = x;
    } else if (sector < 2) {
        r = x, g = chroma;
    } else if (sector < 3) {
        g = chroma, b = x;
    } else if (sector < 4) {
        g = x, b = chroma;
    } else if (sector < 5) {
        r = x, b = chroma;
    } else {
        r = chroma, b = x;
    }
    const double m = lightness - chroma / 2;
    const auto channel = [m](double value) { return int(std::lround((value + m) * 255)); };
    return colorHex(channel(r), channel(g), channel(b));
}

// Direction matters: channels from target back to source neither count nor block a colour. Used
// colours are compared as exact text, so letter case matters too.
QString nextChannelColor(const Records& edges, const QString& source, const QString& target)
{
    QSet<QString> used;
    int count = 0;
    for (const JsonObject& edge : edges) {
        if (textOf(edge, "sourceNodeId") == source && textOf(edge, "targetNodeId") == target) {
            ++count;
            used.insert(textOf(edge, "color"));
        }
    }
    for (const QString& color : channelPalette()) {
        if (!used.contains(color))
            return color;
    }
    // Each further channel turns the hue by the golden angle, which keeps neighbouring counts far
    // apart: a count of 12 gives 1650.096, which wraps to 210.096 degrees.
    return hslColorHex(std::fmod(count * 137.508, 360.0), 0.78, 0.58);
}

// Splits on line breaks and on both Western and Chinese commas and semicolons, then drops blanks
// and repeats, keeping first-seen order: "a, b；a" gives "a" and "b". Spaces inside an item do not
// split it.
QStringList channelValues(const QString& text)
{
    static const QRegularExpression kSeparators(QStringLiteral("[\\n,，;；]+"));
    QStringList out;
    QSet<QString> seen;
    for (const QString& piece : text.split(kSeparators)) {
        const QString item = piece.trimmed();
        if (item.isEmpty() || seen.contains(item))
            continue;
        seen.insert(item);
        out.push_back(item);
    }
    return out;
}

// Words are matched anywhere in the lowered id and the groups are tried in order, so the order
// settles ids that fit several: "data_governance" is "management", not "data". The words must stay
// in lower case to match.
QString visualCategoryForCatalog(const QString& categoryId)
{
    const QString id = categoryId.toLower();
    const auto any = [&id](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&id](const char* word) { return id.contains(QLatin1String(word)); });
    };
    if (any({"management", "governance", "report"}))
        return QStringLiteral("management");
    if (any({"approval", "audit", "compliance"}))
        return QStringLiteral("approval");
    if (any({"data", "integration", "information"}))
        return QStringLiteral("data");
    if (any({"service", "delivery", "customer"}))
        return QStringLiteral("service");
    return QStringLiteral("collaboration");
}

QString channelCategoryLabel(const JsonValue& category)
{
    // Null counts as collaboration, and a value none of the tests know ends at that same label.
    const QString value
        = category.is_null() ? QStringLiteral("collaboration") : enterprise::textForm(category);
    if (value == QLatin1String("management"))
        return QStringLiteral("管理关系");
    if (value == QLatin1String("approval"))
        return QStringLiteral("审批关系");
    if (value == QLatin1String("data"))
        return QStringLiteral("数据通道");
    if (value == QLatin1String("service"))
        return QStringLiteral("服务交接");
    return QStringLiteral("业务协作");
}

QString channelCatalogLabel(const JsonObject& edge, const EnterpriseCatalogSnapshot* catalog)
{
    // The presence of "channelCatalogId" decides, not its content: an empty one still keeps
    // "templateCode" from being read.
    QString id = edge.contains("channelCatalogId") ? textOf(edge, "channelCatalogId")
                                                   : textOf(edge, "templateCode");
    id = id.trimmed();
    if (catalog) {
        if (const EnterpriseChannelDefinition* channel = catalog->channels.find(id))
            return channel->display_name;
    }
    // Reached when there is no catalog or it does not know the id. A label that is present but
    // empty is returned as it is; only a missing or null one moves on to the id.
    if (const JsonValue* label = edge.if_contains("label"); label && !label->is_null())
        return enterprise::textForm(*label);
    if (!id.isEmpty())
        return id;
    return QStringLiteral("历史自定义通道");
}

QString channelLabel(const JsonObject& edge)
{
    const QString label = textOf(edge, "label");
    return label.isEmpty() ? QStringLiteral("业务通道") : label;
}

std::optional<EnterpriseChannelDefinition>
chooseCatalogChannel(const EnterpriseCatalogSnapshot& catalog,
                     const std::vector<EnterpriseChannelDefinition>& candidates,
                     const QString& wantedId, const QString& fromPort, const QString& toPort)
{
    // The wanted id is looked up in the whole catalog, so it wins even when it is not among the
    // candidates.
    if (const EnterpriseChannelDefinition* wanted = catalog.channels.find(wantedId))
        return *wanted;
    // A line from a bottom port to a top port prefers the first management candidate; if there is
    // none, the general choice below applies.
    if (fromPort == QLatin1String("bottom") && toPort == QLatin1String("top")) {
        for (const EnterpriseChannelDefinition& candidate : candidates) {
            if (candidate.category_id == QLatin1String("organization_management"))
                return candidate;
        }
    }
    if (!candidates.empty())
        return candidates.front();
    return std::nullopt;
}

// The ends come from the arguments, not from the result. Of the result, only "id" and the listed
// keys are taken over, so a new channel field has to be added to the list to be stored.
JsonObject storedEdge(const QString& sourceNodeId, const QString& sourcePort,
                      const QString& targetNodeId, const QString& targetPort,
                      const JsonObject& result)
{
    static const char* const kKeys[] = {"category",
                                        "categoryId",
                                        "channelCatalogId",
                                        "templateCode",
                                        "triggerType",
                                        "label",
                                        "color",
                                        "catalogVersion",
                                        "capabilities",
                                        "payloadTypes",
                                        "riskLevel",
                                        "requiresResponse",
                                        "defaultSla",
                                        "arrowType",
                                        "cardinality",
                                        "routingMode",
                                        "forwardAction",
                                        "returnAction",
                                        "flowItems",
                                        "requiredFields",
                                        "permissions",
                                        "acknowledgmentRequired",
                                        "rejectionAllowed",
                                        "reviewRequired",
                                        "responseSlaMinutes",
                                        "completionSlaMinutes",
                                        "timeoutMinutes",
                                        "timeoutAction",
                                        "escalationEnabled",
                                        "escalationRoleIds",
                                        "dataMaskingEnabled",
                                        "tenantIsolated",
                                        "auditEnabled",
                                        "automationEnabled",
                                        "humanFinalConfirmation"};
    JsonObject edge;
    // One id, four end fields and the 35 listed keys make 40.
    edge.reserve(40);
    edge["id"] = field(result, "id");
    edge["sourceNodeId"] = fromQString(sourceNodeId);
    edge["targetNodeId"] = fromQString(targetNodeId);
    edge["sourcePort"] = fromQString(sourcePort);
    edge["targetPort"] = fromQString(targetPort);
    for (const char* key : kKeys)
        edge[key] = field(result, key);
    return edge;
}

void storeEdge(Records& edges, JsonObject edge, const std::optional<QString>& replacedId)
{
    if (!replacedId) {
        edges.push_back(std::move(edge));
        return;
    }
    // Replacing in place keeps the record's position, so indices into the list stay right. The
    // edge is moved into the first match, so the loop must stop there. With no match the list
    // stays unchanged.
    for (JsonObject& stored : edges) {
        if (textOf(stored, "id") == *replacedId) {
            stored = std::move(edge);
            return;
        }
    }
}

// Gives indices rather than copies, in list order; they hold only until the list is changed. The
// selected channel is included when it is in the list itself.
std::vector<int> bundleOf(const Records& edges, const JsonObject& selected)
{
    const QString key = bundleKey(selected);
    std::vector<int> out;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (bundleKey(edges[i]) == key)
            out.push_back(static_cast<int>(i));
    }
    return out;
}

std::vector<int> runsOfChannel(const Records& runs, const QString& channelId, int limit)
{
    // Compared as JSON text first: run lists are long and most runs belong to other channels.
    const std::string wanted = channelId.toStdString();
    std::vector<int> out;
    // Stops as soon as enough runs are found, so the result is the first matches in list order; a
    // limit of zero or less gives none.
    for (std::size_t i = 0; i < runs.size() && static_cast<int>(out.size()) < limit; ++i) {
        const JsonValue& value = field(runs[i], "channelInstanceId");
        // A string is compared byte by byte as UTF-8 without building a QString; other kinds of
        // value go through textOf.
        const bool match = value.is_string() ? std::string_view(value.get_string()) == wanted
                                             : textOf(runs[i], "channelInstanceId") == channelId;
        if (match)
            out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace taliro::canvas
