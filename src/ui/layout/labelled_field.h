#pragma once

// A form field under the caption that names it, in the theme's look of field labels: the caption
// is the field's buddy and, when the field has no accessible name yet, its accessible name.

#include <QString>

#include <functional>

class QWidget;

namespace taliro::ui {

QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent = nullptr);
// The field made in its box by makeField (given the box as the parent): a widget moved to
// another parent is styled again, and a combo box then builds its popup at once.
QWidget* labelledField(const QString& label, QWidget* parent,
                       const std::function<QWidget*(QWidget* box)>& makeField);

}  // namespace taliro::ui
