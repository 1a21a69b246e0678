#pragma once

// The pure rules of editing the architecture by hand: where a new department or position goes
// and what its record holds, how a dialog result enters a position, and everything about
// channels (catalog choice, colour, the values of multi-value fields, categories, the stored
// edge, bundles and their runs). Each is a function of its arguments.

#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/json/json.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace taliro::canvas {

// ---- departments and positions -------------------------------------------------------------

const QStringList& departmentPalette();

// The department added after `existing` others: rows of three, 900 apart, rows 580 apart from
// (190, 360), 760 x 500, the palette colour of its index.
JsonObject newDepartment(const QString& id, const QString& name, std::size_t existing);

// The place of a new card: (1380, 90) for headquarters; in `department` two columns inside it
// by the number of its members; else rows of six by the number of all positions.
QPointF newPositionPlace(bool headquarters, const Records& nodes, const JsonObject* department);
// The same from the counts: all positions, and the members of `department`.
QPointF newPositionPlace(bool headquarters, std::size_t positions, std::size_t members,
                         const JsonObject* department);

// "总部" when there is no department or it has no name; else its name.
QString departmentNameOf(const JsonObject* department);
// The first department with that id, or null.
const JsonObject* departmentById(const Records& departments, const QString& id);

// A new position: the id, every key of the dialog result, then "departmentName", "status",
// "x", "y" and the lists "responsibilities", "permissionIds" (the result's action ids) and
// "employeeIds".
JsonObject newPosition(const QString& id, const JsonObject& result, const QString& departmentName,
                       QPointF place);
// Every key of the result copied over the position, and its department name.
void applyPositionResult(JsonObject& node, const JsonObject& result, const QString& departmentName);

// The number of channels that start or end at the position.
int nodeEdgeCount(const Records& edges, const QString& nodeId);

// ---- channels ------------------------------------------------------------------------------

const QStringList& channelPalette();
// "#" and six upper-case hexadecimal digits.
QString colorHex(int red, int green, int blue);
// The HSL colour (hue in degrees, saturation and lightness 0..1) as colorHex.
QString hslColorHex(double hue, double saturation, double lightness);
// The first palette colour not used by a channel from `source` to `target` (exact text); when
// all sixteen are taken, the HSL colour of hue n x 137.508.
QString nextChannelColor(const Records& edges, const QString& source, const QString& target);

// Split on runs of line breaks, ",", "，", ";" and "；"; trimmed, empty pieces and repeats
// dropped, order kept.
QStringList channelValues(const QString& text);
// "management", "approval", "data", "service" or "collaboration" for a catalog category id.
QString visualCategoryForCatalog(const QString& categoryId);
QString channelCategoryLabel(const JsonValue& category);
// The catalog name shown on a channel card.
QString channelCatalogLabel(const JsonObject& edge, const EnterpriseCatalogSnapshot* catalog);
// "label", else "业务通道".
QString channelLabel(const JsonObject& edge);

// The catalog channel a connection starts from: the wanted id looked up among all channels;
// for bottom -> top the first candidate of category "organization_management"; the first
// candidate; else nothing.
std::optional<EnterpriseChannelDefinition>
chooseCatalogChannel(const EnterpriseCatalogSnapshot& catalog,
                     const std::vector<EnterpriseChannelDefinition>& candidates,
                     const QString& wantedId, const QString& fromPort, const QString& toPort);

// The stored edge: id, both ends and ports, then the result's values in the fixed order of the
// edge record (40 keys).
JsonObject storedEdge(const QString& sourceNodeId, const QString& sourcePort,
                      const QString& targetNodeId, const QString& targetPort,
                      const JsonObject& result);
// Appends a new edge, or puts it at the place of the edge with `replacedId` (nothing when
// there is none).
void storeEdge(Records& edges, JsonObject edge, const std::optional<QString>& replacedId);

// Indices of every channel of the selected channel's bundle, in list order.
std::vector<int> bundleOf(const Records& edges, const JsonObject& selected);
// Indices of the first `limit` runs of a channel, in list order.
std::vector<int> runsOfChannel(const Records& runs, const QString& channelId, int limit = 3);

}  // namespace taliro::canvas
