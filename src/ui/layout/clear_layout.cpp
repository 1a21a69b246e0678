/*
 * Empties a layout from the front, going into nested layouts.
 */
#include "ui/layout/clear_layout.h"

#include <QLayout>
#include <QWidget>

namespace taliro::ui {

void clearLayout(QLayout* layout, WidgetDisposal disposal, int keep)
{
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            if (disposal == WidgetDisposal::later)
                widget->deleteLater();
            else
                delete widget;
        } else if (QLayout* inner = item->layout()) {
            // `keep` is not passed on, so a nested layout is emptied completely before it is
            // deleted as the item below.
            clearLayout(inner, disposal);
        }
        delete item;
    }
}

}  // namespace taliro::ui
