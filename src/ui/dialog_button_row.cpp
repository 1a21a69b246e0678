/*
 * Builds the closing row of a dialog in two styles, a stretch pushing the buttons to the right.
 * Both functions wire only the cancel button; what confirming does is left to the caller.
 */
#include "ui/dialog_button_row.h"

#include "ui/button_kind.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace taliro::ui {

QPushButton* addDialogButtonRow(QDialog* dialog, QBoxLayout* layout, const QString& cancelKey,
                                const QString& confirmText, const QString& confirmKey)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(cancelKey);
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(confirmKey);
    // Return presses this button, unless another auto-default button such as cancel has the focus.
    confirm->setDefault(true);
    confirm->setProperty("filled", true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return confirm;
}

void addDialogAnswerRow(QDialog* dialog, QBoxLayout* layout, QPushButton* confirm)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    setButtonKind(cancel, ButtonKind::outlined);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancel);
    // `confirm` may come without a parent: once the row joins a layout installed on the dialog,
    // the dialog owns it.
    if (confirm)
        row->addWidget(confirm);
    layout->addLayout(row);
}

}  // namespace taliro::ui
