#pragma once

// Rows of the tasks page and the content of the channel-task dialog.

#include "core/workspace_pages/workspace_row.h"

#include <QStringList>

#include <optional>

namespace taliro::workspace_pages {

// "architectureTasks", "tasks", "planTasks" in that order; only architecture-channel tasks
// are tappable.
WorkspaceListPlan taskPlan(const SectionedDocument& document);
WorkspaceListContent taskList(const SectionedDocument& document);
// The identity of a task across refreshes: its "id", else (a channel task) its "runId".
QString taskKey(const JsonObject& entry);
WorkspaceRow taskRow(const JsonObject& entry);

struct ChannelTaskDialogContent
{
    QString title;
    QString body;
    QStringList actions;  // action codes in order; labels through channelActionLabel()
};
ChannelTaskDialogContent channelTaskDialogContent(const JsonObject& entry);

// "/api/architecture-channel-runs/" + the run id as one path segment + "/actions"; nothing
// when the run id is empty or cannot be one segment.
std::optional<QString> channelActionPath(const JsonObject& task);
// {"action": code, "expectedVersion": the task's "version" as it is (null when missing)}.
JsonObject channelActionBody(const JsonObject& task, const QString& action);

}  // namespace taliro::workspace_pages
