/*
 * Lets the user gather files over several picks and drop single ones again. m_files is the one
 * source of truth: append and remove change it, have render rebuild the chips from it, and then
 * emit changed, so a receiver that reads files() finds list and display in step. pick is the
 * asynchronous way into append.
 */
#include "features/subject_planning/attachment_chips.h"

#include "core/ports/attachment_picker.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/layout/clear_layout.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

namespace {

QString outlinedButtonStyle()
{
    return ui::theme::sheet(QStringLiteral(
        "QPushButton { background: white; border: 1px solid @accent; color: @accent; "
        "border-radius: 16px; padding: 6px 16px; }"));
}

}  // namespace

AttachmentChips::AttachmentChips(const QString& buttonText, const QString& pickerTitle,
                                 std::shared_ptr<AttachmentPicker> picker, QWidget* parent)
    : QWidget(parent), m_pickerTitle(pickerTitle), m_picker(std::move(picker))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_pick = new QPushButton(buttonText, this);
    m_pick->setIcon(ui::glyphIcon(ui::Glyph::file, ui::theme::color(ui::theme::kSeed)));
    m_pick->setStyleSheet(outlinedButtonStyle());
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without an owner.
    connect(m_pick, &QPushButton::clicked, this, [this] { (void)pick(); });
    layout->addWidget(m_pick, 0, Qt::AlignLeft);
    m_chips = new QVBoxLayout;
    m_chips->setSpacing(4);
    layout->addLayout(m_chips);
}

QCoro::Task<void> AttachmentChips::pick()
{
    // Held for the dialog: the chips may go while it is open.
    const std::shared_ptr<AttachmentPicker> picker = m_picker;
    if (!picker)
        co_return;
    // The widget may be destroyed while the coroutine waits, so no member may be touched after
    // co_await until this pointer has been checked.
    QPointer<AttachmentChips> self(this);
    AttachmentPickOptions options;
    options.allowMultiple = true;
    options.dialogTitle = m_pickerTitle;
    const QList<PickedAttachment> picked = co_await picker->pickFiles(options);
    if (!self)
        co_return;
    append(picked);
}

void AttachmentChips::append(const QList<PickedAttachment>& files)
{
    // A pick without files is no change, so nothing is rebuilt or signalled.
    if (files.isEmpty())
        return;
    m_files += files;
    render();
    Q_EMIT changed();
}

void AttachmentChips::remove(int index)
{
    // An index outside the list is ignored, without a signal.
    if (index < 0 || index >= m_files.size())
        return;
    m_files.removeAt(index);
    render();
    Q_EMIT changed();
}

QList<QToolButton*> AttachmentChips::removeButtons() const
{
    // Found by the object name that render sets, so there is no second list of buttons to keep in
    // step.
    return findChildren<QToolButton*>(QStringLiteral("attachment-remove"));
}

void AttachmentChips::render()
{
    // All chips are rebuilt because each remove button holds its position. With files A, B, C,
    // remove(1) moves C from 2 to 1, and its old button would still ask for 2.
    ui::clearLayout(m_chips);
    for (int i = 0; i < m_files.size(); ++i) {
        auto* chip = new QFrame(this);
        chip->setStyleSheet(ui::theme::sheet(
            QStringLiteral("QFrame { background: @quietFill; border-radius: 8px; }")));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 4, 2);
        auto* name = new QLabel(m_files[i].name, chip);
        row->addWidget(name, 1);
        auto* removeButton = new QToolButton(chip);
        removeButton->setObjectName(QStringLiteral("attachment-remove"));
        removeButton->setText(QStringLiteral("×"));
        removeButton->setAutoRaise(true);
        // The "×" alone says nothing to a screen reader; the file name tells the buttons apart.
        ui::nameIconControl(removeButton, QStringLiteral("移除 ") + m_files[i].name);
        connect(removeButton, &QToolButton::clicked, this, [this, i] { remove(i); });
        row->addWidget(removeButton);
        m_chips->addWidget(chip);
    }
}

}  // namespace taliro::subject_planning
