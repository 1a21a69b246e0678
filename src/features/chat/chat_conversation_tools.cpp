/*
 * Builds the chat's sheets and dialogs and runs the opening of attachments. Each dialog is built
 * from the controller's state at the moment of the call, opened without blocking the caller, given
 * focus where it has an obvious button, and then announced through dialogOpened. The materials
 * dialog is the one that is refilled while open, when the controller reports a new context for the
 * group it was opened for. Attachments run as coroutines, so the code after each wait first checks
 * that this object still exists. The set of message ids being opened links the file chips with
 * those coroutines.
 */
#include "features/chat/chat_conversation_tools.h"

#include "core/app_exception.h"
#include "core/api/authenticated_fetcher.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_conversation_menu.h"
#include "core/chat/chat_files.h"
#include "core/json/lenient.h"
#include "features/chat/group_materials_dialog.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/picture_viewer_dialog.h"
#include "ui/toast.h"
#include "ui/theme/theme.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QVBoxLayout>

namespace taliro::chat {

namespace {

const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kMuted = ui::theme::color(ui::theme::kMutedText);

// Pin and unpin share one glyph, so only the row's text tells them apart. The switch has no
// default label, which lets the compiler warn when a new icon is not handled; the return after it
// covers values outside the enumeration.
ui::Glyph menuGlyph(chatmenu::MenuIcon icon)
{
    switch (icon) {
    case chatmenu::MenuIcon::person:
        return ui::Glyph::person;
    case chatmenu::MenuIcon::info:
        return ui::Glyph::people;
    case chatmenu::MenuIcon::unpin:
    case chatmenu::MenuIcon::pin:
        return ui::Glyph::pin;
    case chatmenu::MenuIcon::bell:
        return ui::Glyph::bell;
    case chatmenu::MenuIcon::bellOff:
        return ui::Glyph::bellOff;
    case chatmenu::MenuIcon::clean:
        return ui::Glyph::close;
    }
    return ui::Glyph::more;
}

QLabel* iconLabel(ui::Glyph glyph, const QColor& color, int size)
{
    auto* label = new QLabel();
    label->setPixmap(ui::glyphIcon(glyph, color).pixmap(size, size));
    // The label is 4 pixels larger than the picture each way, so a 22 px icon sits centred in a 26
    // px box.
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    ui::markDecorative(label);
    return label;
}

QLabel* textLabel(const QString& text, int px, bool bold,
                  const QColor& color = ui::theme::color(ui::theme::kText))
{
    auto* label = new QLabel(text);
    // QLabel guesses the format by default and would render text that looks like HTML. Group names
    // and message excerpts pass through here, so they must be shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
            .arg(color.name())
            .arg(px)
            .arg(bold ? 700 : 400));
    return label;
}

// A dialog with a title, a content widget and one button row.
QDialog* plainDialog(QWidget* parent, const QString& title, const char* objectName)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QString::fromLatin1(objectName));
    // The dialog deletes itself once closed, so callers keep no plain pointer to it beyond the
    // opening; the materials dialog, which is kept, is held in a QPointer for the same reason.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->setWindowTitle(title);
    // Callers cast dialog->layout() back to QVBoxLayout without a check, so this has to remain a
    // vertical box layout.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* heading = textLabel(title, ui::theme::type::kSectionTitle, true);
    heading->setObjectName(QStringLiteral("dialog-title"));
    layout->addWidget(heading);
    return dialog;
}

// Appends the button row at the current end of the layout, so it must be called after the content
// has been added. The button is returned so that the caller can focus it once the dialog is open.
QPushButton* closeRow(QDialog* dialog, QVBoxLayout* layout,
                      const QString& text = QStringLiteral("关闭"))
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("dialog-close"));
    ui::setButtonKind(button, ui::ButtonKind::tonal);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(button);
    layout->addLayout(row);
    return button;
}

// The platform's address now, through the chat's fetcher; empty without one.
QString platformAddress(const ChatController& chat)
{
    const std::shared_ptr<AuthenticatedFetcher>& fetcher = chat.inputs().fetcher;
    return fetcher ? fetcher->baseUrl() : QString();
}

}  // namespace

// The view becomes the QObject parent, so this object is destroyed with it. The toast host may be
// null and is checked before each use; the controller is used unchecked and must outlive this
// object.
ChatConversationTools::ChatConversationTools(ChatController* chat, ui::ToastHost* toast,
                                             QWidget* view)
    : QObject(view), m_chat(chat), m_toast(toast), m_view(view), m_clock(systemNow)
{
    connect(m_chat, &ChatController::groupContextChanged, this,
            &ChatConversationTools::onGroupContextChanged);
}

ChatConversationTools::~ChatConversationTools() = default;

// ---- the conversation menu ----

void ChatConversationTools::showConversationMenu()
{
    // The rows are a snapshot: the open sheet does not follow later changes of the conversation.
    const std::vector<chatmenu::MenuRow> rows = chatmenu::conversationMenuRows(*m_chat);
    if (rows.empty())
        return;
    auto* sheet = new QDialog(m_view, Qt::Dialog | Qt::FramelessWindowHint);
    sheet->setObjectName(QStringLiteral("chat-conversation-menu"));
    sheet->setAttribute(Qt::WA_DeleteOnClose, true);
    sheet->setAccessibleName(QStringLiteral("会话菜单"));
    // The row rules select on the menuRow property, which sets these buttons apart from other push
    // buttons; the focus outline is appended for the same selector, so the two must be changed
    // together.
    sheet->setStyleSheet(ui::theme::sheet(QStringLiteral(
                             "#chat-conversation-menu { background: white; border: 1px solid "
                             "@outline; border-radius: 16px; }"
                             "QPushButton[menuRow=\"true\"] { background: white; border: none; "
                             "border-radius: 10px; text-align: left; }"
                             "QPushButton[menuRow=\"true\"]:hover { background: @quietFill; }"))
                         + ui::focusOutlineRule(QStringLiteral("QPushButton[menuRow=\"true\"]")));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(12, 12, 12, 16);
    layout->setSpacing(2);
    auto* handle = new QFrame();
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(
        ui::theme::sheet(QStringLiteral("background: @strongOutline; border-radius: 2px;")));
    ui::markDecorative(handle);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    QPushButton* first = nullptr;
    for (const chatmenu::MenuRow& row : rows) {
        auto* button = new QPushButton();
        // Must match the selector of the sheet's style above, or the row falls back to the
        // ordinary button look.
        button->setProperty("menuRow", true);
        button->setObjectName(QStringLiteral("chat-menu-row-%1").arg(int(row.kind)));
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(row.subtitle.isEmpty() ? 52 : 62);
        // The button has no text of its own, since title and subtitle are child labels. Without
        // this name a screen reader would have nothing to read for the row.
        button->setAccessibleName(
            row.subtitle.isEmpty() ? row.title : row.title + QStringLiteral("，") + row.subtitle);
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(14);
        line->addWidget(iconLabel(
            menuGlyph(row.icon),
            row.kind == chatmenu::MenuRowKind::clear ? ui::theme::color(ui::theme::kDanger) : kBlue,
            22));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = textLabel(row.title, ui::theme::type::kLarge, true);
        // Clicks and hovering over the text go straight to the button beneath, so the whole row
        // acts as one control.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        if (!row.subtitle.isEmpty()) {
            auto* subtitle = textLabel(row.subtitle, ui::theme::type::kCaption, false, kMuted);
            subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(subtitle);
        }
        line->addLayout(texts, 1);
        // Copied by value because `row` refers into the local vector, which is gone by the time
        // the button is clicked.
        const chatmenu::MenuRowKind kind = row.kind;
        // Accepting the sheet only schedules its deletion for the event loop, so the button that
        // is handling this click still exists while the chosen action runs. Closing first also
        // keeps a dialog opened by the action from appearing over the sheet.
        connect(button, &QPushButton::clicked, this, [this, sheet, kind] {
            // The sheet closes first, then the row acts.
            sheet->accept();
            switch (kind) {
            case chatmenu::MenuRowKind::information:
                showConversationInfo();
                break;
            case chatmenu::MenuRowKind::pin:
                togglePinned();
                break;
            case chatmenu::MenuRowKind::mute:
                toggleMuted();
                break;
            case chatmenu::MenuRowKind::clear:
                confirmClearLocalConversation();
                break;
            }
        });
        layout->addWidget(button);
        if (!first)
            first = button;
    }
    // Sized to its content, at the bottom of the window.
    QWidget* window = m_view->window();
    const QRect area = window->geometry();
    // The sheet leaves 24 pixels at each side, within 320 to 560: a window 1000 wide gives 560,
    // one 500 wide gives 452, and one 340 wide gives 320 although only 292 would leave the
    // margins.
    const int width = std::min(560, std::max(320, area.width() - 48));
    sheet->setFixedWidth(width);
    // The height is needed to place the sheet above the window's bottom edge, and it depends on
    // the width, so the order is width, size, then move.
    sheet->adjustSize();
    sheet->move(area.left() + (area.width() - width) / 2, area.bottom() - sheet->height() - 8);
    ui::openDismissibleDialog(sheet);
    if (first)
        first->setFocus();
    Q_EMIT dialogOpened(sheet);
}

void ChatConversationTools::togglePinned()
{
    chatmenu::togglePinned(*m_chat);
}

void ChatConversationTools::toggleMuted()
{
    chatmenu::toggleMuted(*m_chat);
}

void ChatConversationTools::confirmClearLocalConversation()
{
    // The menu is not the only way in, as this method is public, so the selection is checked here
    // as well.
    if (!m_chat->selectedId())
        return;
    auto* dialog = plainDialog(m_view, chatmenu::kClearTitle, "chat-clear-dialog");
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* body = textLabel(chatmenu::kClearText, ui::theme::type::kBody, false,
                           ui::theme::color(ui::theme::kStrongText));
    body->setWordWrap(true);
    body->setMinimumWidth(380);
    layout->addWidget(body);
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("chat-clear-cancel"));
    ui::setButtonKind(cancel, ui::ButtonKind::outlined);
    auto* confirm = new QPushButton(chatmenu::kClearConfirm);
    confirm->setObjectName(QStringLiteral("chat-clear-confirm"));
    ui::setButtonKind(confirm, ui::ButtonKind::filled);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The conversation asked about is the one selected now, even if the selection moves meanwhile.
    const QString key = m_chat->currentConversationKey();
    // The clearing call works on whichever conversation is current, so it runs only when the key
    // still equals the one captured at opening; otherwise confirming does nothing. The clock is
    // read at confirmation, so messages that arrived while the dialog was open fall before the
    // mark's time.
    connect(dialog, &QDialog::accepted, this, [this, key] {
        if (m_chat->currentConversationKey() == key)
            chatmenu::clearLocalConversation(*m_chat, localDateTimeOf(m_clock()));
    });
    ui::openDismissibleDialog(dialog);
    // With the focus on the cancelling button, a reflexive Enter or Space dismisses the question
    // instead of clearing the conversation.
    cancel->setFocus();
    Q_EMIT dialogOpened(dialog);
}

void ChatConversationTools::showConversationInfo()
{
    if (!m_chat->selectedId())
        return;
    const chatmenu::ConversationInfo info = chatmenu::conversationInfo(*m_chat);
    auto* dialog = plainDialog(m_view, info.title, "chat-info-dialog");
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    for (const chatmenu::InfoLine& line : info.lines) {
        // Label and value are joined with nothing in between, so any separator has to come with
        // one of the two strings.
        auto* label = textLabel(line.label + line.value, ui::theme::type::kBody, false,
                                ui::theme::color(ui::theme::kStrongText));
        label->setMinimumWidth(300);
        layout->addWidget(label);
        layout->addSpacing(4);
    }
    QPushButton* close = closeRow(dialog, layout);
    ui::openDismissibleDialog(dialog);
    close->setFocus();
    Q_EMIT dialogOpened(dialog);
}

void ChatConversationTools::openGroupHistoryDialog()
{
    const std::optional<JsonObject> group = m_chat->selectedGroup();
    if (!group)
        return;
    // The rows are computed once from the messages the controller holds now; messages arriving
    // later do not appear until the dialog is opened again.
    const std::vector<chatmenu::HistoryRow> rows = chatmenu::groupHistoryRows(m_chat->messages());
    auto* dialog
        = plainDialog(m_view, textValue(field(*group, "name")) + QStringLiteral(" · 聊天记录"),
                      "chat-history-dialog");
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* content = new QScrollArea();
    content->setObjectName(QStringLiteral("chat-history-content"));
    content->setFixedSize(640, 480);
    // The list is stretched to the width of the scroll area, which makes long subtitles wrap. With
    // the horizontal scroll bar switched off, anything wider would be cut.
    content->setWidgetResizable(true);
    content->setFrameShape(QFrame::NoFrame);
    content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (rows.empty()) {
        auto* empty
            = textLabel(QStringLiteral("暂无聊天记录"), ui::theme::type::kBody, false, kMuted);
        empty->setAlignment(Qt::AlignCenter);
        content->setWidget(empty);
    } else {
        auto* list = new QWidget();
        auto* lines = new QVBoxLayout(list);
        lines->setContentsMargins(0, 0, 8, 0);
        lines->setSpacing(0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Dividers go before every row but the first, so three rows get two dividers and none
            // hangs at either end.
            if (i > 0) {
                auto* divider = new QFrame();
                divider->setFrameShape(QFrame::HLine);
                divider->setStyleSheet(ui::theme::sheet(QStringLiteral("color: @outline;")));
                ui::markDecorative(divider);
                lines->addWidget(divider);
            }
            auto* row = new QWidget();
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(4, 8, 4, 8);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            texts->addWidget(textLabel(rows[i].title, ui::theme::type::kBody, true));
            auto* subtitle = textLabel(rows[i].subtitle, ui::theme::type::kSmall, false,
                                       ui::theme::color(ui::theme::kStrongText));
            subtitle->setWordWrap(true);
            // At most three lines.
            subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 3 + 2);
            texts->addWidget(subtitle);
            rowLayout->addLayout(texts, 1);
            auto* time = textLabel(rows[i].time, ui::theme::type::kMicro, false, kMuted);
            rowLayout->addWidget(time, 0, Qt::AlignTop);
            row->setAccessibleName(rows[i].title + QStringLiteral("，") + rows[i].subtitle
                                   + QStringLiteral("，") + rows[i].time);
            lines->addWidget(row);
        }
        // Takes up the leftover height, so that a short history stays at the top instead of being
        // spread over the 480 pixels.
        lines->addStretch();
        content->setWidget(list);
    }
    layout->addWidget(content);
    QPushButton* close = closeRow(dialog, layout);
    ui::openDismissibleDialog(dialog);
    close->setFocus();
    Q_EMIT dialogOpened(dialog);
}

// ---- group materials ----

void ChatConversationTools::openGroupFilesDialog()
{
    const std::optional<JsonObject> group = m_chat->selectedGroup();
    if (!group)
        return;
    // The id is stored before the load is requested because onGroupContextChanged compares against
    // it; a context reported at once would otherwise be measured against the previous group.
    m_materialsGroupId = textValue(field(*group, "id"));
    m_chat->loadGroupContext(ChatContextTab::materials, m_materialsGroupId);
    // At most one materials dialog stays open: the earlier one is closed before the pointer moves
    // on to the new one.
    if (m_materials)
        m_materials->close();
    auto* dialog = new GroupMaterialsDialog(
        textValue(field(*group, "name")) + QStringLiteral(" · 群资料"), m_view);
    m_materials = dialog;
    // The returned task is dropped on purpose: a QCoro task starts running at once and carries on
    // after its handle is gone. The dialog is passed as the context, so pictures open over it and
    // not over the page behind.
    connect(dialog, &GroupMaterialsDialog::rowOpened, this,
            [this, dialog](const QString& name, const QString& mime, const QString& url) {
                // A failed download from a row ends quietly; the row stays as it was.
                openAttachment(dialog, name, mime, url, false);
            });
    // Fills the dialog from the messages and whatever context is already loaded, so it is not
    // blank while the request runs; the controller's signal fills it again later.
    refreshMaterials();
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

void ChatConversationTools::onGroupContextChanged(ChatContextTab tab, const QString& groupId)
{
    // A context for another tab or another group is ignored. The second case arises when a slow
    // answer arrives after the dialog was opened for a different group.
    if (tab == ChatContextTab::materials && m_materials && groupId == m_materialsGroupId)
        refreshMaterials();
}

void ChatConversationTools::refreshMaterials()
{
    // The QPointer turns null when the dialog has been deleted, so a late answer ends here.
    if (!m_materials)
        return;
    // The address is read on each refresh, so the sections are always built with the one in force
    // at that time.
    const QString baseUrl = platformAddress(*m_chat);
    m_materials->setSections(chatmenu::materialSections(
        m_chat->messages(), m_chat->groupContext(ChatContextTab::materials, m_materialsGroupId),
        baseUrl));
}

// ---- files ----

void ChatConversationTools::sendFile()
{
    m_chat->sends().sendPickedFiles();
}

// Ignores a further click while the same message's file is still being opened. Different messages
// can be opened side by side, since the set is keyed by message id.
void ChatConversationTools::openMessageFile(const JsonObject& message)
{
    const QString id = textValue(field(message, "id"));
    if (m_opening.contains(id))
        return;
    runOpenMessageFile(message);
}

// The message is taken by value because the coroutine goes on after the caller has returned, when
// a reference into the message list could already be dangling.
QCoro::Task<void> ChatConversationTools::runOpenMessageFile(JsonObject message)
{
    QPointer<ChatConversationTools> self(this);
    const QString id = textValue(field(message, "id"));
    const QString url = chatfiles::messageFileUrl(platformAddress(*m_chat), message);
    // Leaves before the id is registered; registering first would keep the message marked as
    // opening for good.
    if (url.isEmpty())
        co_return;
    // This runs before the first wait, still inside the caller's call, so a second click already
    // finds the id in the set.
    m_opening.insert(id);
    Q_EMIT openingChanged();
    co_await openAttachment(m_view, textValue(field(message, "fileOriginalName")),
                            textValue(field(message, "fileMimeType")), url);
    if (!self)
        co_return;
    // A failed download also gets here, because openAttachment handles the exception itself, and
    // the chip becomes usable again.
    m_opening.remove(id);
    Q_EMIT openingChanged();
}

// All arguments are values, as they must survive the wait in the coroutine's own frame. The
// context is a QPointer because the dialog it names can be closed while the download runs.
QCoro::Task<void> ChatConversationTools::openAttachment(QPointer<QWidget> context, QString fileName,
                                                        QString mimeType, QString url,
                                                        bool reportFailure)
{
    QPointer<ChatConversationTools> self(this);
    AttachmentOpener opener;
    opener.fetcher = m_chat->inputs().fetcher;
    opener.desktop = m_chat->inputs().opener;
    opener.showPicture = ui::pictureViewerIn(context);
    AttachmentRequest request{fileName, mimeType, url};
    const AttachmentTexts texts = chatfiles::attachmentTexts();
    try {
        const AttachmentOpenOutcome outcome
            = co_await taliro::openAttachment(opener, request, texts);
        // The object may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        // Only a file that was merely saved needs a message, since the user would not otherwise
        // know where it went; other outcomes end without one.
        if (outcome.kind == AttachmentOpenOutcome::Kind::saved && m_toast)
            m_toast->showToast(kSavedToPrefix + outcome.path);
    } catch (...) {
        // The text has to be made inside the handler, where std::current_exception still refers to
        // the failure. It is passed on only if this object lives and the caller asked for a
        // report.
        const QString text = failureText(std::current_exception(), FailureWording::readable);
        if (self && reportFailure)
            showAttachmentFailure(text);
    }
}

void ChatConversationTools::showAttachmentFailure(const QString& text)
{
    if (m_toast)
        m_toast->showToast(chatfiles::kOpenFailedPrefix + text);
}

void ChatConversationTools::openDelivery(const JsonObject& message)
{
    // A message without a plan id, or a page without a delivery handler, makes the click do
    // nothing.
    const QString planId = textValue(field(message, "planId"));
    // A copy: opening the delivery view feeds this page new inputs, which replace the original.
    if (const auto open = m_chat->inputs().onOpenDelivery; open && !planId.isEmpty())
        open(planId);
}

}  // namespace taliro::chat
