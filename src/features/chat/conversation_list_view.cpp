#include "features/chat/conversation_list_view.h"

#include <QAccessible>

namespace taliro::chat {

void ConversationListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles)
{
    if (topLeft == bottomRight) {
        // The item view's own handling: the row repainted and announced to assistive
        // technology, without the list view's layout pass (no row changes its height here).
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Many rows (every row of a new document): what is in view is painted again, without
    // measuring each changed row's place as the item view does (thousands of conversations).
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace taliro::chat
