/*
 * Plays a plan's operations onto a copy of an architecture snapshot and hands the result to a
 * writer given by the caller. preview walks the operations in order and turns the plan's temporary
 * ids into generated ones, so an operation finds a temporary id only after the one that creates
 * it. New records go both into the next snapshot and into the preview's lists of created records.
 * The first operation that cannot be carried out throws, and the current snapshot stays as it was.
 * commit then sends the previewed snapshot with the version it was built on and returns what was
 * stored.
 */
#include "core/enterprise_architect/enterprise_architecture_plan_executor.h"

#include "core/enterprise_catalog/architecture_palette.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/lenient.h"
#include "core/json/numbers.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <limits>

namespace taliro {

namespace {

using enterprise::jsonList;
using enterprise::text;
using enterprise::textForm;

// Counts the entry that preview adds itself, so at most 99 earlier ones are carried over.
constexpr std::size_t kAuditTrailLimit = 100;

// Lives at namespace scope because preview binds a reference to it when an operation has no
// attributes; a temporary would be copied or dangle.
const JsonObject kNoAttributes;

[[noreturn]] void fail(const QString& message)
{
    throw EnterpriseArchitectureExecutionException(message);
}

// A number as a real, else its text parsed as a real, else the default. Non-finite values are
// refused too: they cannot be placed on the canvas nor written as JSON.
double number(const JsonObject& map, std::string_view key, double fallback)
{
    const JsonValue& value = field(map, key);
    if (value.is_double())
        return std::isfinite(value.get_double()) ? value.get_double() : fallback;
    if (enterprise::isNumber(value))
        return value.to_number<double>();
    if (value.is_null())
        return fallback;
    // The whole trimmed text must be a number: " 12.5 " gives 12.5, while "12px" and "nan" give
    // the fallback.
    bool ok = false;
    const double parsed = textForm(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : fallback;
}

// The "id" of a record as text; nothing when it has none.
std::optional<QString> recordId(const JsonObject& record)
{
    const JsonValue& id = field(record, "id");
    if (id.is_null())
        return std::nullopt;
    return textForm(id);
}

QString visualCategory(const QString& categoryId)
{
    // The first hit in this order wins, not the first in the id: "finance_report" gives "report"
    // because "report" is tried before "finance". An id with no hit is a collaboration.
    for (const char* category : {"approval", "report", "data", "finance", "management"}) {
        if (categoryId.contains(QLatin1String(category)))
            return QString::fromLatin1(category);
    }
    return QStringLiteral("collaboration");
}

QString isoTimestamp(qint64 micros)
{
    return formatAppDateTime(AppDateTime{micros, true});
}

}  // namespace

// preview calls both functions without testing them, so they must be callable.
EnterpriseArchitecturePlanExecutor::EnterpriseArchitecturePlanExecutor(
    EnterpriseCatalogSnapshot catalog, IdFactory idFactory, Clock clock)
    : m_catalog(std::move(catalog)), m_idFactory(std::move(idFactory)), m_clock(std::move(clock))
{ }

EnterpriseArchitectureExecutionPreview
EnterpriseArchitecturePlanExecutor::preview(const EnterpriseArchitecturePlan& plan,
                                            const EnterpriseArchitectureSnapshot& current) const
{
    // An operation adds at most one record, to one of the three lists, so this room is enough for
    // the whole plan and no list has to grow while it is played.
    const std::size_t planned = plan.operations.size();
    JsonObjectList departments;
    JsonObjectList nodes;
    JsonObjectList edges;
    departments.reserve(current.departments.size() + planned);
    nodes.reserve(current.nodes.size() + planned);
    edges.reserve(current.edges.size() + planned);
    departments.assign(current.departments.begin(), current.departments.end());
    nodes.assign(current.nodes.begin(), current.nodes.end());
    edges.assign(current.edges.begin(), current.edges.end());
    EnterpriseArchitectureExecutionPreview result;
    // These count the departments, positions and edges made by this plan, from 0 whatever the
    // snapshot already holds. They choose the default places and the colours.
    qint64 i = 0;
    qint64 j = 0;
    qint64 k = 0;
    // From the plan's temporary id to the generated id. When a plan uses a temporary id twice,
    // later operations see the second record.
    QHash<QString, QString> idMap;

    // Lookups kept up to date as records are added: the first department of each id, and the ids
    // of every position.
    QHash<QString, std::size_t> departmentIndex;
    for (std::size_t n = 0; n < departments.size(); ++n) {
        if (const auto id = recordId(departments[n]); id && !departmentIndex.contains(*id))
            departmentIndex.insert(*id, n);
    }
    QSet<QString> positionIds;
    // A node without an id stays in the snapshot but cannot be the end of a new edge.
    for (const auto& node : nodes) {
        if (const auto id = recordId(node))
            positionIds.insert(*id);
    }

    const QString catalogVersion = m_catalog.manifest.catalog_version;

    for (const auto& operation : plan.operations) {
        const JsonObject& p = operation.parameters;
        if (operation.action_id == QLatin1String("entity.create")) {
            const QString type = text(p, "entity_type_id");
            const QString temp = text(p, "temp_id");
            // Attributes that are not a map count as none, so the defaults below apply.
            const auto* given = field(p, "attributes").if_object();
            const JsonObject& attributes = given ? *given : kNoAttributes;

            if (type == QLatin1String("department")) {
                if (temp.isEmpty())
                    fail(QStringLiteral("创建实体必须提供 temp_id"));
                const QString id = m_idFactory(QStringLiteral("architecture_department"));
                idMap.insert(temp, id);
                JsonObject record;
                record.reserve(7);
                record["id"] = fromQString(id);
                record["name"] = fromQString(text(p, "name"));
                // Without a position of its own a department goes on a grid of three per row: the
                // fifth (i = 4) gets x = 1 * 900 + 190 = 1090 and y = 1 * 580 + 360 = 940.
                record["x"] = number(p, "x", static_cast<double>((i % 3) * 900 + 190));
                record["y"] = number(p, "y", static_cast<double>((i / 3) * 580 + 360));
                record["width"] = number(attributes, "width", 760);
                record["height"] = number(attributes, "height", 500);
                record["color"] = fromQString(
                    text(attributes, "color",
                         QLatin1String(architecture_palette::kDepartments
                                           [i % architecture_palette::kDepartmentCount])));
                // The index is the size before the push below, so this must come first. An id
                // already known keeps pointing at its earlier record, as in the first fill.
                if (!departmentIndex.contains(id))
                    departmentIndex.insert(id, departments.size());
                // Copied here and moved on the next line; the other way round the snapshot would
                // get an emptied record.
                departments.push_back(record);
                result.createdDepartments.push_back(std::move(record));
                ++i;
            } else if (type == QLatin1String("position")) {
                const QString roleId = text(p, "role_catalog_id");
                const EnterpriseRoleDefinition* role = m_catalog.roles.find(roleId);
                if (!role)
                    fail(QStringLiteral("岗位词典ID不存在：") + roleId);
                if (temp.isEmpty())
                    fail(QStringLiteral("创建实体必须提供 temp_id"));
                const QString id = m_idFactory(QStringLiteral("architecture_node"));
                idMap.insert(temp, id);
                const QString parent = text(p, "parent_id");
                // A parent the plan created is found by its temporary id; any other text is taken
                // as the id of an existing department.
                const QString departmentId = idMap.value(parent, parent);
                const JsonObject* department = nullptr;
                // An unknown department does not fail the plan: the position keeps the id as given
                // and takes the department name from its role. The pointer stays good because this
                // branch adds nothing to the departments.
                if (!departmentId.isEmpty()) {
                    if (const auto it = departmentIndex.constFind(departmentId);
                        it != departmentIndex.cend())
                        department = &departments[it.value()];
                }
                // Text that does not parse as a whole number gives a capacity of 1. The view looks
                // into a temporary string, which lasts just until the end of this statement.
                const qint64 capacity
                    = parseWholeNumber(QStringView(text(attributes, "capacity"))).value_or(1);
                const QString departmentName = department
                    ? text(*department, "name", role->default_department)
                    : role->default_department;

                JsonObject record;
                record.reserve(14);
                record["id"] = fromQString(id);
                record["title"] = fromQString(text(p, "name"));
                record["roleCatalogId"] = fromQString(role->id);
                record["roleFamilyId"] = fromQString(role->family_id);
                record["level"] = fromQString(text(attributes, "level", role->default_level));
                record["capacity"] = capacity;
                record["departmentId"] = fromQString(departmentId);
                record["departmentName"] = fromQString(departmentName);
                record["status"] = "active";
                // Six positions per row: the eighth (j = 7) gets x = 1 * 390 + 360 = 750 and y = 1
                // * 230 + 430 = 660.
                record["x"] = number(p, "x", static_cast<double>((j % 6) * 390 + 360));
                record["y"] = number(p, "y", static_cast<double>((j / 6) * 230 + 430));
                record["responsibilities"] = jsonList(role->responsibilities);
                // A new position starts with no permissions and no employees, whatever the
                // operation's parameters hold.
                record["permissionIds"] = JsonArray();
                record["employeeIds"] = JsonArray();
                // Entered at once, so that a later operation of the same plan can connect this
                // position.
                positionIds.insert(id);
                nodes.push_back(record);
                result.createdNodes.push_back(std::move(record));
                ++j;
            } else {
                fail(QStringLiteral("执行器尚未支持实体类型 ") + type);
            }
        } else if (operation.action_id == QLatin1String("relation.create")) {
            const QString channelId = text(p, "channel_catalog_id");
            const EnterpriseChannelDefinition* channel = m_catalog.channels.find(channelId);
            if (!channel)
                fail(QStringLiteral("通道词典ID不存在：") + channelId);
            const QString sourceRef = text(p, "source_entity_id");
            const QString targetRef = text(p, "target_entity_id");
            // Each end may be a temporary id from this plan or the id of a position already on the
            // canvas.
            const QString source = idMap.value(sourceRef, sourceRef);
            const QString target = idMap.value(targetRef, targetRef);
            // Departments are not entered in positionIds, so a relation that names one fails here
            // just like one that names an unknown id.
            if (source.isEmpty() || target.isEmpty() || !positionIds.contains(source)
                || !positionIds.contains(target))
                fail(QStringLiteral("通道引用的岗位不存在"));
            const QString sourcePort = text(p, "source_port");
            const QString targetPort = text(p, "target_port");
            if (sourcePort.isEmpty() || targetPort.isEmpty())
                fail(QStringLiteral("通道端口必须是四个登记端口之一"));

            JsonObject record;
            record.reserve(19);
            // The edge's id is not entered in idMap, so no later operation can refer to the edge
            // by a temporary id.
            record["id"] = fromQString(m_idFactory(QStringLiteral("architecture_edge")));
            record["sourceNodeId"] = fromQString(source);
            record["targetNodeId"] = fromQString(target);
            record["sourcePort"] = fromQString(sourcePort);
            record["targetPort"] = fromQString(targetPort);
            record["categoryId"] = fromQString(channel->category_id);
            record["category"] = fromQString(visualCategory(channel->category_id));
            record["channelCatalogId"] = fromQString(channel->id);
            record["templateCode"] = fromQString(channel->id);
            record["catalogVersion"] = fromQString(catalogVersion);
            record["triggerType"] = "manual";
            record["label"] = fromQString(text(p, "display_name", channel->display_name));
            // The colour follows the order of creation within the plan, starting over when the
            // palette is used up, and does not depend on the channel.
            record["color"]
                = architecture_palette::kPlanChannels[k % architecture_palette::kPlanChannelCount];
            record["arrowType"] = fromQString(text(p, "arrow_mode", channel->default_arrow));
            record["capabilities"] = jsonList(channel->capabilities);
            record["payloadTypes"] = jsonList(channel->payload_types);
            record["riskLevel"] = fromQString(channel->risk_level);
            record["requiresResponse"] = channel->requires_response;
            record["defaultSla"] = fromQString(channel->default_sla);
            edges.push_back(record);
            result.createdEdges.push_back(std::move(record));
            ++k;
        } else {
            fail(QStringLiteral("执行器尚未注册动作 ") + operation.action_id);
        }
    }

    JsonArray operationIds;
    operationIds.reserve(plan.operations.size());
    for (const auto& operation : plan.operations)
        operationIds.emplace_back(fromQString(operation.operation_id));
    // The entry is made even for a plan without operations, which therefore still yields one audit
    // record and a new version.
    JsonObject audit;
    audit.reserve(7);
    audit["id"] = fromQString(m_idFactory(QStringLiteral("architecture_audit")));
    audit["type"] = "ai_plan_applied";
    audit["planId"] = fromQString(plan.plan_id);
    audit["summary"] = fromQString(plan.summary);
    // Taken from the plan itself, while the edges carry the manifest version of the catalog this
    // executor was built with.
    audit["catalogVersion"] = fromQString(plan.catalog_version);
    audit["operationIds"] = std::move(operationIds);
    audit["createdAt"] = fromQString(isoTimestamp(m_clock()));

    // Keeps the newest entries, which stand at the end: of 250 the last 99 are kept and the new
    // one makes 100; of 3 all are kept. The cast is there because iterator arithmetic takes a
    // signed distance.
    const std::size_t kept = std::min(current.auditTrail.size(), kAuditTrailLimit - 1);
    JsonObjectList auditTrail(current.auditTrail.end() - static_cast<std::ptrdiff_t>(kept),
                              current.auditTrail.end());
    auditTrail.push_back(std::move(audit));

    // commit passes this version along with the body, so the writer can tell which state the plan
    // was applied to.
    result.baseVersion = current.version;
    // At the largest value the version stays put, since adding one would overflow a signed
    // integer.
    result.snapshot.version = current.version == std::numeric_limits<qint64>::max()
        ? current.version
        : current.version + 1;
    result.snapshot.departments = std::move(departments);
    result.snapshot.nodes = std::move(nodes);
    result.snapshot.edges = std::move(edges);
    result.snapshot.auditTrail = std::move(auditTrail);
    return result;
}

// Both parameters are taken by value so that they live in the coroutine's frame; the preview is
// still needed after the wait, when a reference to the caller's object might no longer be good.
QCoro::Task<EnterpriseArchitectureSnapshot>
EnterpriseArchitecturePlanExecutor::commit(EnterpriseArchitectureExecutionPreview preview,
                                           Writer writer)
{
    // Built ahead of the try block, so an exception thrown while making the body reaches the
    // caller unwrapped.
    JsonObject body = preview.snapshot.toJson(preview.baseVersion);
    // Stays empty unless the write and the reading of its answer both succeed; the check after the
    // handlers relies on that.
    std::optional<EnterpriseArchitectureSnapshot> stored;
    QString failure;
    try {
        // Thrown inside the try block so that a missing writer is reported in the same form as a
        // failed write.
        if (!writer)
            throw TextException(QStringLiteral("没有可用的保存通道"));
        const JsonObject reply = co_await writer(std::move(body));
        // An empty answer: the server stored the body as sent. Any other answer must be the
        // stored document.
        stored
            = reply.empty() ? preview.snapshot : EnterpriseArchitectureSnapshot::fromReply(reply);
    } catch (const AppException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    // The causes caught above leave as one exception type, with the cause's text at the end of the
    // message, so callers need to handle just that type for a failed save.
    if (!stored)
        throw EnterpriseArchitectureExecutionException(QStringLiteral("事务执行失败，画布未改变：")
                                                       + failure);
    co_return std::move(*stored);
}

}  // namespace taliro
