#include "ui/layout/labelled_field.h"

#include "ui/theme/theme.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace taliro::ui {

QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, box);
    caption->setStyleSheet(theme::sheet(QStringLiteral("color: @secondaryText; font-size: 12px;")));
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(label);
    return box;
}

}  // namespace taliro::ui
