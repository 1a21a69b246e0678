#pragma once

// The row at the foot of a dialog: "取消", which rejects the dialog, and the default button,
// filled, at the right.

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace taliro::ui {

// Adds the row to `layout`, the buttons named `cancelKey` and `confirmKey`; returns the default
// button for the caller to connect.
QPushButton* addDialogButtonRow(QDialog* dialog, QBoxLayout* layout, const QString& cancelKey,
                                const QString& confirmText, const QString& confirmKey);

}  // namespace taliro::ui
