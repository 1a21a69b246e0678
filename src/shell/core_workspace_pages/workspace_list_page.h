#pragma once

// What the workspace list pages share: the frame filling the page with the list as its body,
// and taking a new document into both.

#include "core/json/json.h"
#include "core/workspace_pages/workspace_row.h"

#include <functional>

class QWidget;

namespace taliro::shell {

class PageFrame;
class WorkspaceListView;

using ListReader = std::function<workspace_pages::WorkspaceListContent(const JsonObject&)>;

// Fills `page` with `frame` (no margins) and makes `list` the frame's body.
void layOutListPage(QWidget* page, PageFrame* frame, WorkspaceListView* list);

// Takes `incoming` (null reads as an empty document) as the `shown` one and puts the title,
// subtitle and rows `read` makes of it into `frame` and `list`; the same document again changes
// nothing.
void showListDocument(WorkspaceDocument incoming, WorkspaceDocument& shown, PageFrame* frame, WorkspaceListView* list,
                      const ListReader& read);

}  // namespace taliro::shell
