#pragma once

// The sidebar's conversation list. Its rows have one fixed height and change in place (the
// selection, a read mark, a pin, a new document), so changed rows are only repainted: the plain
// list view lays every row out again and repaints all of those in view for each changed row, and
// measures where each of a range of changed rows lies.

#include "ui/row_list_view.h"

namespace taliro::chat {

class ConversationListView : public ui::RowListView
{
    Q_OBJECT
public:
    using RowListView::RowListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};

}  // namespace taliro::chat
