/*
 * Turns the JSON records of channel runs into what a run card shows and into the requests made
 * about them. A run's status text picks its label and buttons, and runActionPath and runActionBody
 * form the request for a chosen action. Replies enter the run list through putRunFirst or
 * replaceRun, which edit the caller's list in place. ChannelRunIndex keeps positions in that list,
 * not runs, so it has to be rebuilt once the list's order or length changes.
 */
#include "core/enterprise_canvas/channel_run_rules.h"

#include "core/api/path_segment.h"
#include "core/enterprise_catalog/enterprise_value_readers.h"
#include "core/json/lenient.h"

#include <QDateTime>
#include <QSet>

namespace taliro::canvas {

QStringList stringList(const JsonValue& value)
{
    QStringList out;
    if (const JsonArray* list = value.if_array()) {
        for (const JsonValue& element : *list) {
            // Trimming comes before the emptiness test, so an element of blanks is dropped too.
            // Duplicates stay.
            QString text = enterprise::textForm(element).trimmed();
            if (!text.isEmpty())
                out.push_back(std::move(text));
        }
    }
    return out;
}

QString runStatus(const JsonObject& run)
{
    return textOf(run, "status", QStringLiteral("in_progress"));
}

QString channelRunStatusLabel(const QString& status)
{
    static const std::pair<const char*, const char*> kLabels[]
        = {{"waiting_acknowledgment", "待接收"},
           {"in_progress", "执行中"},
           {"escalated", "已升级"},
           {"waiting_review", "待复核"},
           {"waiting_final_confirmation", "待最终确认"},
           {"rejected", "已退回"},
           {"completed", "已完成"}};
    for (const auto& [key, label] : kLabels) {
        if (status == QLatin1String(key))
            return QString::fromUtf8(label);
    }
    // An unknown status is shown as its raw text.
    return status;
}

std::vector<RunAction> runActions(const JsonObject& run)
{
    std::vector<RunAction> out;
    // A run without an id cannot be reached by an action request.
    if (idOf(run).trimmed().isEmpty())
        return out;
    const QString status = runStatus(run);
    if (status == QLatin1String("waiting_acknowledgment"))
        out.push_back({QStringLiteral("acknowledge"), QStringLiteral("确认接收")});
    else if (status == QLatin1String("in_progress") || status == QLatin1String("escalated"))
        out.push_back({QStringLiteral("complete"), QStringLiteral("提交完成")});
    else if (status == QLatin1String("waiting_review"))
        out.push_back({QStringLiteral("review"), QStringLiteral("复核通过")});
    else if (status == QLatin1String("waiting_final_confirmation"))
        out.push_back({QStringLiteral("final_confirm"), QStringLiteral("最终确认")});
    // These two statuses are final: the return comes before the flags are read, so neither
    // escalation nor rejection is offered whatever they say.
    if (status == QLatin1String("completed") || status == QLatin1String("rejected"))
        return out;
    // Only a JSON true counts; the text "true" does not.
    const bool rejection = field(run, "rejectionAllowed") == JsonValue(true);
    // The row exists only with a main action or a permitted rejection.
    if (out.empty() && !rejection)
        return out;
    // Escalation alone never makes a row: an unknown status with only this flag set has already
    // returned empty above.
    if (field(run, "escalationEnabled") == JsonValue(true))
        out.push_back({QStringLiteral("escalate"), QStringLiteral("升级")});
    if (rejection)
        out.push_back({QStringLiteral("reject"), QStringLiteral("退回")});
    return out;
}

QString shortDateTime(const QString& text)
{
    const auto parsed = parseAppDateTime(JsonValue(fromQString(text)));
    if (!parsed)
        return text;
    // Converting before formatting can move the day: 20:30 UTC reads 04:30 of the next day at
    // UTC+8.
    const QDateTime local = parsed->toQDateTime().toLocalTime();
    return local.toString(QStringLiteral("MM-dd HH:mm"));
}

QString runReceiversLine(const JsonObject& run)
{
    // Counts entries, not distinct people: "a", " ", "a" gives 2.
    QString line = QStringLiteral("接收：")
        + QString::number(stringList(field(run, "assigneeUserIds")).size()) + QStringLiteral(" 人");
    const QString due = textOf(run, "completionDueAt");
    if (!due.isEmpty())
        line += QStringLiteral(" · 完成时限 ") + shortDateTime(due);
    return line;
}

QStringList requiredFieldNames(const JsonObject& edge)
{
    QStringList names = stringList(field(edge, "requiredFields"));
    // Runs on trimmed names, so "a" and " a" become one field, at the place of the first.
    names.removeDuplicates();
    return names;
}

bool canSubmitTrigger(const QString& businessId,
                      const std::vector<std::pair<QString, QString>>& fields)
{
    if (businessId.trimmed().isEmpty())
        return false;
    // With no required fields this is true, so the business number alone is enough.
    return std::all_of(fields.begin(), fields.end(),
                       [](const auto& entry) { return !entry.second.trimmed().isEmpty(); });
}

JsonObject triggerBody(const QString& businessId, const QString& summary,
                       const std::vector<std::pair<QString, QString>>& fields,
                       const QString& channelId, qint64 microseconds)
{
    JsonObject payload;
    // A name that occurs twice keeps its last value.
    for (const auto& [name, value] : fields)
        payload[fromQString(name)] = fromQString(value.trimmed());
    // Trimmed once, so the body and the idempotency key carry the same number.
    const QString business = businessId.trimmed();
    JsonObject body;
    body["businessId"] = fromQString(business);
    body["businessType"] = "manual";
    body["summary"] = fromQString(summary.trimmed());
    body["payload"] = std::move(payload);
    body["channelInstanceId"] = fromQString(channelId);
    // Channel "c1", number "A7" and time 5 give "c1:A7:5". A repeat keeps its key only if the
    // caller passes the same time again.
    body["idempotencyKey"]
        = fromQString(channelId + u':' + business + u':' + QString::number(microseconds));
    return body;
}

std::optional<QString> runActionPath(const QString& runId)
{
    const auto segment = encodePathSegment(runId);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/architecture-channel-runs/") + *segment
        + QStringLiteral("/actions");
}

JsonObject runActionBody(const QString& action, const JsonObject& run)
{
    JsonObject body;
    body["action"] = fromQString(action);
    // Copied as the JSON value it is, without conversion through versionOf.
    body["expectedVersion"] = field(run, "version");
    return body;
}

ChannelRunIndex::ChannelRunIndex(const Records& runs) : m_runCount(runs.size())
{
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const JsonValue& value = field(runs[i], "channelInstanceId");
        // Runs without a channel id are gathered under the empty text.
        const QString channel = value.is_string() ? toQString(value.get_string())
                                                  : textOf(runs[i], "channelInstanceId");
        m_runs[channel].push_back(static_cast<int>(i));
    }
}

std::vector<int> ChannelRunIndex::runsOf(const QString& channelId, int limit) const
{
    const auto found = m_runs.constFind(channelId);
    // Rejecting limits below 1 here keeps the end of the copied range from falling before its
    // start.
    if (found == m_runs.cend() || limit <= 0)
        return {};
    const std::vector<int>& all = *found;
    // Five runs with limit 3 give the first three; two runs give both.
    return std::vector<int>(all.begin(),
                            all.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(all)));
}

void putRunFirst(Records& runs, const JsonObject& reply)
{
    const QString id = idOf(reply);
    // Erasing first leaves one run per reply id. `reply` must not be an element of `runs`, as it
    // is read again after the erase.
    erase_if(runs, [&id](const JsonObject& run) { return idOf(run) == id; });
    runs.insert(runs.begin(), reply);
}

bool replaceRun(Records& runs, const JsonObject& reply)
{
    const QString id = idOf(reply);
    for (JsonObject& run : runs) {
        // Only the first match is replaced, and it keeps its place in the list.
        if (idOf(run) == id) {
            run = reply;
            return true;
        }
    }
    return false;
}

}  // namespace taliro::canvas
