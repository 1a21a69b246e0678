/*
 * Builds a modal-style list of stored versions once, in the constructor, from the entries it is
 * given. Each entry becomes a list item that carries the accessible text and a row widget that
 * carries the visible labels, plus a rollback button unless it is the current version. A click on
 * that button first accepts the dialog and then queues the callback on the event loop, so the
 * callback runs without the dialog. With no entries a hint label takes the place of the list.
 */
#include "features/enterprise/architecture_version_dialog.h"

#include "features/enterprise/architecture_dialog_host.h"
#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace taliro::enterprise {

ArchitectureVersionDialog::ArchitectureVersionDialog(
    std::vector<ArchitectureVersionEntry> entries, qint64 currentVersion,
    std::function<void(ArchitectureVersionEntry)> rollback, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("企业架构版本"));
    setObjectName(QStringLiteral("architecture-version-dialog"));
    // The canvas's dark dialog look, with the rows' dividers and texts.
    setStyleSheet(architectureDialogStyle() + ui::theme::sheet(QStringLiteral(R"(
QListWidget#architecture-version-list::item { border-bottom: 1px solid @canvas.divider; padding: 0; }
QLabel#architectureVersionTitle { color: @canvas.title; font-size: @size.body; font-weight: @weight.bold; }
QLabel#architectureVersionSubtitle { color: @canvas.mutedText; font-size: @size.caption; }
)")));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("企业架构版本"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);
    QWidget* content = nullptr;
    // m_list is created only in the other branch, so list() returns null when there are no
    // entries.
    if (entries.empty()) {
        auto* empty = new QLabel(QStringLiteral("保存或确认草案后会生成可回滚版本"), this);
        empty->setObjectName(QStringLiteral("dialogMuted"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setTextFormat(Qt::PlainText);
        content = empty;
    } else {
        m_list = new QListWidget(this);
        // The style sheet above selects by this name, and by the names of the two row labels
        // below; change them together or the rows lose their dividers and text colours.
        m_list->setObjectName(QStringLiteral("architecture-version-list"));
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setSpacing(0);
        for (const ArchitectureVersionEntry& entry : entries) {
            auto* row = new QWidget(m_list);
            row->setObjectName(QStringLiteral("architectureVersionRow"));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(16, 10, 16, 10);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(4);
            // With currentVersion 7, entry 7 is marked as current and gets no button, while entry
            // 6 gets one. If no entry matches, every row gets a button.
            const bool current = entry.version == currentVersion;
            const QString heading = QStringLiteral("版本 ") + QString::number(entry.version)
                + (current ? QStringLiteral("（当前）") : QString());
            auto* headingLabel = new QLabel(heading, row);
            // Plain text keeps Qt from interpreting markup in the text; the summary below is shown
            // literally in the same way.
            headingLabel->setTextFormat(Qt::PlainText);
            headingLabel->setObjectName(QStringLiteral("architectureVersionTitle"));
            auto* sub = new QLabel(entry.summary + u'\n' + entry.createdAt, row);
            sub->setTextFormat(Qt::PlainText);
            sub->setObjectName(QStringLiteral("architectureVersionSubtitle"));
            texts->addWidget(headingLabel);
            texts->addWidget(sub);
            // The row says them already: only its button is its own control.
            ui::markDecorative(headingLabel);
            ui::markDecorative(sub);
            rowLayout->addLayout(texts, 1);
            const QString accessible = heading + u' ' + entry.summary + u' ' + entry.createdAt;
            if (!current) {
                auto* button = new QPushButton(QStringLiteral("回滚"), row);
                // Built from the entry's id, not from its version number.
                button->setObjectName(QStringLiteral("architecture-rollback-") + entry.id);
                button->setProperty("filled", true);
                // Named by its text; the row it sits in says which version.
                button->setAccessibleDescription(heading);
                QPointer<ArchitectureVersionDialog> self(this);
                connect(button, &QPushButton::clicked, this, [self, entry, rollback] {
                    if (!self)
                        return;
                    // The queued lambda holds its own copies of the callback and the entry and
                    // does not touch the dialog, so it still works if the dialog has been deleted
                    // by then.
                    self->accept();
                    // After the dialog has closed.
                    QTimer::singleShot(0, [rollback, entry] { rollback(entry); });
                });
                rowLayout->addWidget(button);
            }
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::AccessibleTextRole, accessible);
            // The row widget shows the texts; a display text here would be painted by the list
            // beneath it.
            item->setData(Qt::DisplayRole, QString());
            // Only the height has a floor: a hint of 300 by 54 becomes 300 by 72, and 300 by 90
            // stays.
            item->setSizeHint(row->sizeHint().expandedTo(QSize(0, 72)));
            m_list->setItemWidget(item, row);
        }
        content = m_list;
    }
    content->setMinimumSize(620, 430);
    layout->addWidget(content, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("architecture-version-close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace taliro::enterprise
