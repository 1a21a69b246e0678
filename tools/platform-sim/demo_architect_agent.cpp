/*
 * Answers enterprise-architecture prompts by rule, without a model. The prompt is read as lines
 * with known prefixes that carry the mode, the user's request, the canvas and the catalogs of
 * roles and channels. A request for a diagnosis gets counts taken from the canvas; another request
 * gets a JSON plan that adds one department, its positions and the channels between them. The plan
 * is built in dependency order, because later operations name the ids of earlier ones. Either text
 * is then cut into timed events, and a prompt with a different opening is left to the caller.
 */
#include "demo_architect_agent.h"

#include "demo_ai_gateway.h"

#include "core/json/lenient.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace taliro::platformsim {

namespace {

using testing::FakeKestrovaGateway;
using testing::replyEventLine;

// Decides whether a prompt belongs to the planner. The prefix that reads the mode in
// architectPlanText opens with the same words, so the two must change together.
const QString kPromptStart = QStringLiteral("你是企业架构规划器");

// The rest of the first line that begins with `prefix`.
QString lineAfter(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

// The JSON must sit on the same line as its prefix. A missing line or text that does not parse
// gives a null value instead of an error. The UTF-8 bytes stay in a local because the string view
// points into them.
JsonValue jsonAfter(const QStringList& lines, const QString& prefix)
{
    const QByteArray text = lineAfter(lines, prefix).toUtf8();
    return tryParseJson(std::string_view(text.constData(), text.size())).value_or(JsonValue());
}

QString textOfKey(const JsonObject& record, std::string_view key)
{
    return textValue(field(record, key)).trimmed();
}

// Integers and floating-point numbers are both accepted. A missing field or a number written as
// text, such as "460", gives the fallback.
double numberOfKey(const JsonObject& record, std::string_view key, double fallback)
{
    const JsonValue& value = field(record, key);
    if (value.is_number())
        return value.to_number<double>();
    return fallback;
}

struct Role
{
    QString id, name, department, level;
};

struct Channel
{
    QString id;
    QStringList sourcePorts, targetPorts;
};

QStringList textsOf(const JsonValue& value)
{
    QStringList out;
    if (const JsonArray* list = value.if_array()) {
        for (const JsonValue& item : *list)
            out.push_back(textValue(item));
    }
    return out;
}

// The first channel that goes from `source` to `target`, preferring ids that hold `hint`.
std::optional<Channel> channelFor(const std::vector<Channel>& channels, const QString& source,
                                  const QString& target, const QString& hint)
{
    std::optional<Channel> any;
    for (const Channel& channel : channels) {
        if (!channel.sourcePorts.contains(source) || !channel.targetPorts.contains(target))
            continue;
        // A match on the hint ends the search, while a plain match is only remembered. With
        // fitting ids "support" and "management" and the hint "management", the second wins; with
        // "support" alone, that one is returned.
        if (channel.id.contains(hint))
            return channel;
        if (!any)
            any = channel;
    }
    return any;
}

// The result is recorded as taken, so later calls avoid it as well. If "ai_department" is in use,
// the answer is "ai_department_2", and the next call with that base gives "ai_department_3".
QString uniqueId(const QString& base, QSet<QString>& taken)
{
    QString id = base;
    for (int n = 2; taken.contains(id); ++n)
        id = base + u'_' + QString::number(n);
    taken.insert(id);
    return id;
}

JsonObject operation(int index, const char* action, JsonObject parameters, const QString& rationale,
                     double confidence, QStringList dependsOn)
{
    JsonArray depends;
    for (const QString& id : dependsOn)
        depends.emplace_back(fromQString(id));
    return JsonObject{{"operation_id", fromQString(QStringLiteral("op_%1").arg(index))},
                      {"action_id", action},
                      {"parameters", std::move(parameters)},
                      {"rationale", fromQString(rationale)},
                      {"confidence", confidence},
                      {"depends_on", std::move(depends)},
                      {"requires_confirmation", false}};
}

// A node counts as linked when it is at either end of an edge: with nodes a, b and c and one edge
// from a to b, one is unlinked. A missing, non-array or empty employeeIds counts as vacant.
QString diagnosis(const JsonObject& canvas)
{
    const auto departments = listOfMaps(field(canvas, "departments"));
    const auto nodes = listOfMaps(field(canvas, "nodes"));
    const auto edges = listOfMaps(field(canvas, "edges"));
    QSet<QString> linked;
    for (const JsonObject& edge : edges) {
        linked.insert(textOfKey(edge, "sourceNodeId"));
        linked.insert(textOfKey(edge, "targetNodeId"));
    }
    int unlinked = 0;
    int vacant = 0;
    for (const JsonObject& node : nodes) {
        if (!linked.contains(textOfKey(node, "id")))
            ++unlinked;
        const JsonValue& employees = field(node, "employeeIds");
        if (!employees.is_array() || employees.as_array().empty())
            ++vacant;
    }
    return QStringLiteral("当前架构诊断：共 %1 个部门、%2 个岗位、%3 条通道。\n"
                          "1. 有 %4 个岗位尚未连接任何通道，建议补齐汇报或协作关系；\n"
                          "2. 有 %5 个岗位尚未分配人员，建议确认编制；\n"
                          "3. 诊断只给出建议，不生成架构草案；需要调整时请描述目标部门。")
        .arg(departments.size())
        .arg(nodes.size())
        .arg(edges.size())
        .arg(unlinked)
        .arg(vacant);
}

std::vector<FakeKestrovaGateway::ReplyChunk> streamed(const QString& text)
{
    std::vector<FakeKestrovaGateway::ReplyChunk> chunks;
    chunks.push_back({0, replyEventLine(JsonObject{{"event", "route"}, {"model", "nuvi-pro"}})});
    chunks.push_back(
        {80, replyEventLine(JsonObject{{"event", "task_status"}, {"status", "正在规划企业架构"}})});
    // Aims at one delta per 60 characters, within 12 to 90: 3000 characters give 50 pieces, or
    // about 900 ms at 18 each, and 9000 are held to 90. The lower bound also keeps the count from
    // being 0 for a text under 60 characters, which replyDeltas would divide by.
    for (const QString& piece : replyDeltas(text, std::clamp<int>(int(text.size() / 60), 12, 90)))
        chunks.push_back(
            {18, replyEventLine(JsonObject{{"event", "content"}, {"delta", fromQString(piece)}})});
    chunks.push_back({20, replyEventLine(JsonObject{{"event", "usage"}, {"creditsUsed", 36}})});
    chunks.push_back({0, replyEventLine(JsonObject{{"event", "done"}})});
    return chunks;
}

}  // namespace

QString architectPlanText(const QString& prompt)
{
    const QStringList lines = prompt.split(u'\n');
    QString mode = lineAfter(lines, QStringLiteral("你是企业架构规划器，不是执行器。工作模式："));
    if (mode.endsWith(QStringLiteral("。")))
        mode.chop(1);
    const QString request = lineAfter(lines, QStringLiteral("用户要求："));
    const QString catalogVersion = lineAfter(lines, QStringLiteral("词典版本："));
    const JsonObject canvas = asMap(jsonAfter(lines, QStringLiteral("当前画布：")));

    std::vector<Role> roles;
    for (const JsonObject& role : listOfMaps(jsonAfter(lines, QStringLiteral("可用岗位词典："))))
        roles.push_back({textOfKey(role, "id"), textOfKey(role, "name"),
                         textOfKey(role, "default_department"), textOfKey(role, "default_level")});
    std::vector<Channel> channels;
    for (const JsonObject& channel :
         listOfMaps(jsonAfter(lines, QStringLiteral("可用岗位间通道："))))
        channels.push_back({textOfKey(channel, "id"), textsOf(field(channel, "source_ports")),
                            textsOf(field(channel, "target_ports"))});
    // Without roles there is nothing to place. The caller turns the empty text into a message, and
    // the code below may rely on at least one member.
    if (roles.empty())
        return {};

    const auto departments = listOfMaps(field(canvas, "departments"));
    const auto nodes = listOfMaps(field(canvas, "nodes"));
    QSet<QString> taken;
    QSet<QString> departmentNames;
    // Tracks the lowest edge on the canvas so that the new department can go below it. A
    // department at y 100 without a height reaches 560 and a node at y 500 reaches 632, so bottom
    // is 632 and the new frame starts at 632 + 160 = 792.
    double bottom = 0;
    for (const JsonObject& department : departments) {
        taken.insert(textOfKey(department, "id"));
        departmentNames.insert(textOfKey(department, "name"));
        bottom = std::max(bottom,
                          numberOfKey(department, "y", 0) + numberOfKey(department, "height", 460));
    }
    for (const JsonObject& node : nodes) {
        taken.insert(textOfKey(node, "id"));
        bottom = std::max(bottom, numberOfKey(node, "y", 0) + 132);
    }

    // The department: the catalog's default department with the most roles that the canvas does
    // not have yet (a request naming one of them picks it).
    QStringList order;
    // The hash has no dependable order, so the separate list keeps the departments as the catalog
    // first names them. This makes the choice below repeatable.
    QHash<QString, std::vector<Role>> byDepartment;
    for (const Role& role : roles) {
        if (role.department.isEmpty() || departmentNames.contains(role.department))
            continue;
        if (!byDepartment.contains(role.department))
            order.push_back(role.department);
        byDepartment[role.department].push_back(role);
    }
    QString chosen;
    for (const QString& name : order) {
        if (request.contains(name) && byDepartment[name].size() >= 2) {
            chosen = name;
            break;
        }
    }
    // Runs when the request named no department with two or more roles, and looks for the largest.
    // The comparison is strict, so with 2, 4 and 4 roles the second department wins. The break is
    // tested on each pass, so the search also ends once the running choice is itself named in the
    // request.
    for (const QString& name : order) {
        if (!chosen.isEmpty() && request.contains(chosen))
            break;
        if (chosen.isEmpty() || byDepartment[name].size() > byDepartment[chosen].size())
            chosen = name;
    }
    std::vector<Role> members = chosen.isEmpty() ? roles : byDepartment[chosen];
    // Three to five positions: top up from other roles when the department has fewer.
    QSet<QString> usedRoles;
    // Roles already on the canvas are left out of the top-up alone; the chosen department's own
    // roles are not filtered. With a small catalog the list can stay below three.
    for (const JsonObject& node : nodes)
        usedRoles.insert(textOfKey(node, "roleCatalogId"));
    for (const Role& role : roles) {
        if (members.size() >= 3)
            break;
        if (role.level == QLatin1String("A1") || usedRoles.contains(role.id))
            continue;
        if (std::none_of(members.begin(), members.end(),
                         [&](const Role& r) { return r.id == role.id; }))
            members.push_back(role);
    }
    // The cut comes before the sort, so the five kept are the first in the list, not the five with
    // the lowest level codes.
    if (members.size() > 5)
        members.resize(5);
    // Levels are compared as text, so "A2" comes before "B1", and equal levels keep their earlier
    // order. The first member after the sort becomes the lead.
    std::stable_sort(members.begin(), members.end(),
                     [](const Role& a, const Role& b) { return a.level < b.level; });
    const QString departmentName = chosen.isEmpty() ? QStringLiteral("业务拓展部") : chosen;

    // The headquarters position to attach to: the first A-level position, else the first one.
    QString headquarters;
    QString headquartersTitle;
    for (const JsonObject& node : nodes) {
        if (textOfKey(node, "level").startsWith(u'A')) {
            headquarters = textOfKey(node, "id");
            headquartersTitle = textOfKey(node, "title");
            break;
        }
    }
    if (headquarters.isEmpty() && !nodes.empty()) {
        headquarters = textOfKey(nodes.front(), "id");
        headquartersTitle = textOfKey(nodes.front(), "title");
    }

    const double x0 = 190;
    const double y0 = nodes.empty() && departments.empty() ? 360 : bottom + 160;
    const int others = static_cast<int>(members.size()) - 1;
    // The members below the lead stand 330 apart, and 326 is one 246-wide box with 40 on both
    // sides. Four of them need 326 + 3 * 330 = 1316; two need 656 and get the minimum of 760.
    const double width = std::max(760.0, 326 + (std::max(others, 1) - 1) * 330.0);
    JsonArray operations;
    int index = 0;
    const QString departmentTemp = uniqueId(QStringLiteral("ai_department"), taken);
    operations.push_back(operation(
        ++index, "entity.create",
        JsonObject{{"temp_id", fromQString(departmentTemp)},
                   {"entity_type_id", "department"},
                   {"name", fromQString(departmentName)},
                   {"x", x0},
                   {"y", y0},
                   {"attributes", JsonObject{{"width", width}, {"height", 500}}}},
        QStringLiteral("按用户要求补充%1，集中承接相关职责").arg(departmentName), 0.86, {}));
    // Written out as a constant, so the department must stay the first operation. The positions
    // then start at op_2.
    const QString departmentOp = QStringLiteral("op_1");
    QStringList positionTemps;
    QStringList positionOps;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Role& role = members[i];
        const QString temp = uniqueId(QStringLiteral("ai_position_%1").arg(i + 1), taken);
        const bool lead = i == 0;
        // The lead is centred in the upper row and the others fill the lower row from the left.
        // With five members the last box starts at 190 + 40 + 3 * 330 = 1220 and ends at 1466,
        // which is 40 inside the frame's right edge at 1506.
        const double x = lead ? x0 + (width - 246) / 2 : x0 + 40 + (double(i) - 1) * 330;
        const double y = lead ? y0 + 70 : y0 + 300;
        operations.push_back(operation(++index, "entity.create",
                                       JsonObject{{"temp_id", fromQString(temp)},
                                                  {"entity_type_id", "position"},
                                                  {"role_catalog_id", fromQString(role.id)},
                                                  {"name", fromQString(role.name)},
                                                  {"parent_id", fromQString(departmentTemp)},
                                                  {"x", x},
                                                  {"y", y}},
                                       lead
                                           ? QStringLiteral("由%1统筹部门目标与资源").arg(role.name)
                                           : QStringLiteral("%1承担部门的日常执行").arg(role.name),
                                       lead ? 0.84 : 0.78, {departmentOp}));
        positionTemps.push_back(temp);
        positionOps.push_back(QStringLiteral("op_%1").arg(index));
    }
    int relations = 0;
    // Endpoints may be ids from the canvas or temporary ids from this plan. For a temporary id,
    // dependsOn must name the operation that creates it. The counter feeds the summary.
    const auto relate = [&](const QString& source, const QString& target, const Channel& channel,
                            const QString& sourcePort, const QString& targetPort,
                            const QString& why, QStringList dependsOn) {
        operations.push_back(operation(++index, "relation.create",
                                       JsonObject{{"channel_catalog_id", fromQString(channel.id)},
                                                  {"source_entity_id", fromQString(source)},
                                                  {"target_entity_id", fromQString(target)},
                                                  {"source_port", fromQString(sourcePort)},
                                                  {"target_port", fromQString(targetPort)}},
                                       why, 0.74, std::move(dependsOn)));
        ++relations;
    };
    const auto management = channelFor(channels, QStringLiteral("bottom"), QStringLiteral("top"),
                                       QStringLiteral("management"));
    // The headquarters is already on the canvas, so this link waits for the lead's operation
    // alone.
    if (management && !headquarters.isEmpty())
        relate(headquarters, positionTemps[0], *management, QStringLiteral("bottom"),
               QStringLiteral("top"),
               QStringLiteral("新部门负责人向%1汇报")
                   .arg(headquartersTitle.isEmpty() ? QStringLiteral("总部") : headquartersTitle),
               {positionOps[0]});
    for (qsizetype i = 1; i < positionTemps.size(); ++i) {
        if (management)
            relate(positionTemps[0], positionTemps[i], *management, QStringLiteral("bottom"),
                   QStringLiteral("top"), QStringLiteral("负责人直接管理部门成员"),
                   {positionOps[0], positionOps[i]});
    }
    const auto handoff = channelFor(channels, QStringLiteral("right"), QStringLiteral("left"),
                                    QStringLiteral("handoff"));
    // Starts at 2 to leave out the lead and join neighbours in the lower row. Four members give
    // two handoffs; with three links from the lead and one from the headquarters that makes six
    // channels, if both channel kinds were found.
    for (qsizetype i = 2; i < positionTemps.size(); ++i) {
        if (handoff)
            relate(positionTemps[i - 1], positionTemps[i], *handoff, QStringLiteral("right"),
                   QStringLiteral("left"), QStringLiteral("相邻岗位之间的工作交接"),
                   {positionOps[i - 1], positionOps[i]});
    }

    const QString summary = QStringLiteral("新增%1：%2 个岗位、%3 条通道%4")
                                .arg(departmentName)
                                .arg(members.size())
                                .arg(relations)
                                .arg(headquarters.isEmpty()
                                         ? QString()
                                         : QStringLiteral("，负责人挂接%1").arg(headquartersTitle));
    // Mode and catalog version are echoed from the prompt, and the plan id comes from the clock in
    // milliseconds. The operations are moved in, so they must be complete by now.
    JsonObject plan{
        {"protocol_version", "1.0"},
        {"plan_id",
         fromQString(QStringLiteral("sim-architect-")
                     + QString::number(QDateTime::currentMSecsSinceEpoch()))},
        {"catalog_version", fromQString(catalogVersion)},
        {"mode", fromQString(mode)},
        {"summary", fromQString(summary)},
        {"assumptions", JsonArray{fromQString(QStringLiteral("沿用当前画布的总部与汇报关系"))}},
        {"unresolved_questions",
         JsonArray{fromQString(QStringLiteral("各岗位的编制人数需要确认"))}},
        {"operations", std::move(operations)},
        {"expected_outcomes",
         JsonArray{fromQString(departmentName + QStringLiteral("职责清晰，汇报关系完整"))}},
        {"risk_summary", JsonArray{fromQString(QStringLiteral("新岗位上线前需要完成人员分配"))}}};
    return QString::fromStdString(toJsonText(plan));
}

std::optional<std::vector<FakeKestrovaGateway::ReplyChunk>>
architectReply(const JsonObject& request, JsonObject* answer)
{
    const QString content = textValue(field(request, "content"));
    if (!content.startsWith(kPromptStart))
        return std::nullopt;
    const QStringList lines = content.split(u'\n');
    const QString ask = lineAfter(lines, QStringLiteral("用户要求："));
    QString text;
    // Looks at the user's request line alone, because the word may also occur elsewhere in the
    // prompt.
    if (ask.contains(QStringLiteral("诊断"))) {
        text = diagnosis(asMap(jsonAfter(lines, QStringLiteral("当前画布："))));
    } else {
        const QString plan = architectPlanText(content);
        // The plan goes inside a fenced JSON block after a short lead-in, so a reader has to take
        // it out of the fence before parsing.
        text = plan.isEmpty() ? QStringLiteral("当前词典中没有可用的岗位，无法生成架构草案。")
                              : QStringLiteral("已根据当前画布生成架构草案：\n```json\n") + plan
                + QStringLiteral("\n```");
    }
    (*answer)["content"] = fromQString(text);
    return streamed(text);
}

}  // namespace taliro::platformsim
