#pragma once

// Rows of the contacts page: the users, then the service groups; none tappable.

#include "core/workspace_pages/workspace_row.h"

namespace taliro::workspace_pages {

WorkspaceListPlan contactPlan(const SectionedDocument& document);
WorkspaceListContent contactList(const SectionedDocument& document);
WorkspaceRow contactUserRow(const JsonObject& user);
WorkspaceRow contactGroupRow(const JsonObject& group);

}  // namespace taliro::workspace_pages
