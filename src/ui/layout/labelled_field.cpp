/*
 * Builds a box with a caption above a field; the overload for a ready-made field wraps it in a
 * factory and hands over to the other one.
 */
#include "ui/layout/labelled_field.h"

#include "ui/theme/theme.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace taliro::ui {

QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent)
{
    return labelledField(label, parent, [field](QWidget*) { return field; });
}

QWidget* labelledField(const QString& label, QWidget* parent,
                       const std::function<QWidget*(QWidget* box)>& makeField)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, box);
    caption->setProperty(theme::kFieldLabelProperty, true);
    // The factory must return a widget, as the result is dereferenced below.
    QWidget* field = makeField(box);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    // A name the field already carries is kept.
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(label);
    return box;
}

}  // namespace taliro::ui
