#pragma once

// What the workspace list pages share: taking a new document into their frame and list.

#include "core/json/json.h"
#include "core/workspace_pages/workspace_row.h"

#include <functional>

namespace taliro::shell {

class PageFrame;
class WorkspaceListView;

using ListReader = std::function<workspace_pages::WorkspaceListPlan(const SectionedDocument&)>;

// Takes `incoming` (null reads as an empty document) as the `shown` one and puts the title,
// subtitle and rows of the list `read` plans of it into `frame` and `list` (the rows of a long
// list made a share per turn of the event loop, all shown together); the same document again
// changes nothing.
void showListDocument(WorkspaceDocument incoming, WorkspaceDocument& shown, PageFrame* frame,
                      WorkspaceListView* list, const ListReader& read);

}  // namespace taliro::shell
