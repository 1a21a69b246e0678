/*
 * Builds the rows, the read-mark path and the dialog texts of notifications. notificationPlan
 * gathers the sections and leaves notificationRow to make each row when the plan is asked for it;
 * notificationList asks for all of them at once. Rows keep pointers into the document, which must
 * stay alive as long as they do.
 */
#include "core/workspace_pages/notification_rows.h"

#include "core/api/path_segment.h"
#include "core/json/lenient.h"
#include "core/workspace_pages/workspace_reading.h"

namespace taliro::workspace_pages {

WorkspaceRow notificationRow(const JsonObject& entry)
{
    WorkspaceRow row;
    row.icon = RowIcon::bell;
    // An empty "title" still wins over "content" and leaves the row's title blank; the default
    // needs both to be missing or null.
    row.title = valueForm(entry, {"title", "content"}, QStringLiteral("通知"));
    row.subtitle = valueForm(entry, {"createdAt", "time"});
    row.tappable = true;
    row.entry = &entry;
    return row;
}

WorkspaceListPlan notificationPlan(const SectionedDocument& document)
{
    WorkspaceListPlan plan;
    plan.title = QStringLiteral("通知");
    plan.emptyText = QStringLiteral("暂无数据");
    for (const auto key : {"architectureNotifications", "notifications"})
        plan.add(maps(field(document, key)), notificationRow);
    plan.subtitle = QString::number(plan.entries.size()) + QStringLiteral(" 条通知");
    return plan;
}

WorkspaceListContent notificationList(const SectionedDocument& document)
{
    return notificationPlan(document).content();
}

std::optional<QString> notificationReadPath(const JsonObject& entry)
{
    const QString id = textValue(field(entry, "id"));
    if (id.isEmpty())
        return std::nullopt;
    // Both tests come before the encoding, as such entries need no request whatever their id looks
    // like.
    if (isArchitectureChannelEntry(entry) || isTrue(field(entry, "read")))
        return std::nullopt;
    const auto segment = encodePathSegment(id);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/notifications/") + *segment;
}

NotificationDialogContent notificationDialogContent(const JsonObject& entry)
{
    NotificationDialogContent content;
    content.title = valueForm(entry, {"title"}, QStringLiteral("通知"));
    // "content", else "message", else "body": the first present and not null, then trimmed.
    const QString text = valueForm(entry, {"content", "message", "body"}).trimmed();
    // Trimmed so that a time of mere spaces counts as empty below and adds no trailing blank line.
    const QString time = valueForm(entry, {"createdAt", "time"}).trimmed();
    content.body = joinNonEmpty({text, time}, QStringLiteral("\n\n"));
    return content;
}

}  // namespace taliro::workspace_pages
