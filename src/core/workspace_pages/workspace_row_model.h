#pragma once

// The list model behind every workspace list page. A refresh hands it the new rows; it keeps
// the rows that look the same, signals changed rows with dataChanged and inserts or removes
// only the part that differs, so views keep their scroll position and selection.

#include "core/json/json.h"
#include "core/workspace_pages/workspace_row.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace taliro::workspace_pages {

class WorkspaceRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1,
        IconRole,      // int of RowIcon
        TappableRole,  // bool
    };

    explicit WorkspaceRowModel(QObject* parent = nullptr);

    // `rows` point into `keepAlive`, which the model holds for as long as it shows them.
    void setRows(std::shared_ptr<const void> keepAlive, std::vector<WorkspaceRow> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const WorkspaceRow* rowAt(int row) const;

    // How many times data() was asked, for checks that a view only reads visible rows.
    qint64 dataRequests() const { return m_dataRequests; }

private:
    std::shared_ptr<const void> m_keepAlive;
    std::vector<WorkspaceRow> m_rows;
    mutable qint64 m_dataRequests = 0;
};

}  // namespace taliro::workspace_pages
