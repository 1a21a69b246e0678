#pragma once

// A drop-down entry whose value is the text it shows.

#include <QString>
#include <QVariant>

#include <vector>

class QComboBox;

namespace taliro::ui {

struct MenuItem
{
    QString label;
    QVariant value;
};

MenuItem menuItem(const QString& text);

// Fills `box` with the entries, in order (the value goes under Qt::UserRole).
void setMenuItems(QComboBox* box, const std::vector<MenuItem>& items);

}  // namespace taliro::ui
