#include "ui/labels.h"

#include <QLabel>

namespace taliro::ui {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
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

QLabel* wrappedLabel(const QString& text, const QString& style, QWidget* parent, const char* objectName)
{
    QLabel* label = styledLabel(text, style, parent);
    label->setWordWrap(true);
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

}  // namespace taliro::ui
