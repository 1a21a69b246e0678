/*
 * Builds labels in steps: each helper ends in plainLabel(), so every label made here shows its
 * text literally.
 */
#include "ui/labels.h"

#include "ui/theme/theme.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace taliro::ui {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel's default, Qt::AutoText, would guess the format: "<b>hi</b>" would appear as a bold
    // hi instead of the characters given.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* styledLabel(const QString& text, const QString& style, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QLabel* wrappedLabel(const QString& text, const QString& style, QWidget* parent,
                     const char* objectName)
{
    QLabel* label = styledLabel(text, style, parent);
    label->setWordWrap(true);
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

QLabel* dialogTitle(const QString& text, QWidget* parent)
{
    return styledLabel(text,
                       theme::sheet(QStringLiteral(
                           "font-size: @size.sectionTitle; font-weight: @weight.extraBold;")),
                       parent);
}

QLabel* addDialogTitle(QDialog* dialog, QVBoxLayout* layout, const QString& text)
{
    // The window title is what the window manager shows; the label below repeats it inside the
    // dialog, which owns the label as its parent.
    dialog->setWindowTitle(text);
    QLabel* title = dialogTitle(text, dialog);
    layout->addWidget(title);
    return title;
}

}  // namespace taliro::ui
