#pragma once

// Small pieces of the plan editor's cards.

#include "ui/theme/theme.h"

#include <QFrame>
#include <QLabel>

namespace taliro::plans {

// A grey rounded chip.
QLabel* chipLabel(const QString& text, QWidget* parent,
                  const char* background = ui::theme::kQuietFill,
                  const char* foreground = ui::theme::kSecondaryText);

// Grey word-wrapped plain text (never read as markup) of `pixels` logical pixels.
QLabel* mutedNote(const QString& text, QWidget* parent, int pixels = ui::theme::type::kSmall);

// A white card with an inner margin of 18, opening with a section title.
QFrame* sectionCard(const QString& title, QWidget* parent);

}  // namespace taliro::plans
