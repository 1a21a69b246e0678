/*
 * Builds a row from a check icon and a wrapping text label, which textWidget() hands out.
 */
#include "ui/layout/check_line.h"

#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace taliro::ui {

CheckLine::CheckLine(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(new QLabel(text, this))
{
    setObjectName(QStringLiteral("checkLine"));
    auto* layout = new QHBoxLayout(this);
    // The gap below is part of the widget, so stacked lines are spaced without help from the
    // layout around them.
    layout->setContentsMargins(0, 0, 0, kGapBelow);
    layout->setSpacing(kGap);

    // Decorative: the text says it all.
    auto* icon = new QLabel(this);
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setPixmap(glyphIcon(Glyph::checkCircle, theme::color(theme::kSuccessIcon))
                        .pixmap(kIconSize, kIconSize));
    icon->setAccessibleName(QString());

    m_text->setObjectName(QStringLiteral("checkLineText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Keeps the icon beside the first line when the text wraps; the stretch of 1 gives the text
    // the remaining width.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

}  // namespace taliro::ui
