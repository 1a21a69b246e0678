#pragma once

// One row of the workspace list pages and the content of a whole list, as plain values: the
// pages render them, the tests read their exact texts.

#include "core/json/json.h"

#include <QString>

#include <functional>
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

// How a list is made of its document: its texts and its entries in row order, each with how its
// row is made (the entries point into the document). Finding the entries is a quick pass; making
// their rows (the texts a person reads) is what takes the time, so a page can make them a share
// at a time.
struct WorkspaceListPlan
{
    using RowMaker = std::function<WorkspaceRow(const JsonObject&)>;

    QString title;
    QString subtitle;
    QString emptyText;
    std::vector<const JsonObject*> entries;

    // Appends `more`, their rows made by `make`; gives how many were appended.
    std::size_t add(const std::vector<const JsonObject*>& more, RowMaker make);
    // Appends to `rows` the rows of the entries from `next` on, at most `count` of them; gives
    // the place of the first entry whose row is not made yet.
    std::size_t makeRows(std::size_t next, std::size_t count,
                         std::vector<WorkspaceRow>& rows) const;
    // The whole list, every row made.
    WorkspaceListContent content() const;

private:
    // The entries up to `end` (from the previous run's end) are made by `make`.
    struct Run
    {
        std::size_t end = 0;
        RowMaker make;
    };
    std::vector<Run> m_runs;
};

}  // namespace taliro::workspace_pages
