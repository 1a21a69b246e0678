/*
 * Builds a card whose header button opens and closes a body that is filled on demand. The button's
 * checked state is the record of open or closed: a click, or a setOpen call that changes it,
 * passes through the toggled signal. The owner must set its fill callback before the first
 * opening, which uses up the single chance to fill.
 */
#include "features/ai/ai_management_tile.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::ai {

namespace {

QString headerText(const QString& title, const QString& subtitle)
{
    return subtitle.isEmpty() ? title : title + u'\n' + subtitle;
}

}  // namespace

AiManagementTile::AiManagementTile(const QString& key, const QString& title,
                                   const QString& subtitle, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(key);
    // The key goes in after the theme pass and must work as a style sheet id, since #%1 matches
    // the object name.
    setStyleSheet(
        ui::theme::sheet(
            QStringLiteral("AiManagementTile, QFrame#%1 { background:@assistant.tile; border:1px "
                           "solid @assistant.tileOutline; border-radius:10px; }"))
            .arg(key));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout();
    m_toggle = new QPushButton();
    m_toggle->setObjectName(key + QStringLiteral("-toggle"));
    m_toggle->setCheckable(true);
    m_toggle->setFlat(true);
    m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toggle->setStyleSheet(ui::theme::sheet(
        QStringLiteral("QPushButton { text-align:left; border:none; background:transparent; "
                       "padding:4px 0; color:@assistant.tileText; }")));
    header->addWidget(m_toggle, 1);
    m_trailing = new QHBoxLayout();
    m_trailing->setSpacing(8);
    header->addLayout(m_trailing);
    layout->addLayout(header);
    m_body = new QWidget();
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(8, 0, 0, 6);
    m_bodyLayout->setSpacing(2);
    m_body->hide();
    layout->addWidget(m_body);
    setTexts(title, subtitle);
    QObject::connect(m_toggle, &QPushButton::toggled, this, [this](bool open) { setOpen(open); });
}

void AiManagementTile::setTexts(const QString& title, const QString& subtitle)
{
    // A push button shows its text as plain text.
    m_toggle->setText(QStringLiteral("▸ ") + headerText(title, subtitle));
    m_toggle->setAccessibleName(headerText(title, subtitle));
}

bool AiManagementTile::isOpen() const
{
    return m_toggle->isChecked();
}

void AiManagementTile::setOpen(bool open)
{
    // On a closed tile, setOpen(true) checks the button; the nested call finds the states equal
    // and does the work, so the outer one returns.
    if (m_toggle->isChecked() != open) {
        m_toggle->setChecked(open);  // comes back here through toggled
        return;
    }
    if (open && !m_filled) {
        // Set before the callback runs, so a setOpen from inside it cannot fill the body twice.
        m_filled = true;
        if (m_fill)
            m_fill(this);
    }
    // Relies on setTexts putting the arrow first: only character 0 is swapped.
    QString text = m_toggle->text();
    if (!text.isEmpty())
        text[0] = open ? QChar(0x25BE) : QChar(0x25B8);
    m_toggle->setText(text);
    m_body->setVisible(open);
}

}  // namespace taliro::ai
