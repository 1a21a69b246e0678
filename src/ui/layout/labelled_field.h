#pragma once

// A form field under a small caption that names it: the caption is the field's buddy and, when
// the field has no accessible name yet, its accessible name.

#include <QString>

class QWidget;

namespace taliro::ui {

QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent = nullptr);

}  // namespace taliro::ui
