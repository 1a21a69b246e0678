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

// The same row in the buttons' own looks (ui::setButtonKind): "取消", outlined, rejects the
// dialog; `confirm` (made and connected by the caller, none for a dialog with nothing to confirm)
// follows it.
void addDialogAnswerRow(QDialog* dialog, QBoxLayout* layout, QPushButton* confirm);

}  // namespace taliro::ui
