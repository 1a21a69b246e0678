/*
 * Shows a group's materials by section in a scroll area of fixed size above a close button. The
 * constructor builds this frame and calls setSections() with nothing, so the empty notice stands
 * until sections are supplied. Each later call builds the whole content anew and swaps it in. Rows
 * with a URL are buttons that emit rowOpened and leave the opening to whoever listens; the others
 * are plain widgets that react to nothing.
 */
#include "features/chat/group_materials_dialog.h"

#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::chat {

namespace {

const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kMuted = ui::theme::color(ui::theme::kMutedText);

// The style passed in must end with a semicolon, because another declaration is appended to it.
// Mouse events pass through the label, so a click on a row's text reaches the button beneath.
QLabel* label(const QString& text, const QString& style)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

}  // namespace

GroupMaterialsDialog::GroupMaterialsDialog(const QString& title, QWidget* parent)
    : QDialog(parent), m_content(new QScrollArea(this))
{
    setObjectName(QStringLiteral("chat-materials-dialog"));
    // Closing by the button, by Escape or by the window deletes the dialog, so whoever keeps a
    // pointer to it must expect it to go.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowTitle(title);
    // The rules select on the materialRow property, which leaves the close button to its own
    // style.
    setStyleSheet(ui::theme::sheet(QStringLiteral(
                      "QPushButton[materialRow=\"true\"] { background: white; border: none; "
                      "border-radius: 8px; text-align: left; }"
                      "QPushButton[materialRow=\"true\"]:hover { background: @quietFill; }"))
                  + ui::focusOutlineRule(QStringLiteral("QPushButton[materialRow=\"true\"]")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading
        = label(title,
                ui::theme::sheet(QStringLiteral(
                    "color: @text; font-size: @size.sectionTitle; font-weight: @weight.bold;")));
    heading->setObjectName(QStringLiteral("dialog-title"));
    layout->addWidget(heading);
    m_content->setObjectName(QStringLiteral("chat-materials-content"));
    m_content->setFixedSize(620, 500);
    // The content follows the viewport's width. As the horizontal bar is off, anything wider would
    // be out of reach, which is why subtitles are cut.
    m_content->setWidgetResizable(true);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_content);
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("dialog-close"));
    ui::setButtonKind(close, ui::ButtonKind::tonal);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    setSections({});
}

// The scroll area deletes its former content when given a new one, so pointers to old rows do not
// outlive a call.
void GroupMaterialsDialog::setSections(const std::vector<chatmenu::MaterialSection>& sections)
{
    // Only a list without sections gets the notice; a section without rows still shows its title.
    if (sections.empty()) {
        auto* empty
            = label(QStringLiteral("暂无群资料"),
                    ui::theme::sheet(QStringLiteral("color: @mutedText; font-size: @size.body;")));
        empty->setObjectName(QStringLiteral("chat-materials-empty"));
        empty->setAlignment(Qt::AlignCenter);
        m_content->setWidget(empty);
        return;
    }
    auto* list = new QWidget();
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 8, 0);
    lines->setSpacing(2);
    for (const chatmenu::MaterialSection& section : sections) {
        auto* title
            = label(section.title,
                    ui::theme::sheet(QStringLiteral(
                        "color: @text; font-size: @size.small; font-weight: @weight.bold;")));
        title->setContentsMargins(4, 10, 0, 4);
        lines->addWidget(title);
        for (const chatmenu::MaterialRow& entry : section.rows) {
            QWidget* row = nullptr;
            const bool acts = !entry.url.isEmpty();
            if (acts) {
                auto* button = new QPushButton();
                // Set before the button is first styled, since a style sheet does not notice a
                // property that changes later.
                button->setProperty("materialRow", true);
                button->setCursor(Qt::PointingHandCursor);
                // The entry is captured by copy: the loop's reference belongs to the caller's
                // sections, which may be gone when the row is clicked.
                connect(button, &QPushButton::clicked, this, [this, entry] {
                    Q_EMIT rowOpened(entry.fileName, entry.mimeType, entry.url);
                });
                row = button;
            } else {
                row = new QWidget();
            }
            row->setObjectName(QStringLiteral("chat-material-row"));
            // The row has no text of its own, only labels inside it, so its name is put together
            // here.
            row->setAccessibleName(entry.subtitle.isEmpty()
                                       ? entry.title
                                       : entry.title + QStringLiteral("，") + entry.subtitle);
            // A button's size hint ignores a layout placed inside it, so this minimum is what
            // gives the two lines room. Plain rows get it too and match.
            row->setMinimumHeight(52);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(8, 6, 8, 6);
            rowLayout->setSpacing(10);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            texts->addWidget(
                label(entry.title,
                      ui::theme::sheet(QStringLiteral("color: @text; font-size: @size.body;"))));
            if (!entry.subtitle.isEmpty()) {
                // The cut at 500 fits the row: 620 less the list's margin of 8, the row's 16, the
                // gap of 10 and the icon's 18 is 568, and the rest is left for the scroll bar.
                auto* subtitle = label(QString(),
                                       ui::theme::sheet(QStringLiteral(
                                           "color: @mutedText; font-size: @size.caption;")));
                // One line, cut with an ellipsis.
                subtitle->setText(
                    subtitle->fontMetrics().elidedText(entry.subtitle, Qt::ElideRight, 500));
                texts->addWidget(subtitle);
            }
            rowLayout->addLayout(texts, 1);
            if (entry.icon != chatmenu::MaterialIcon::none) {
                auto* icon = new QLabel();
                const bool locked = entry.icon == chatmenu::MaterialIcon::lock;
                icon->setPixmap(ui::glyphIcon(locked ? ui::Glyph::lock : ui::Glyph::forward,
                                              locked ? kMuted : kBlue)
                                    .pixmap(18, 18));
                icon->setAttribute(Qt::WA_TransparentForMouseEvents);
                // The lock says something the row's texts do not, so it comes with words; the
                // forward glyph adds nothing to a name already read out.
                if (locked)
                    ui::showStateIcon(icon, icon->pixmap(), QStringLiteral("不可预览"));
                else
                    ui::markDecorative(icon);
                rowLayout->addWidget(icon);
            }
            lines->addWidget(row);
        }
    }
    // Takes up the spare height when the rows are fewer than the viewport holds, so they stay at
    // the top instead of spreading.
    lines->addStretch();
    // Handed over once its layout is in place, as a scroll area does not show a widget whose
    // layout is added afterwards.
    m_content->setWidget(list);
}

}  // namespace taliro::chat
