/*
 * Turns a request and the canvas's records into the planner's prompt, and turns the reply back
 * into data the program can use. On the way out, architecturePrompt picks roles and channels from
 * the catalog and passes all text through one PromptWriter. On the way back, parseArchitecturePlan
 * gives a plan or nothing, and draftBody, draftPath and ghostCopies shape what goes to the server
 * or onto the canvas as a preview. The functions keep no state between calls beyond constants, and
 * those that can fail answer with an empty optional, so the caller decides what to report.
 */
#include "core/enterprise_canvas/architecture_ai_rules.h"

#include "core/api/path_segment.h"
#include "core/enterprise_catalog/enterprise_catalog_repository.h"
#include "core/json/json.h"
#include "core/json/json_text_writer.h"

#include <QStringDecoder>

#include <algorithm>
#include <exception>

namespace taliro::architect {

namespace {

// Both caps also hold for the fallback searches, so the prompt offers at most 240 catalog records
// however large the catalog is.
constexpr int kPromptRoleLimit = 100;
constexpr int kPromptChannelLimit = 140;

// The prompt as it is written: UTF-8 goes into a small buffer that is turned into text whenever
// it has grown past a few pages, so the bytes are still in the cache when they are decoded and
// the whole prompt never exists twice.
class PromptWriter
{
public:
    // Resized rather than reserved, because flush writes decoded characters straight into this
    // storage; m_used tells how much of it is real text.
    explicit PromptWriter(qsizetype expectedCharacters) { m_text.resize(expectedCharacters); }

    // The reference stays valid across flushes, since flush empties the string but does not
    // replace it; appendRecords relies on that.
    std::string& bytes() { return m_bytes; }
    void append(const QString& text) { m_bytes += text.toStdString(); }
    void flushIfLong()
    {
        // Checked after a whole record, so the buffer can pass 64 KiB by that record's length.
        // Text added through append waits for the next check or for take.
        if (m_bytes.size() >= kChunk)
            flush();
    }
    QString take()
    {
        // The last piece must be decoded before the cut, or the end of the prompt would be lost.
        // The cut then drops the unused rest of the estimated length. The text is moved out, so
        // one writer serves one prompt.
        flush();
        m_text.truncate(m_used);
        return std::move(m_text);
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    void flush()
    {
        const QByteArrayView piece(m_bytes.data(), static_cast<qsizetype>(m_bytes.size()));
        const qsizetype needed = m_used + m_decoder.requiredSpace(piece.size());
        // Growing to at least double keeps the number of moves low when the estimate was too
        // small; the larger value also covers a piece longer than the doubled text.
        if (needed > m_text.size())
            m_text.resize(std::max(needed, m_text.size() * 2));
        const QChar* end = m_decoder.appendToBuffer(m_text.data() + m_used, piece);
        // Advances by what was written, not by the space asked for: requiredSpace is an upper
        // bound, and a Chinese character takes three bytes but one QChar.
        m_used = end - m_text.constData();
        m_bytes.clear();
    }

    // Kept for the writer's whole life, because the decoder carries its state from one piece to
    // the next.
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_text;
    qsizetype m_used = 0;
    std::string m_bytes;
};

// A JSON list of records written one by one into the prompt, so the working copy is not copied
// first and no record gets a string of its own.
void appendRecords(PromptWriter& out, const canvas::Records& records)
{
    std::string& bytes = out.bytes();
    bytes += '[';
    bool first = true;
    for (const JsonObject& record : records) {
        if (!first)
            bytes += ',';
        first = false;
        appendJsonText(bytes, record);
        out.flushIfLong();
    }
    bytes += ']';
}

bool containsArchitecture(const QString& text)
{
    return text.contains(QStringLiteral("架构"));
}

}  // namespace

QString modeText(const QString& mode)
{
    return mode == kCollaboratorMode ? QStringLiteral("collab") : mode;
}

std::vector<EnterpriseRoleDefinition> promptRoles(const EnterpriseCatalogSnapshot& catalog,
                                                  const QString& packId)
{
    // The fallback runs only when the pack yields no role at all: a pack with a single tagged role
    // offers just that one and is not filled up to the cap.
    auto roles = searchCatalogRoles(catalog, QString(), kPromptRoleLimit, packId);
    if (roles.empty())
        roles = searchCatalogRoles(catalog, QString(), kPromptRoleLimit);
    return roles;
}

std::vector<EnterpriseChannelDefinition> promptChannels(const EnterpriseCatalogSnapshot& catalog,
                                                        const QString& packId)
{
    EnterpriseChannelSearchFilter tagged;
    tagged.industryTag = packId;
    auto channels = searchCatalogChannels(catalog, QString(), kPromptChannelLimit, tagged);
    if (channels.empty())
        channels = searchCatalogChannels(catalog, QString(), kPromptChannelLimit);
    return channels;
}

// The catalog parts are collected in arrays first because they are capped, while the canvas's
// records are streamed because their number is not. The writer's starting length follows from the
// record count: 120 records give 200 * 120 + 32768 = 56768 characters. The request goes in as it
// stands, so line breaks inside it add lines.
QString architecturePrompt(const QString& request, const QString& mode, const QString& packId,
                           const canvas::Records& departments, const canvas::Records& nodes,
                           const canvas::Records& edges, const EnterpriseCatalogSnapshot& catalog)
{
    const EnterpriseIndustryPack* pack = catalog.industryPacks.find(packId);

    JsonArray roles;
    for (const EnterpriseRoleDefinition& role : promptRoles(catalog, packId)) {
        JsonObject item;
        item.reserve(5);
        item["id"] = fromQString(role.id);
        item["name"] = fromQString(role.name);
        item["family"] = fromQString(role.family_name);
        item["default_department"] = fromQString(role.default_department);
        item["default_level"] = fromQString(role.default_level);
        roles.emplace_back(std::move(item));
    }
    JsonArray channels;
    for (const EnterpriseChannelDefinition& channel : promptChannels(catalog, packId)) {
        JsonObject item;
        item.reserve(5);
        item["id"] = fromQString(channel.id);
        item["name"] = fromQString(channel.display_name);
        item["category_id"] = fromQString(channel.category_id);
        item["source_ports"] = jsonTextArray(channel.recommended_source_ports);
        item["target_ports"] = jsonTextArray(channel.recommended_target_ports);
        channels.emplace_back(std::move(item));
    }

    // About as many characters as the records take in JSON, and room for the catalog.
    PromptWriter out(
        static_cast<qsizetype>(200 * (departments.size() + nodes.size() + edges.size())) + 32768);
    const auto line = [&out](const QString& text) {
        out.append(text);
        out.bytes() += '\n';
    };
    line(QStringLiteral("你是企业架构规划器，不是执行器。工作模式：") + modeText(mode)
         + QStringLiteral("。"));
    line(QStringLiteral("用户要求：") + request);
    // A pack id the catalog does not know stands in for the name too, so the line then shows the
    // id twice.
    line(QStringLiteral("行业能力模板：") + (pack ? pack->name : packId) + QStringLiteral("（")
         + packId + QStringLiteral("）"));
    out.append(QStringLiteral("当前画布："));
    // The enclosing object is written by hand around the three streamed lists, so its keys, commas
    // and braces must be kept in step to remain valid JSON.
    out.bytes() += "{\"departments\":";
    appendRecords(out, departments);
    out.bytes() += ",\"nodes\":";
    appendRecords(out, nodes);
    out.bytes() += ",\"edges\":";
    appendRecords(out, edges);
    out.bytes() += "}\n";
    line(QStringLiteral("词典版本：") + catalog.manifest.catalog_version);
    line(QStringLiteral("允许动作：entity.create、relation.create"));
    out.append(QStringLiteral("可用岗位词典："));
    // The "id" values listed here are the ones the later lines demand as role_catalog_id, and
    // those of the channels as channel_catalog_id.
    appendJsonText(out.bytes(), roles);
    out.bytes() += '\n';
    out.append(QStringLiteral("可用岗位间通道："));
    appendJsonText(out.bytes(), channels);
    out.bytes() += '\n';
    line(QStringLiteral("只返回符合 enterprise_architecture_plan.schema.json 的合法 JSON，不要 "
                        "Markdown，不要解释。"));
    line(QStringLiteral(
        "根字段必须是 protocol_version、plan_id、catalog_version、mode、summary、assumptions、"
        "unresolved_questions、operations、expected_outcomes、risk_summary。"));
    line(QStringLiteral("每个 operation 必须有 "
                        "operation_id、action_id、parameters、rationale、confidence、depends_on、"
                        "requires_confirmation。"));
    line(QStringLiteral(
        "entity.create 创建岗位时 entity_type_id=position 且必须使用上面存在的 role_catalog_id；"
        "创建部门时 entity_type_id=department。"));
    line(QStringLiteral("relation.create 必须使用上面存在的 channel_catalog_id 和其支持的端口。"));
    line(QStringLiteral(
        "不得编造任何ID；没有合适词条就写入 unresolved_questions，不得输出未登记动作。"));
    line(QStringLiteral(
        "总部/A1 放在最上方；部门和岗位不要重叠；除非用户明确要求替换，否则只补充当前架构。"));
    return out.take();
}

std::optional<EnterpriseArchitecturePlan> parseArchitecturePlan(const QString& reply)
{
    static const QString kFence = QStringLiteral("```");
    QString t = reply.trimmed();
    // A reply of "```json", a line break, "{…}" and a closing fence loses the fence, then the four
    // letters, then the blanks, and last the end fence, which leaves "{…}". Either fence may be
    // missing.
    if (t.startsWith(kFence)) {
        t.remove(0, kFence.size());
        if (t.startsWith(QLatin1String("json"), Qt::CaseInsensitive))
            t.remove(0, 4);
        qsizetype blank = 0;
        while (blank < t.size() && t[blank].isSpace())
            ++blank;
        t.remove(0, blank);
    }
    if (t.endsWith(kFence)) {
        t.chop(kFence.size());
        while (!t.isEmpty() && t.back().isSpace())
            t.chop(1);
    }
    // The slice drops prose around the object. It spans from the first to the last brace, so a
    // reply with two separate objects is taken as one text, does not parse and gives nothing.
    const qsizetype a = t.indexOf(u'{');
    const qsizetype b = t.lastIndexOf(u'}');
    if (a < 0 || b < 0 || a >= b)
        return std::nullopt;
    const QByteArray bytes = t.mid(a, b - a + 1).toUtf8();
    const std::optional<JsonValue> decoded
        = tryParseJson(std::string_view(bytes.constData(), bytes.size()));
    if (!decoded)
        return std::nullopt;
    static const JsonObject kEmpty;
    const JsonObject& map = decoded->is_object() ? decoded->get_object() : kEmpty;
    // fromJson may throw on fields it cannot read; the caller gets the same empty result as for a
    // reply without JSON.
    try {
        return EnterpriseArchitecturePlan::fromJson(map);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AiAgent> chooseArchitectureAgent(const std::vector<AiAgent>& agents)
{
    if (agents.empty())
        return std::nullopt;
    // List order decides before the kind of match: an earlier agent with a matching capability
    // wins over a later one with a matching name.
    for (const AiAgent& agent : agents) {
        if (containsArchitecture(agent.name) || containsArchitecture(agent.category))
            return agent;
        for (const QString& capability : agent.capabilities) {
            if (containsArchitecture(capability))
                return agent;
        }
    }
    return agents.front();
}

QString validationLogText(const std::vector<EnterprisePlanValidationIssue>& issues)
{
    QStringList lines{QStringLiteral("AI 计划被安全校验器阻止：")};
    for (const EnterprisePlanValidationIssue& issue : issues)
        lines.push_back(QStringLiteral("• ") + issue.code + QStringLiteral("：") + issue.message);
    return lines.join(u'\n');
}

JsonObject draftBody(qint64 version, const QString& packId, const EnterpriseArchitecturePlan& plan,
                     const EnterpriseArchitectureExecutionPreview& preview)
{
    JsonObject body;
    body.reserve(5);
    body["baseVersion"] = version;
    body["industryPackId"] = fromQString(packId);
    body["summary"] = fromQString(plan.summary);
    body["plan"] = plan.toJson();
    body["proposedArchitecture"] = preview.snapshot.toJson();
    return body;
}

// Only the id is encoded; the action is added as it stands and must already be a valid path
// segment.
std::optional<QString> draftPath(const QString& draftId, const QString& action)
{
    const auto segment = encodePathSegment(draftId);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/architecture-plans/") + *segment + u'/' + action;
}

canvas::Records ghostCopies(const JsonObjectList& records)
{
    canvas::Records out;
    out.reserve(records.size());
    for (const JsonObject& record : records) {
        // The mark is set on a copy, so the given records do not carry "ghost" themselves; a
        // "ghost" value already there is overwritten.
        JsonObject copy = record;
        copy["ghost"] = true;
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace taliro::architect
