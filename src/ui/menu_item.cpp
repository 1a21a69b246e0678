/*
 * Makes entries whose label and value match, and loads entries into a combo box.
 */
#include "ui/menu_item.h"

#include <QComboBox>

namespace taliro::ui {

MenuItem menuItem(const QString& text)
{
    return MenuItem{text, text};
}

void setMenuItems(QComboBox* box, const std::vector<MenuItem>& items)
{
    // Clearing first makes a repeated call replace the entries.
    box->clear();
    for (const MenuItem& item : items)
        box->addItem(item.label, item.value);
}

}  // namespace taliro::ui
