/*
 * Fills a fake gateway with sample data for administering AI use: wallet, usage, agents, grants,
 * policies, audits, providers and recharge requests. seedAiAdminDemo is the entry point; it calls
 * the builders above it, which keep no changing state and return fresh JSON, and assigns the
 * results to the gateway. The sections refer to one another by plain ids such as agent-code or
 * u-1003, so an id changed in one builder has to be changed in the others too. The role affects
 * just the list of scopes.
 */
#include "demo_ai_admin.h"

#include <QDateTime>

namespace taliro::platformsim {

namespace {

// Sample times are relative to the moment of seeding, so the data looks recent whenever the demo
// starts. The result is local time cut to the minute, with no zone: minutesAgo(60 * 26) is 26
// hours back.
QString minutesAgo(qint64 minutes)
{
    return QDateTime::currentDateTime()
        .addSecs(-60 * minutes)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Turns a QString into a JsonValue so that it can stand beside plain literals in the object lists
// below.
JsonValue text(const QString& value)
{
    return jsonText(value);
}

// Token counts are derived from the requests at a fixed rate, while credits are given separately.
// 960 requests give 960 * 1830 = 1756800 input and 960 * 960 = 921600 output tokens.
JsonObject groupingRow(const QString& id, qint64 requests, qint64 credits)
{
    return JsonObject{{"id", text(id)},
                      {"request_count", requests},
                      {"input_tokens", requests * 1830},
                      {"output_tokens", requests * 960},
                      {"credits_used", credits}};
}

JsonArray usageRecords()
{
    // Names that appear twice come up twice as often: with five entries over 45 rows, the two
    // repeated models get 18 rows each and the single one gets 9.
    static const char* kModels[]
        = {"nuvi-pro", "nuvi-fast", "nuvi-vision", "nuvi-pro", "nuvi-fast"};
    static const char* kCapabilities[] = {"chat", "code", "vision", "tools", "chat", "files"};
    static const char* kUsers[]
        = {"u-admin", "u-1002", "u-1003", "u-1004", "u-1005", "u-1006", "u-1007", "u-1012"};
    JsonArray out;
    // Each modulus must equal the length of its table (5, 6 and 8). Stepping users by 3 still
    // reaches all eight, since 3 and 8 share no factor: 0, 3, 6, 1, 4, 7, 2, 5. Credits stay
    // between 4 and 32; row 5 gives 4 + 35 % 29 = 10. Rows run from newest, 7 minutes old, to
    // oldest, 7 + 44 * 23 = 1019 minutes.
    for (int i = 0; i < 45; ++i) {
        out.push_back(JsonObject{{"model_id", kModels[i % 5]},
                                 {"capability_type", kCapabilities[i % 6]},
                                 {"user_id", kUsers[(i * 3) % 8]},
                                 {"created_at", text(minutesAgo(7 + i * 23))},
                                 {"credits_used", 4 + (i * 7) % 29}});
    }
    return out;
}

JsonObject usageSummary()
{
    JsonArray byDepartment;
    static const char* kDepartments[]
        = {"dept-01", "dept-02", "dept-03", "dept-04", "dept-05", "dept-06", "dept-07", "dept-08"};
    // Rows come out in falling order, from 420 requests and 8600 credits down to 161 and 2790 for
    // the eighth. The bound must match the table above.
    for (int i = 0; i < 8; ++i)
        byDepartment.push_back(
            groupingRow(QString::fromLatin1(kDepartments[i]), 420 - i * 37, 8600 - i * 830));
    byDepartment.push_back(
        JsonObject{{"request_count", 12}, {"credits_used", 96}});  // no department: "未归属"
    JsonArray byPosition;
    // The number is padded to two digits, so 1 becomes pos-01, the form that the position grant on
    // pos-12 uses as well. The last row, pos-13, has 78 requests and 850 credits.
    for (int i = 1; i <= 13; ++i)
        byPosition.push_back(groupingRow(QStringLiteral("pos-%1").arg(i, 2, 10, QLatin1Char('0')),
                                         260 - i * 14, 4100 - i * 250));
    JsonArray byUser;  // 31 people: the dialog lists the first 30
    // Ids run from u-1001 to u-1031, and the last row still has 20 requests and 400 credits. The
    // request formula reaches zero at i = 35, so a much longer list needs a smaller step.
    for (int i = 0; i < 31; ++i)
        byUser.push_back(
            groupingRow(QStringLiteral("u-%1").arg(1001 + i), 140 - i * 4, 2200 - i * 60));
    // The agent, capability and model groupings split the same traffic: each adds up to 1585
    // requests and 44900 credits. Change a row in one and the other two need the same difference.
    JsonArray byAgent{groupingRow("agent-general", 820, 18400),
                      groupingRow("agent-code", 410, 12600), groupingRow("agent-data", 260, 9800),
                      groupingRow("agent-org", 95, 4100)};
    JsonArray byCapability{groupingRow("chat", 960, 21000), groupingRow("code", 330, 11200),
                           groupingRow("vision", 120, 6900), groupingRow("tools", 175, 5800)};
    JsonArray byModel{groupingRow("nuvi-pro", 880, 30100), groupingRow("nuvi-fast", 640, 9700),
                      groupingRow("nuvi-vision", 65, 5100)};
    // The period and total figures are written out here, not summed from the groupings, so editing
    // a row above does not move them. The month's 12380 is also the used amount in the wallet.
    return JsonObject{{"periods", JsonObject{{"today", 860}, {"month", 12380}}},
                      {"total", JsonObject{{"credits_used", 48620}}},
                      {"byDepartment", std::move(byDepartment)},
                      {"byPosition", std::move(byPosition)},
                      {"byUser", std::move(byUser)},
                      {"byAgent", std::move(byAgent)},
                      {"byCapability", std::move(byCapability)},
                      {"byModel", std::move(byModel)}};
}

// The entries differ in shape on purpose of coverage for readers of this list: agent-data has the
// number 1 where the others have a boolean, agent-code has an empty supplement_prompt, and the
// last two agents have no such key.
JsonArray enterpriseAgents()
{
    return JsonArray{
        JsonObject{{"id", "agent-general"},
                   {"name", "NuviAI 通用助手"},
                   {"enterprise_enabled", true},
                   {"version", 3},
                   {"credit_multiplier", 1.0},
                   {"supplement_prompt", "回答时使用本公司术语：学员、伴学老师、学业规划。"}},
        JsonObject{{"id", "agent-code"},
                   {"name", "代码助手"},
                   {"enterprise_enabled", true},
                   {"version", 2},
                   {"credit_multiplier", 1.5},
                   {"supplement_prompt", ""}},
        JsonObject{{"id", "agent-data"},
                   {"name", "数据分析师"},
                   {"enterprise_enabled", 1},
                   {"version", 1},
                   {"credit_multiplier", 1.2}},
        JsonObject{{"id", "agent-org"},
                   {"name", "组织架构顾问"},
                   {"enterprise_enabled", false},
                   {"version", 1},
                   {"credit_multiplier", 2.0}}};
}

// Fourteen events 95 minutes apart, newest first, the oldest 30 + 13 * 95 = 1265 minutes back. The
// actions repeat in turn, so policy_change comes up twice and the other four three times.
JsonArray auditEvents()
{
    JsonArray out;
    static const char* kActions[]
        = {"view_directory", "view_conversation", "top_up", "grant_change", "policy_change"};
    for (int i = 0; i < 14; ++i)
        out.push_back(JsonObject{{"action", kActions[i % 5]},
                                 {"actor", "u-admin"},
                                 {"created_at", text(minutesAgo(30 + i * 95))}});
    return out;
}

JsonObject auditedMessage(const char* role, const char* content)
{
    return JsonObject{{"role", role}, {"content", content}};
}

// message_count is written by hand: in the entries with an id it equals the length of messages, so
// adding a message means raising it too. audit-c4 is the empty case, with a count of 0 and an
// empty array. Entries go from newest to oldest.
JsonArray auditedConversations()
{
    return JsonArray{
        JsonObject{
            {"id", "audit-c1"},
            {"title", "客户报价方案起草"},
            {"owner_user_id", "u-1003"},
            {"message_count", 4},
            {"updated_at", text(minutesAgo(42))},
            {"messages",
             JsonArray{
                 auditedMessage("user", "帮我起草一份给华东区客户的年度报价方案。"),
                 auditedMessage("assistant",
                                "好的。方案分为三部分：服务内容、价格梯度和续约优惠。以下是初稿……"),
                 auditedMessage("user", "价格梯度按 50 人、100 人、200 人三个档位。"),
                 auditedMessage("assistant",
                                "已按三个档位调整：50 人档每人每月 120 元，100 人档 105 元，200 "
                                "人档 92 元。")}}},
        JsonObject{
            {"id", "audit-c2"},
            {"title", "学员周报生成"},
            {"owner_user_id", "u-1007"},
            {"message_count", 2},
            {"updated_at", text(minutesAgo(180))},
            {"messages",
             JsonArray{
                 auditedMessage("user", "根据本周课堂记录生成张子涵的学习周报。"),
                 auditedMessage(
                     "assistant",
                     "本周张子涵完成数学专题 3 个，错题率下降 12%，建议下周加强函数综合题。")}}},
        JsonObject{
            {"id", "audit-c3"},
            {"title", "报销政策问答"},
            {"owner_user_id", "u-1013"},
            {"message_count", 2},
            {"updated_at", text(minutesAgo(60 * 26))},
            {"messages",
             JsonArray{auditedMessage("user", "出差住宿标准是多少？"),
                       auditedMessage("assistant",
                                      "一线城市每晚不超过 500 元，其他城市不超过 350 元。")}}},
        JsonObject{{"id", "audit-c4"},
                   {"title", "招聘 JD 优化"},
                   {"owner_user_id", "u-1014"},
                   {"message_count", 0},
                   {"updated_at", text(minutesAgo(60 * 50))},
                   {"messages", JsonArray()}},
        // A directory entry the gateway sent without an id: listed, never opened.
        JsonObject{{"title", "（已删除员工的会话）"},
                   {"owner_user_id", "u-0999"},
                   {"message_count", 6},
                   {"updated_at", text(minutesAgo(60 * 24 * 12))}}};
}

// A version that is not yet published passes a null QString for publishedAt, as the draft in
// platformAgents does; the key is present all the same.
JsonObject agentVersion(qint64 version, const char* status, const char* by,
                        const QString& publishedAt)
{
    return JsonObject{{"version", version},
                      {"status", status},
                      {"createdBy", by},
                      {"publishedAt", text(publishedAt)}};
}

// An agent's version and status repeat those of the last entry in its versions, so the two must be
// edited together: platform-tutor is at 2 and draft, like its second version. The definitions grow
// sparser down the list, and the disabled agent has neither knowledge, tools nor model_strategy.
JsonArray platformAgents()
{
    return JsonArray{
        JsonObject{
            {"id", "platform-writer"},
            {"name", "公文写作助手"},
            {"description", "起草通知、纪要与报告。"},
            {"version", 3},
            {"status", "published"},
            {"source", "platform"},
            {"definition",
             JsonObject{{"role_prompt", "你是一名严谨的公文写作助手，输出结构清晰、用语规范。"},
                        {"knowledge", JsonArray{"公文格式规范 2024 版", "常用会议纪要模板"}},
                        {"tools", JsonArray{"knowledge_base", "file_reader"}},
                        {"model_strategy",
                         JsonObject{{"default", "nuvi-pro"},
                                    {"fallback", "nuvi-fast"},
                                    {"maxTokens", 4096}}},
                        {"category", "办公"}}},
            {"versions",
             JsonArray{agentVersion(1, "published", "platform-admin", minutesAgo(60 * 24 * 30)),
                       agentVersion(2, "published", "platform-admin", minutesAgo(60 * 24 * 12)),
                       agentVersion(3, "published", "platform-admin", minutesAgo(60 * 24 * 2))}}},
        JsonObject{
            {"id", "platform-tutor"},
            {"name", "学业规划顾问"},
            {"description", "根据成绩与目标给出学习规划。"},
            {"version", 2},
            {"status", "draft"},
            {"source", "platform"},
            {"definition",
             JsonObject{{"role_prompt", "你是学业规划顾问，按学员目标拆分阶段计划。"},
                        {"knowledge", JsonArray{"新高考选科指南"}},
                        {"tools", JsonArray{"chart_maker"}},
                        {"model_strategy", JsonObject{{"default", "nuvi-pro"}}},
                        {"category", "教育"}}},
            {"versions",
             JsonArray{agentVersion(1, "published", "platform-admin", minutesAgo(60 * 24 * 20)),
                       agentVersion(2, "draft", "ops-li", QString())}}},
        JsonObject{
            {"id", "platform-legacy"},
            {"name", "旧版客服机器人"},
            {"description", "已由通用助手取代。"},
            {"version", 1},
            {"status", "disabled"},
            {"source", "imported"},
            {"definition", JsonObject{{"role_prompt", "你是客服机器人。"}, {"category", "客服"}}},
            {"versions",
             JsonArray{agentVersion(1, "disabled", "platform-admin", minutesAgo(60 * 24 * 90))}}}};
}

// The two providers cover a full and a sparse record. The enabled one has a key mask and prices
// for two of its three models; the disabled one has no mask and an empty pricing object. A reader
// has to cope with a model that has no price.
JsonArray providers()
{
    return JsonArray{
        JsonObject{{"id", "nuvi-cloud"},
                   {"providerName", "Nuvi 云模型"},
                   {"baseUrl", "https://api.nuvi.example/v1"},
                   {"modelIds", JsonArray{"nuvi-pro", "nuvi-fast", "nuvi-vision"}},
                   {"apiKeyMask", "sk-****8f2a"},
                   {"enabled", true},
                   {"pricing",
                    JsonObject{{"nuvi-pro", JsonObject{{"input", 0.8}, {"output", 2.4}}},
                               {"nuvi-fast", JsonObject{{"input", 0.2}, {"output", 0.6}}}}}},
        JsonObject{{"id", "backup-llm"},
                   {"providerName", "备用模型通道"},
                   {"baseUrl", "https://llm-backup.example.com/v1"},
                   {"modelIds", JsonArray{"backup-chat"}},
                   {"enabled", false},
                   {"pricing", JsonObject()}}};
}

// Requests from several tenants, newest first: two pending, one approved and one rejected. The two
// of tenant-demo appear again in seedAiAdminDemo without tenant_id, with the same ids, amounts,
// notes, ages and statuses; keep both lists in step.
JsonArray platformRecharges()
{
    return JsonArray{JsonObject{{"id", "rr-demo-4"},
                                {"tenant_id", "tenant-demo"},
                                {"amount", 20000},
                                {"note", "暑期课程高峰，申请追加算力"},
                                {"status", "pending"},
                                {"created_at", text(minutesAgo(90))}},
                     JsonObject{{"id", "rr-demo-3"},
                                {"tenant_id", "tenant-hangzhou"},
                                {"amount", 5000},
                                {"note", "新校区开通"},
                                {"status", "pending"},
                                {"created_at", text(minutesAgo(60 * 5))}},
                     JsonObject{{"id", "rr-demo-2"},
                                {"tenant_id", "tenant-demo"},
                                {"amount", 10000},
                                {"note", "季度预算"},
                                {"status", "approved"},
                                {"created_at", text(minutesAgo(60 * 24 * 20))}},
                     JsonObject{{"id", "rr-demo-1"},
                                {"tenant_id", "tenant-suzhou"},
                                {"amount", 800},
                                {"note", "测试充值"},
                                {"status", "rejected"},
                                {"created_at", text(minutesAgo(60 * 24 * 33))}}};
}

}  // namespace

// The platform operator gets the six scopes of the first list plus ai_platform_manage, seven in
// all. Any other role gets five: the list is replaced by one without ai_credit_manage, so such a
// role can request credit but has no scope to manage it.
JsonArray aiAdminDemoScopes(AiAdminDemoRole role)
{
    JsonArray scopes{"ai_usage_view",   "ai_credit_manage",      "ai_credit_request",
                     "ai_agent_manage", "ai_conversation_audit", "ai_sensitive_content_view"};
    if (role == AiAdminDemoRole::platformOperator)
        scopes.push_back("ai_platform_manage");
    else
        scopes = JsonArray{"ai_usage_view", "ai_credit_request", "ai_agent_manage",
                           "ai_conversation_audit", "ai_sensitive_content_view"};
    return scopes;
}

// The admin object is edited through a reference. Each key named here is replaced as a whole, so
// seeding again gives the same data with new times, and keys not named here keep their values.
void seedAiAdminDemo(testing::FakeKestrovaGateway& gateway, AiAdminDemoRole role)
{
    JsonObject& admin = gateway.admin();
    // The parts add up to the total: 12380 used + 37120 remaining + 500 frozen = 50000. Changing
    // one of them means adjusting another.
    admin["wallet"]
        = JsonObject{{"total", 50000}, {"used", 12380}, {"remaining", 37120}, {"frozen", 500}};
    admin["agents"] = enterpriseAgents();
    admin["usage"] = usageRecords();
    admin["usageSummary"] = usageSummary();
    admin["auditEvents"] = auditEvents();
    // One grant of each kind for single users: u-1003 is refused agent-code, which is enabled for
    // the enterprise, and u-1005 is allowed agent-data.
    admin["userGrants"] = JsonArray{
        JsonObject{{"user_id", "u-1003"}, {"agent_id", "agent-code"}, {"enabled", false}},
        JsonObject{{"user_id", "u-1005"}, {"agent_id", "agent-data"}, {"enabled", true}}};
    // Grants for groups name their subject by type and id together. Both refuse agent-code, one to
    // a department and one to a position.
    admin["subjectGrants"] = JsonArray{JsonObject{{"subject_type", "department"},
                                                  {"subject_id", "dept-07"},
                                                  {"agent_id", "agent-code"},
                                                  {"enabled", false}},
                                       JsonObject{{"subject_type", "position"},
                                                  {"subject_id", "pos-12"},
                                                  {"agent_id", "agent-code"},
                                                  {"enabled", false}}};
    // One user with limits and one switched off. At 200 a day u-1003 reaches the monthly 4000
    // after 20 full days; u-1013 has enabled false, zero limits and each feature off. Both also
    // own an audited conversation.
    admin["userPolicies"] = JsonArray{JsonObject{{"user_id", "u-1003"},
                                                 {"enabled", true},
                                                 {"daily_limit", 200},
                                                 {"monthly_limit", 4000},
                                                 {"tools_enabled", true},
                                                 {"computer_enabled", false},
                                                 {"files_enabled", true}},
                                      JsonObject{{"user_id", "u-1013"},
                                                 {"enabled", false},
                                                 {"daily_limit", 0},
                                                 {"monthly_limit", 0},
                                                 {"tools_enabled", false},
                                                 {"computer_enabled", false},
                                                 {"files_enabled", false}}};
    // The tenant's own view of its requests, without tenant_id; the same two rows are in
    // platformRecharges.
    admin["rechargeRequests"] = JsonArray{JsonObject{{"id", "rr-demo-4"},
                                                     {"amount", 20000},
                                                     {"note", "暑期课程高峰，申请追加算力"},
                                                     {"created_at", text(minutesAgo(90))},
                                                     {"status", "pending"}},
                                          JsonObject{{"id", "rr-demo-2"},
                                                     {"amount", 10000},
                                                     {"note", "季度预算"},
                                                     {"created_at", text(minutesAgo(60 * 24 * 20))},
                                                     {"status", "approved"}}};
    admin["scopes"] = aiAdminDemoScopes(role);
    // These four lists have their own places in the gateway, outside the admin object, and are
    // filled the same way for both kinds of role.
    gateway.auditedConversations() = auditedConversations();
    gateway.platformAgents() = platformAgents();
    gateway.platformProviders() = providers();
    gateway.platformRechargeRequests() = platformRecharges();
}

}  // namespace taliro::platformsim
