/*
 * Builds the small widgets that the editor's cards share: chips, grey notes and titled card
 * frames. A card comes back with a vertical layout that already holds its heading, so whatever is
 * added to that layout later stands below the title.
 */
#include "features/plans/plan_editor_parts.h"

#include "ui/labels.h"
#include "ui/layout/section_title.h"
#include "ui/theme/theme.h"

#include <QVBoxLayout>

namespace taliro::plans {

QLabel* chipLabel(const QString& text, QWidget* parent, const char* background,
                  const char* foreground)
{
    auto* chip = new QLabel(text, parent);
    // sheet() fills in the theme's @ tokens first, then arg() puts the two colours into %1 and %2.
    chip->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral(
                "QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                " font-size: @size.caption; font-weight: @weight.semiBold; }"))
            .arg(QLatin1String(background), QLatin1String(foreground)));
    // Maximum keeps a layout from stretching the chip wider than its text and padding need.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

QLabel* mutedNote(const QString& text, QWidget* parent, int pixels)
{
    return ui::wrappedLabel(text,
                            QStringLiteral("color: %1; font-size: %2px;")
                                .arg(QLatin1String(ui::theme::kMutedText))
                                .arg(pixels),
                            parent);
}

QFrame* sectionCard(const QString& title, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setProperty(ui::theme::kCardProperty, true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    auto* heading = new ui::SectionTitle(title, card);
    heading->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(heading);
    return card;
}

}  // namespace taliro::plans
