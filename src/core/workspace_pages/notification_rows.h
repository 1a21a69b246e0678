#pragma once

// Rows and dialog content of the notifications page.

#include "core/workspace_pages/workspace_row.h"

#include <optional>

namespace taliro::workspace_pages {

// "architectureNotifications" then "notifications", no de-duplication; every row tappable.
WorkspaceListPlan notificationPlan(const SectionedDocument& document);
WorkspaceListContent notificationList(const SectionedDocument& document);
WorkspaceRow notificationRow(const JsonObject& entry);

// The PUT path that marks `entry` read, or nothing when it needs no request: no id, already
// read (the JSON value true; the text "true" does not count), an architecture-channel
// notification, or an id that cannot be one path segment.
std::optional<QString> notificationReadPath(const JsonObject& entry);

struct NotificationDialogContent
{
    QString title;
    QString body;
};
NotificationDialogContent notificationDialogContent(const JsonObject& entry);

}  // namespace taliro::workspace_pages
