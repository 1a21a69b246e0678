/*
 * Gives row painters their size hint and, for wrapped text, the width to measure against.
 */
#include "ui/list_row_size.h"

#include <QListView>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace taliro::ui {

QSize listRowSize(int height, int leastWidth)
{
    return {std::max(0, leastWidth), height};
}

int listRowWidth(const QStyleOptionViewItem& option)
{
    // A viewport 400 wide with spacing 4 gives 392.
    if (const auto* list = qobject_cast<const QListView*>(option.widget))
        return std::max(0, list->viewport()->width() - 2 * list->spacing());
    return option.rect.width();
}

}  // namespace taliro::ui
