/*
 * Builds a modal text dialog whose look comes from one style sheet that picks buttons by their
 * properties. The constructor lays out title, scrolling text and an empty button row; the caller
 * then adds buttons from left to right and names one of them the default before opening it.
 * Closing deletes the dialog, so a pointer kept to it or to its buttons goes stale then.
 */
#include "shell/core_workspace_pages/workspace_text_dialog.h"

#include "shell/core_workspace_pages/page_frame.h"
#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::shell {

WorkspaceTextDialog::WorkspaceTextDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, true);
    setModal(true);
    setWindowTitle(title);
    setObjectName(QStringLiteral("workspace-text-dialog"));
    setStyleSheet(ui::theme::sheet(
                      QStringLiteral("#workspace-text-dialog { background: white; }"
                                     "QPushButton[filled=\"true\"] { background: @accent; color: "
                                     "white; border: none; border-radius: 8px;"
                                     " padding: 8px 18px; font-weight: @weight.bold; }"
                                     "QPushButton[filled=\"true\"]:disabled { background: "
                                     "@strongOutline; color: @onDisabled; }"
                                     "QPushButton[flat=\"true\"] { background: transparent; color: "
                                     "@accent; border: none; padding: 8px 14px; }"
                                     "QPushButton[flat=\"true\"]:disabled { color: @faintText; }"))
                  + QStringLiteral("QPushButton[filled=\"true\"][keyboardFocus=\"true\"]:focus {"
                                   " border: %1px solid %2; outline: none; }")
                        .arg(ui::theme::kFocusRingWidth)
                        .arg(QLatin1String(ui::theme::kFocusRingOnFilled))
                  + ui::focusOutlineRule(QStringLiteral("QPushButton[flat=\"true\"]")));

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialog-title"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "font-size: @size.sectionTitle; font-weight: @weight.extraBold; color: @text;")));

    m_text = new QLabel(text);
    m_text->setObjectName(QStringLiteral("dialog-text"));
    m_text->setWordWrap(true);
    // Shown as it is, so markup in the text appears as characters instead of being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.body; color: @strongText; background: transparent;")));
    // The scroll area may be 640 wide, which leaves 20 beside the widest text for the vertical
    // scroll bar.
    m_text->setMaximumWidth(620);

    auto* scroll = makeTransparentScrollArea(m_text, this);
    scroll->setMaximumWidth(640);
    // The least width follows the text between 420 and 620: a hint of 300 gives 420, 500 gives 520
    // and 700 gives 620.
    scroll->setMinimumWidth(std::min(620, std::max(420, m_text->sizeHint().width() + 20)));
    // QScrollArea turns this on for the widget it is given, so it is turned off after the text is
    // in the area.
    m_text->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the text takes the focus (to select it from the keyboard), not its frame.
    scroll->setFocusPolicy(Qt::NoFocus);

    m_buttons = new QHBoxLayout;
    // The stretch comes first, so buttons added later gather at the right end.
    m_buttons->addStretch(1);
    m_buttons->setSpacing(8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addWidget(m_title);
    layout->addWidget(scroll, 1);
    layout->addLayout(m_buttons);
}

QPushButton* WorkspaceTextDialog::addFilledButton(const QString& label)
{
    auto* button = new QPushButton(label, this);
    // The style sheet selects on this property. Qt does not restyle a widget when such a property
    // changes later, so it is set before the button is first shown.
    button->setProperty("filled", true);
    button->setCursor(Qt::PointingHandCursor);
    m_buttons->addWidget(button);
    return button;
}

QPushButton* WorkspaceTextDialog::addTextButton(const QString& label)
{
    auto* button = new QPushButton(label, this);
    // Flat is a property QPushButton already has, so the flat rules of the style sheet match
    // without one being added.
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    m_buttons->addWidget(button);
    return button;
}

void WorkspaceTextDialog::setDefaultButton(QPushButton* button)
{
    // Buttons in a QDialog are auto-default, so Enter presses the one with the focus. Default and
    // focus are set together to name the same button, which must not be null.
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

QString WorkspaceTextDialog::text() const
{
    return m_text->text();
}

QString WorkspaceTextDialog::title() const
{
    return m_title->text();
}

}  // namespace taliro::shell
