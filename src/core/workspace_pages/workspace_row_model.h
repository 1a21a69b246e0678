#pragma once

// The list model behind every workspace list page. A refresh hands it the new rows; rows are
// keyed by their record's id (core/models/keyed_row_model.h): records that came, left or moved
// are inserted, removed or moved, kept rows that look different are signalled with
// dataChanged of the roles that changed, so views keep their scroll position and selection on
// the record.

#include "core/json/json.h"
#include "core/models/keyed_row_model.h"
#include "core/workspace_pages/workspace_row.h"

#include <memory>
#include <vector>

namespace taliro::workspace_pages {

class WorkspaceRowModel : public KeyedRowModel<WorkspaceRow>
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1,
        IconRole,  // int of RowIcon
        TappableRole,  // bool
    };

    explicit WorkspaceRowModel(QObject* parent = nullptr);

    // `rows` point into `keepAlive`, which the model holds for as long as it shows them.
    void setRows(std::shared_ptr<const void> keepAlive, std::vector<WorkspaceRow> rows);

    QVariant data(const QModelIndex& index, int role) const override;

    // How many times data() was asked, for checks that a view only reads visible rows.
    qint64 dataRequests() const { return m_dataRequests; }

private:
    QList<int> changedRoles(const WorkspaceRow& before, const WorkspaceRow& after) const override;

    std::shared_ptr<const void> m_keepAlive;
    mutable qint64 m_dataRequests = 0;
};

}  // namespace taliro::workspace_pages
