#include "ui/layout/section_title.h"

#include "ui/theme/theme.h"

namespace taliro::ui {

SectionTitle::SectionTitle(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("sectionTitle"));
    // A local rule, so the application stylesheet's label font cannot shrink the heading.
    setStyleSheet(theme::sheet(
        QStringLiteral("font-size: @size.sectionTitle; font-weight: @weight.extraBold;")));
    setContentsMargins(0, 0, 0, kGapBelow);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

}  // namespace taliro::ui
