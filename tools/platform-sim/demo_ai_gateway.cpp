/*
 * Serves an AI chat client from demo data held in memory. The constructor fills the workspace and
 * the conversation list, installs the reply maker and then writes the role's scopes into the
 * workspace, which has to be assigned before that step. A chat request goes first to the architect
 * planner and, when the planner declines it, to the general demo answer; both return timed event
 * chunks and store the same full text in the answer. The overrides wrap the base class: an unnamed
 * conversation gets its title before the base answers, and the request log is emptied afterwards.
 */
#include "demo_ai_gateway.h"

#include "demo_architect_agent.h"

#include "core/ai/ai_assistant_controller.h"

#include <QDateTime>
#include <QUrl>
#include <QRandomGenerator>

namespace taliro::platformsim {

namespace {

using testing::FakeKestrovaGateway;
using testing::replyEventLine;

QString isoAgo(qint64 minutes)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODate);
}

// The agent and model ids are one fixed pair for both roles, whatever agent the conversation
// itself names. There is no parameter for attachments; a caller adds them to the returned object.
JsonObject message(const char* id, const char* role, const QString& content, qint64 minutesAgo)
{
    return JsonObject{{"id", id},
                      {"role", role},
                      {"content", fromQString(content)},
                      {"createdAt", fromQString(isoAgo(minutesAgo))},
                      {"agentId", "agent-general"},
                      {"modelId", "nuvi-pro"}};
}

// minutesAgo dates the last update, and callers keep it no larger than the age of the last
// message: conv-org was updated 30 minutes ago and its last message is 33 minutes old.
JsonObject demoConversation(const char* id, const char* title, const char* agentId,
                            qint64 minutesAgo, bool pinned, bool archived, JsonArray messages)
{
    return JsonObject{{"id", id},
                      {"title", title},
                      {"agentId", agentId},
                      {"modelId", "nuvi-pro"},
                      {"updatedAt", fromQString(isoAgo(minutesAgo))},
                      {"pinned", pinned},
                      {"archived", archived},
                      {"messages", std::move(messages)}};
}

JsonObject agent(const char* id, const char* name, const char* description, const char* category,
                 std::initializer_list<const char*> capabilities)
{
    JsonArray list;
    for (const char* capability : capabilities)
        list.push_back(capability);
    return JsonObject{{"id", id},
                      {"name", name},
                      {"description", description},
                      {"category", category},
                      {"capabilities", std::move(list)}};
}

QString replyText(const QString& question)
{
    return QStringLiteral("关于“") + question.left(40)
        + QStringLiteral(
               "”，我整理了以下要点：\n\n"
               "1. 先明确目标与衡量指标，避免方向偏差；\n"
               "2. 按周拆分任务，并为每项任务指定负责人；\n"
               "3. 每周复盘一次进度，及时调整资源。\n\n"
               "如需自动统计进度，可以参考下面的脚本：\n\n"
               "```python\n"
               "def progress(tasks):\n"
               "    done = sum(1 for t in tasks if t[\"status\"] == \"done\")\n"
               "    return round(done / max(len(tasks), 1) * 100, 1)\n"
               "```\n\n"
               "运行后即可得到完成百分比。如需进一步细化，请告诉我具体的部门和时间范围。");
}

std::vector<FakeKestrovaGateway::ReplyChunk> demoReply(const JsonObject& request,
                                                       JsonObject* answer)
{
    const QString question = textOf(field(request, "content")).trimmed();
    // The text is made once and used twice, for the stored answer and for the deltas, so the
    // deltas joined in order give exactly the stored content.
    const QString text = replyText(question);
    (*answer)["content"] = fromQString(text);
    // A missing field or another type, such as the string "true", counts as tools off. The type is
    // tested first because get_bool expects a bool.
    const bool tools
        = field(request, "toolsEnabled").is_bool() && field(request, "toolsEnabled").get_bool();
    const QString model = textOf(field(request, "modelId")).trimmed();

    std::vector<FakeKestrovaGateway::ReplyChunk> chunks;
    chunks.push_back(
        {0,
         replyEventLine(JsonObject{{"event", "route"},
                                   {"model", model.isEmpty() ? "nuvi-pro" : fromQString(model)}})});
    chunks.push_back(
        {60, replyEventLine(JsonObject{{"event", "task_status"}, {"status", "正在理解问题"}})});
    if (tools) {
        chunks.push_back(
            {80,
             replyEventLine(JsonObject{{"event", "tool_started"},
                                       {"tool", JsonObject{{"name", "knowledge_base"}}}})});
        chunks.push_back(
            {200,
             replyEventLine(JsonObject{{"event", "tool_finished"},
                                       {"tool", JsonObject{{"name", "knowledge_base"}}}})});
    }
    chunks.push_back(
        {40, replyEventLine(JsonObject{{"event", "task_status"}, {"status", "正在生成回答"}})});
    const QStringList pieces = replyDeltas(text, 45);
    for (const QString& piece : pieces)
        chunks.push_back(
            {24, replyEventLine(JsonObject{{"event", "content"}, {"delta", fromQString(piece)}})});
    chunks.push_back({30, replyEventLine(JsonObject{{"event", "usage"}, {"creditsUsed", 12}})});
    chunks.push_back({0, replyEventLine(JsonObject{{"event", "done"}})});
    return chunks;
}

// Two more demo conversations: a long answer with several code blocks, and messages that carry
// attachments.
JsonArray demoRichConversations()
{
    const QString longAnswer = QStringLiteral(
        "可以分三步完成数据清洗、汇总和出图。\n\n"
        "第一步，读取并清洗数据：\n\n"
        "```python\n"
        "import pandas as pd\n\n"
        "df = pd.read_csv(\"sales.csv\", encoding=\"utf-8\")\n"
        "df = df.dropna(subset=[\"region\", \"amount\"])\n"
        "df[\"month\"] = pd.to_datetime(df[\"date\"]).dt.to_period(\"M\")\n"
        "```\n\n"
        "第二步，按区域和月份汇总：\n\n"
        "```python\n"
        "summary = (df.groupby([\"region\", \"month\"])[\"amount\"]\n"
        "             .sum()\n"
        "             .unstack(fill_value=0))\n"
        "print(summary.round(1))\n"
        "```\n\n"
        "第三步，如果数据在数据库里，也可以直接用 SQL 汇总：\n\n"
        "```sql\n"
        "SELECT region, DATE_TRUNC('month', sold_at) AS month, SUM(amount) AS total\n"
        "FROM sales\n"
        "GROUP BY region, month\n"
        "ORDER BY month, total DESC;\n"
        "```\n\n"
        "最后画出趋势图：\n\n"
        "```python\n"
        "import matplotlib.pyplot as plt\n\n"
        "summary.T.plot(figsize=(10, 4), marker=\"o\")\n"
        "plt.title(\"各区域月度销售额\")\n"
        "plt.tight_layout()\n"
        "plt.savefig(\"trend.png\", dpi=150)\n"
        "```\n\n"
        "注意：金额列如果带有千分位逗号，需要先用 `str.replace(\",\", \"\")` 去掉再转成数字。");
    JsonObject withFiles = message(
        "m-702", "user", QStringLiteral("请对比这两份报表，找出差异最大的三个门店。"), 60 * 3 + 5);
    withFiles["attachments"]
        = JsonArray{JsonObject{{"id", "file-demo-1"}, {"name", "三季度门店报表.xlsx"}},
                    JsonObject{{"id", "file-demo-2"}, {"name", "二季度门店报表.xlsx"}}};
    JsonObject withImage
        = message("m-704", "user", QStringLiteral("这张截图里的报错是什么意思？"), 60 * 3 + 1);
    withImage["attachments"]
        = JsonArray{JsonObject{{"id", "file-demo-3"}, {"name", "报错截图.png"}}};
    // The order matters: the constructor takes elements 0 and 1 by index and inserts them at
    // places that suit their ages, 15 and 180 minutes.
    return JsonArray{
        demoConversation(
            "conv-pipeline", "销售数据分析脚本（多段代码）", "agent-code", 15, false, false,
            JsonArray{
                message("m-801", "user",
                        QStringLiteral("用 Python 把销售明细按区域和月份汇总，并画出趋势图。"), 18),
                message("m-802", "assistant", longAnswer, 17)}),
        demoConversation(
            "conv-files", "门店报表对比", "agent-data", 60 * 3, false, false,
            JsonArray{withFiles,
                      message("m-703", "assistant",
                              QStringLiteral("差异最大的三个门店是：徐汇店（-18.2%）、天河店（+15."
                                             "6%）、西湖店（-11.3%）。"),
                              60 * 3 + 4),
                      withImage,
                      message("m-705", "assistant",
                              QStringLiteral(
                                  "报错表示文件编码不是 UTF-8，读取时加上 encoding=\"gbk\" 即可。"),
                              60 * 3)})};
}

}  // namespace

// Cuts a text into about `pieces` deltas. Reply texts are trimmed by the client, so a cut is
// made only between two characters that are not white space: no delta begins or ends with one.
QStringList replyDeltas(const QString& text, int pieces)
{
    QStringList out;
    // Integer division rounds the step down, which can give more pieces than asked for: 89
    // characters in 45 pieces make a step of 1. The minimum of 1 keeps the loop moving when the
    // text is shorter than the count. The count itself must not be 0.
    const qsizetype step = std::max<qsizetype>(1, text.size() / pieces);
    qsizetype from = 0;
    qsizetype at = step;
    while (at < text.size()) {
        // Moves the cut right until neither neighbour is white space. With "ab cd" and a step of
        // 1, the first cut gives "a"; the next would fall at index 2, beside the space, and moves
        // on to 4, which gives "b c" and leaves "d".
        while (at < text.size() && (text[at - 1].isSpace() || text[at].isSpace()))
            ++at;
        if (at >= text.size())
            break;
        out.push_back(text.mid(from, at - from));
        from = at;
        at += step;
    }
    // Whatever is left goes out as the last delta. An empty text still gives one empty delta, so
    // the list is never empty.
    out.push_back(text.mid(from));
    return out;
}

DemoAiGateway::DemoAiGateway(QObject* parent) : FakeKestrovaGateway(0, parent)
{
    setToken(QString());
    // The seeded conversations refer to these agent ids, so a renamed agent must be changed there
    // too. The tools list holds plain strings and one object, so a client has to read both shapes.
    workspace() = JsonObject{
        {"agents",
         JsonArray{agent("agent-general", "NuviAI 通用助手", "回答日常工作问题，起草文档与邮件。",
                         "通用", {"问答", "写作", "总结"}),
                   agent("agent-code", "代码助手", "解释、审查和改进代码，生成脚本。", "研发",
                         {"代码", "调试"}),
                   agent("agent-data", "数据分析师", "整理表格数据，给出图表与结论。", "分析",
                         {"数据", "图表", "报表"}),
                   agent("agent-architect", "企业架构师",
                         "按企业架构词典生成可预览的部门、岗位与通道草案。", "架构规划",
                         {"架构规划", "岗位设计", "通道设计"}),
                   agent("agent-org", "组织架构顾问", "根据业务目标设计部门、岗位与协作渠道。",
                         "管理", {"组织", "流程"})}},
        {"models",
         JsonArray{JsonObject{{"id", "nuvi-pro"}, {"name", "Nuvi Pro"}},
                   JsonObject{{"id", "nuvi-fast"}, {"name", "Nuvi Fast"}},
                   JsonObject{{"id", "nuvi-vision"}, {"name", "Nuvi Vision"}}}},
        {"tools",
         JsonArray{"web_search", "knowledge_base", "code_runner", "file_reader", "chart_maker",
                   "calendar", "translator",
                   JsonObject{{"id", "org_planner"}, {"name", "org_planner"}}}},
        {"wallet", JsonObject{{"remaining", 12800}}},
        {"policy",
         JsonObject{
             {"conversationAuditNotice", "根据企业合规要求，会话内容将被保存并可能被审计。"}}}};

    conversations() = JsonArray{
        demoConversation(
            "conv-org", "组织架构调整建议", "agent-org", 30, true, false,
            JsonArray{message("m-101", "user",
                              QStringLiteral("销售部人数增加到 40 人，应该怎么分组？"), 34),
                      message("m-102", "assistant",
                              QStringLiteral("建议按区域分为华东、华南、华北三个小组，每组设组长一"
                                             "名，并由销售运营统一支持。"),
                              33)}),
        demoConversation(
            "conv-sales", "季度销售数据分析", "agent-data", 90, false, false,
            JsonArray{
                message("m-201", "user", QStringLiteral("帮我总结第三季度的销售额变化。"), 95),
                message("m-202", "assistant",
                        QStringLiteral(
                            "第三季度销售额环比增长 12.4%，其中 9 月贡献最大；华南区增长最快。"),
                        94),
                message("m-203", "user", QStringLiteral("哪些产品拖了后腿？"), 92),
                message("m-204", "assistant",
                        QStringLiteral(
                            "入门套餐的续费率下降了 6 个百分点，建议排查售后服务与价格策略。"),
                        91)}),
        demoConversation(
            "conv-onboard", "新员工入职流程梳理", "agent-general", 60 * 5, false, false,
            JsonArray{
                message("m-301", "user", QStringLiteral("列出新员工第一周要完成的事项。"),
                        60 * 5 + 3),
                message(
                    "m-302", "assistant",
                    QStringLiteral(
                        "第一周：签署合同、开通账号、参加入职培训、认识导师、完成岗位学习计划。"),
                    60 * 5 + 2)}),
        demoConversation(
            "conv-script", "Python 脚本优化", "agent-code", 60 * 26, false, false,
            JsonArray{
                message("m-401", "user", QStringLiteral("这段循环很慢，怎么优化？"), 60 * 26 + 5),
                message("m-402", "assistant",
                        QStringLiteral("可以改用字典做索引，把嵌套循环从 O(n²) 降到 O(n)。"),
                        60 * 26 + 4)}),
        demoConversation(
            "conv-callback", "客户回访话术", "agent-general", 60 * 50, false, false,
            JsonArray{message("m-501", "user", QStringLiteral("写一段客户满意度回访的开场白。"),
                              60 * 50 + 2),
                      message("m-502", "assistant",
                              QStringLiteral("您好，我是客户成功部的小李，想占用您两分钟，了解您最"
                                             "近使用我们服务的感受。"),
                              60 * 50 + 1)}),
        demoConversation(
            "conv-training", "年度培训计划草案", "agent-general", 60 * 24 * 9, false, true,
            JsonArray{
                message("m-601", "user", QStringLiteral("起草明年的培训计划框架。"),
                        60 * 24 * 9 + 3),
                message("m-602", "assistant",
                        QStringLiteral("框架分为通用能力、专业技能、管理提升三条线，按季度安排。"),
                        60 * 24 * 9 + 2)})};

    // Newest first, as the gateway lists them.
    JsonArray rich = demoRichConversations();
    conversations().insert(conversations().begin(), rich[0]);
    // After the first insertion the list starts with updates 15, 30, 90 and 300 minutes back, so
    // index 3 is where 180 belongs. begin() is called again because inserting may move the
    // elements. Changing an age above means checking both positions.
    conversations().insert(conversations().begin() + 3, rich[1]);
    // The planner returns nothing for a prompt that is not its own and leaves the answer untouched
    // for demoReply. Both work from the request alone, so the lambda captures nothing.
    setReplyMaker([](const JsonObject& request, JsonObject* answer) {
        if (auto planned = architectReply(request, answer))
            return *planned;
        return demoReply(request, answer);
    });
    seedAiAdminDemo(*this, AiAdminDemoRole::platformOperator);
    setAdminRole(AiAdminDemoRole::platformOperator);
}

// Can be called again to switch roles, because both scope lists are replaced, not extended. It
// does not seed the administration data again, so the records set up by the constructor stay.
void DemoAiGateway::setAdminRole(AiAdminDemoRole role)
{
    JsonArray scopes{"chat", "tools", "files"};
    const JsonArray management = aiAdminDemoScopes(role);
    scopes.insert(scopes.end(), management.begin(), management.end());
    workspace()["scopes"] = std::move(scopes);
    admin()["scopes"] = management;
}

// Four 32-bit words from the system generator make 16 bytes, written as 32 hex digits after the
// prefix, so a token has 37 characters. It is registered before it is returned, so the caller can
// hand it out at once.
QString DemoAiGateway::issueToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    const QString token = QStringLiteral("demo-") + QString::fromLatin1(bytes.toHex());
    acceptToken(token);
    return token;
}

// Names a conversation when its first message arrives. It has to run before the message is stored:
// once the message list is not empty, the check below leaves the title alone.
void DemoAiGateway::titleFromFirstMessage(const testing::RecordedRequest& request)
{
    static const QLatin1StringView kPrefix("/v1/conversations/");
    static const QLatin1StringView kStream("/messages:stream");
    if (request.method != "POST" || !request.path.startsWith(kPrefix)
        || !request.path.endsWith(kStream))
        return;
    // Cuts the id out from between prefix and suffix, then undoes its percent encoding.
    // "/v1/conversations/c-1/messages:stream" has 37 characters: 18 are skipped and 37 - 18 - 16 =
    // 3 are kept, which is "c-1".
    const QString id = QUrl::fromPercentEncoding(
        request.path.mid(kPrefix.size(), request.path.size() - kPrefix.size() - kStream.size())
            .toUtf8());
    JsonObject* found = conversation(id);
    if (!found)
        return;
    // Goes on only while there are no messages and the title is empty or still the default for a
    // new conversation, so a name chosen earlier is kept.
    const JsonValue& messages = field(*found, "messages");
    const QString title = textOf(field(*found, "title"));
    if ((messages.is_array() && !messages.as_array().empty())
        || (!title.isEmpty() && title != u"新会话"))
        return;
    // A message of nothing but white space leaves the title as it is. Otherwise the client's own
    // title function is used, so both sides arrive at the same name.
    const QString content = textOf(field(request.json(), "content")).trimmed();
    if (!content.isEmpty())
        (*found)["title"] = fromQString(AiAssistantController::conversationTitle(content));
}

bool DemoAiGateway::answerDirectly(const testing::RecordedRequest& request, QTcpSocket* socket)
{
    // A gateway names a new conversation after its first message, as the client does while the
    // reply runs.
    titleFromFirstMessage(request);
    return FakeKestrovaGateway::answerDirectly(request, socket);
}

bool DemoAiGateway::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // The result is kept in a local so that the log can be emptied after the base call, when the
    // current request has been dealt with, and before returning.
    const bool handled = FakeKestrovaGateway::handleRequest(request, socket);
    // A simulator runs for hours: keep no request log.
    clearRequests();
    return handled;
}

}  // namespace taliro::platformsim
