/*
 * Builds the task rows, the texts of the channel-task dialog and the path and body of a channel
 * action. taskPlan gathers the sections and has taskRow make each row on demand, while taskList
 * makes them all at once. Path and body are built separately from the same task object, so both
 * should come from the same state of it.
 */
#include "core/workspace_pages/task_rows.h"

#include "core/api/path_segment.h"
#include "core/json/lenient.h"
#include "core/workspace_pages/workspace_reading.h"

namespace taliro::workspace_pages {

WorkspaceRow taskRow(const JsonObject& entry)
{
    const bool overdue = isTrue(field(entry, "overdue"));
    WorkspaceRow row;
    row.icon = overdue ? RowIcon::timerOff : RowIcon::taskDone;
    row.title = valueForm(entry, {"title", "name"}, QStringLiteral("未命名任务"));
    row.subtitle
        = joinNonEmpty({valueForm(entry, {"statusLabel", "status"}, QStringLiteral("待处理")),
                        overdue ? QStringLiteral("已超过处理时限") : QString(),
                        textValue(field(entry, "summary"))},
                       QStringLiteral(" · "));
    // Other tasks are listed but do not react to a tap.
    row.tappable = isArchitectureChannelEntry(entry);
    row.entry = &entry;
    // Set here because a channel task may have just a "runId", whereas a key left empty is filled
    // from "id".
    row.key = taskKey(entry);
    return row;
}

QString taskKey(const JsonObject& entry)
{
    return valueForm(entry, {"id", "runId"});
}

WorkspaceListPlan taskPlan(const SectionedDocument& document)
{
    WorkspaceListPlan plan;
    plan.title = QStringLiteral("任务");
    plan.emptyText = QStringLiteral("暂无数据");
    for (const auto key : {"architectureTasks", "tasks", "planTasks"})
        plan.add(maps(field(document, key)), taskRow);
    plan.subtitle = plan.entries.empty()
        ? QStringLiteral("当前没有待办任务")
        : QString::number(plan.entries.size()) + QStringLiteral(" 项任务");
    return plan;
}

WorkspaceListContent taskList(const SectionedDocument& document)
{
    return taskPlan(document).content();
}

ChannelTaskDialogContent channelTaskDialogContent(const JsonObject& entry)
{
    ChannelTaskDialogContent content;
    // Anything but a list, a missing value included, leaves the actions empty.
    if (const auto* actions = field(entry, "allowedActions").if_array()) {
        for (const auto& action : *actions) {
            const QString code = textOf(action);
            if (!code.isEmpty())
                content.actions.append(code);
        }
    }
    content.title = valueForm(entry, {"title"}, QStringLiteral("岗位通道任务"));
    // The arrow and the labels keep their lines in the body even when the values are missing; the
    // summary has no fixed text and drops out when empty.
    std::vector<QString> lines{
        valueForm(entry, {"sourceTitle"}) + QStringLiteral(" → ")
            + valueForm(entry, {"targetTitle"}),
        textValue(field(entry, "summary")),
        QStringLiteral("业务编号：") + valueForm(entry, {"businessId"}),
        QStringLiteral("状态：") + valueForm(entry, {"statusLabel", "status"}),
    };
    // The deadline's label is added only together with a value, unlike the labels above.
    const QString due = valueForm(entry, {"dueAt"});
    if (!due.isEmpty())
        lines.push_back(QStringLiteral("处理时限：") + due);
    // joinNonEmpty skips only empty strings, so a line of mere spaces has to be cleared to be left
    // out.
    for (auto& line : lines) {
        if (line.trimmed().isEmpty())
            line.clear();
    }
    content.body = joinNonEmpty(lines, QStringLiteral("\n\n"));
    return content;
}

std::optional<QString> channelActionPath(const JsonObject& task)
{
    // A missing "runId" becomes an empty text, for which there is no segment; "r7" gives
    // "/api/architecture-channel-runs/r7/actions".
    const auto segment = encodePathSegment(valueForm(task, {"runId"}));
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/architecture-channel-runs/") + *segment
        + QStringLiteral("/actions");
}

JsonObject channelActionBody(const JsonObject& task, const QString& action)
{
    JsonObject body;
    body["action"] = fromQString(action);
    // Copied as a JSON value, so a version 3 goes out as the number 3 and not as text.
    body["expectedVersion"] = field(task, "version");
    return body;
}

}  // namespace taliro::workspace_pages
