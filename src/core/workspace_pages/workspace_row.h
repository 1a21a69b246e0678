#pragma once

// One row of the workspace list pages and the content of a whole list, as plain values: the
// pages render them, the tests read their exact texts.

#include "core/json/json.h"

#include <QString>

#include <vector>

namespace taliro::workspace_pages {

enum class RowIcon {
    bell,
    timerOff,
    taskDone,
    person,
    groups,
    people,
    tree,
    approval,
    calendar,
    videoCall,
    file,
};

struct WorkspaceRow
{
    RowIcon icon = RowIcon::bell;
    QString title;
    QString subtitle;
    bool tappable = false;
    // The document entry the row was made of (points into the document the rows were built
    // from; whoever keeps the rows keeps that document alive).
    const JsonObject* entry = nullptr;
    // The row's identity across refreshes: the entry's "id" (filled in by the list model when
    // left empty).
    QString key;

    // Equal when a person would see the same row.
    bool looksLike(const WorkspaceRow& other) const
    {
        return icon == other.icon && tappable == other.tappable && title == other.title
            && subtitle == other.subtitle;
    }
};

struct WorkspaceListContent
{
    QString title;
    QString subtitle;
    QString emptyText;
    std::vector<WorkspaceRow> rows;
};

}  // namespace taliro::workspace_pages
