#include "ui/layout/section_title.h"

namespace taliro::ui {

SectionTitle::SectionTitle(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("sectionTitle"));
    // A local rule, so the application stylesheet's label font cannot shrink the heading.
    setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800;"));
    setContentsMargins(0, 0, 0, kGapBelow);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

}  // namespace taliro::ui
