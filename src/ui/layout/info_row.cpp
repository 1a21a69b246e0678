/*
 * Puts two word-wrapped labels side by side in a horizontal layout, and only the value's text can
 * be changed after construction.
 */
#include "ui/layout/info_row.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace taliro::ui {

InfoRow::InfoRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_value(new QLabel(value, this))
{
    setObjectName(QStringLiteral("infoRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kGapBelow);
    layout->setSpacing(0);

    m_label->setObjectName(QStringLiteral("infoRowLabel"));
    m_label->setFixedWidth(kLabelWidth);
    // Plain text stops Qt from guessing the format, so a string that looks like HTML appears as
    // typed; the value gets the same treatment.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setStyleSheet(theme::sheet(QStringLiteral("color: @mutedText;")));

    m_value->setObjectName(QStringLiteral("infoRowValue"));
    m_value->setStyleSheet(theme::sheet(QStringLiteral("font-weight: @weight.bold;")));
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    m_value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    layout->addWidget(m_label);
    // Only the value has a stretch factor, so it takes what the fixed label leaves: a row 300 wide
    // gives it 210.
    layout->addWidget(m_value, 1);
}

void InfoRow::setValue(const QString& value)
{
    m_value->setText(value);
}

}  // namespace taliro::ui
