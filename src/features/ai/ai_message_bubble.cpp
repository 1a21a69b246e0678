/*
 * Shows one conversation message as a bubble, with part of its column of widgets built at once and
 * the rest on first need. Full updates and appended fragments feed the same text widget. The
 * sender, sending and content flags meet in one function that decides which parts are visible, so
 * a change to a flag has to be followed by a call to it. Attachment and tool state lists are
 * compared with those last shown, and their rows are rebuilt only when they differ. The buttons do
 * no work of their own and only emit signals.
 */
#include "features/ai/ai_message_bubble.h"

#include "core/attachments/file_types.h"
#include "features/ai/ai_markdown_text.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/clear_layout.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::ai {

namespace {

constexpr int kBubbleWidth = 760;

}  // namespace

AiMessageBubble::AiMessageBubble(const QString& messageId, bool fromUser, QWidget* parent)
    : QWidget(parent), m_id(messageId), m_user(fromUser)
{
    setObjectName(QStringLiteral("ai-message-") + messageId);
    // Each widget is made in its parent, so the page's style sheet styles it once.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("bubble"));
    m_box->setMaximumWidth(kBubbleWidth);
    m_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Its look comes from the assistant page's sheet, by these names.
    m_box->setProperty("user", fromUser);
    // In a left-to-right layout the stretch goes before the box for the user's messages, pushing
    // them right, and after it for replies, which stay left.
    if (fromUser)
        row->addStretch(1);
    // The box and the stretch share the row 4 to 1 until the box reaches its maximum: a row of 500
    // pixels gives it about 400, while one of 1000 would give 800 and is capped at 760.
    row->addWidget(m_box, 4);
    if (!fromUser)
        row->addStretch(1);

    // From top to bottom: author, attachments, text, progress, tool states, actions; the
    // attachments, the progress and the tool states are made when a message first has them.
    auto* layout = new QVBoxLayout(m_box);
    // Kept as a member because parts made later are inserted at an index looked up in it.
    m_layout = layout;
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);
    m_author = ui::plainLabel(QString(), m_box);
    m_author->setObjectName(QStringLiteral("ai-bubble-author"));
    layout->addWidget(m_author);
    m_text = new AiMarkdownText(m_box);
    layout->addWidget(m_text);

    m_actions = new QWidget(m_box);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch();
    m_copy = new QToolButton(m_actions);
    m_copy->setObjectName(QStringLiteral("ai-copy-message-") + messageId);
    m_copy->setIcon(ui::glyphIcon(ui::Glyph::copy, ui::theme::color(ui::theme::assistant::kIcon)));
    m_copy->setToolTip(QStringLiteral("复制"));
    m_copy->setAutoRaise(true);
    ui::nameIconControl(m_copy, QStringLiteral("复制"));
    connect(m_copy, &QToolButton::clicked, this, [this] { Q_EMIT copyRequested(m_id); });
    actions->addWidget(m_copy);
    // Just one of the two buttons exists in a bubble, so m_edit stays null for a reply and m_retry
    // for a user's message.
    if (fromUser) {
        m_edit = new QToolButton(m_actions);
        m_edit->setObjectName(QStringLiteral("ai-edit-message-") + messageId);
        m_edit->setIcon(
            ui::glyphIcon(ui::Glyph::edit, ui::theme::color(ui::theme::assistant::kIcon)));
        m_edit->setToolTip(QStringLiteral("编辑并重新发送"));
        m_edit->setAutoRaise(true);
        ui::nameIconControl(m_edit, QStringLiteral("编辑并重新发送"));
        connect(m_edit, &QToolButton::clicked, this, [this] { Q_EMIT editRequested(m_id); });
        actions->addWidget(m_edit);
    } else {
        m_retry = new QPushButton(QStringLiteral("↻ 重试"), m_actions);
        m_retry->setObjectName(QStringLiteral("ai-retry-button"));
        m_retry->setFlat(true);
        connect(m_retry, &QPushButton::clicked, this, &AiMessageBubble::retryRequested);
        actions->addWidget(m_retry);
    }
    layout->addWidget(m_actions);
    // There is no content yet, so this hides the text and the actions until a message arrives.
    updateControls();
}

void AiMessageBubble::setMessage(const AiMessage& message, const QString& author)
{
    m_author->setText(author);
    if (message.attachments != m_shownAttachments) {
        m_shownAttachments = message.attachments;
        if (!m_attachments && !message.attachments.empty()) {
            m_attachments = new QWidget(m_box);
            m_attachmentLayout = new QVBoxLayout(m_attachments);
            m_attachmentLayout->setContentsMargins(0, 0, 0, 0);
            m_attachmentLayout->setSpacing(4);
            // The index of the text is looked up at this moment, which puts the chips directly
            // above it whatever has been inserted before.
            m_layout->insertWidget(m_layout->indexOf(m_text), m_attachments);
        }
        if (m_attachments)
            ui::clearLayout(m_attachmentLayout);
        for (const AiAttachment& attachment : message.attachments) {
            // Bidirectional control characters in a file name could make it display in another
            // order than it is stored, for instance with a misleading ending.
            auto* chip = ui::plainLabel(QStringLiteral("▤ ") + withoutBidiControls(attachment.name),
                                        m_attachments);
            chip->setObjectName(QStringLiteral("ai-bubble-attachment"));
            m_attachmentLayout->addWidget(chip, 0, Qt::AlignLeft);
        }
        if (m_attachments)
            m_attachments->setVisible(!message.attachments.empty());
    }
    const QString current = m_text->text();
    if (message.content != current) {
        // Text that only grew is appended: with "Hel" shown and "Hello" arriving, just "lo" is
        // added. The empty case is tested apart because every string starts with an empty one.
        if (!current.isEmpty() && message.content.startsWith(current))
            m_text->appendText(message.content.mid(current.size()));
        else
            m_text->setText(message.content);
    }
    m_hasContent = !message.content.isEmpty();
    setToolStates(message.toolStates);
    updateControls();
}

void AiMessageBubble::appendText(const QString& text)
{
    m_text->appendText(text);
    // Only the first fragment that isn't empty changes what is visible, so later ones skip the
    // update of the controls.
    if (!m_hasContent && !text.isEmpty()) {
        m_hasContent = true;
        updateControls();
    }
}

void AiMessageBubble::setToolStates(const QStringList& states)
{
    // A first call with an empty list also ends here, so a message without tool states never gets
    // the container.
    if (states == m_toolStates)
        return;
    m_toolStates = states;
    if (!m_tools) {
        m_tools = new QWidget(m_box);
        m_toolLayout = new QVBoxLayout(m_tools);
        m_toolLayout->setContentsMargins(0, 0, 0, 0);
        m_toolLayout->setSpacing(2);
        m_layout->insertWidget(m_layout->indexOf(m_actions), m_tools);
    }
    ui::clearLayout(m_toolLayout);
    for (const QString& state : states) {
        auto* line = ui::plainLabel(QStringLiteral("⚙ ") + state, m_tools);
        line->setObjectName(QStringLiteral("ai-bubble-tool-state"));
        m_toolLayout->addWidget(line);
    }
    m_tools->setVisible(!states.isEmpty());
}

void AiMessageBubble::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    updateControls();
}

void AiMessageBubble::updateControls()
{
    // Only a reply that is being sent and has no text yet waits; its first text hides the bar.
    const bool waiting = !m_user && !m_hasContent && m_sending;
    if (waiting && !m_progress) {
        m_progress = new QProgressBar(m_box);
        // An equal minimum and maximum of 0 makes Qt show a busy indicator instead of a
        // percentage.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedSize(64, 4);
        m_progress->setAccessibleName(QStringLiteral("正在回复"));
        m_layout->insertWidget(m_layout->indexOf(m_text) + 1, m_progress);
    }
    if (m_progress)
        m_progress->setVisible(waiting);
    m_text->setVisible(m_hasContent);
    const bool actions = !m_sending && m_hasContent;
    m_actions->setVisible(actions);
}

}  // namespace taliro::ai
