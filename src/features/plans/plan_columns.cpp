/*
 * Gives a header line and the rows under it the same building blocks: one spacing, one width rule
 * for fields and one look for column names.
 */
#include "features/plans/plan_columns.h"

#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace taliro::plans::plan_columns {

namespace {

constexpr int kColumnSpacing = 10;
constexpr int kFieldMinimumWidth = 48;

}  // namespace

QHBoxLayout* columnsLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kColumnSpacing);
    return layout;
}

void shareWidth(QWidget* field)
{
    // Only the horizontal policy changes; the field keeps whatever vertical policy it came with.
    field->setSizePolicy(QSizePolicy::Ignored, field->sizePolicy().verticalPolicy());
    // With the width hint ignored, this floor is what stops a field from being squeezed to
    // nothing.
    field->setMinimumWidth(kFieldMinimumWidth);
}

QLabel* columnName(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral("font-size: @size.caption; font-weight: @weight.semiBold; color: %1;"))
            .arg(QLatin1String(ui::theme::kMutedText)));
    ui::markDecorative(label);  // the fields carry these names themselves
    return label;
}

}  // namespace taliro::plans::plan_columns
