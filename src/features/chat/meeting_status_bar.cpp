/*
 * Shows the running meeting in a strip and asks before it is ended. setMeeting takes the meeting
 * as JSON and keeps the uncut title and detail; elide() cuts both to the labels' current widths,
 * then and after each resize. The two buttons just pass their clicks on as signals, so leaving and
 * ending happen with whoever is connected. askEndMeeting is independent of the strip and hands its
 * result to a callback.
 */
#include "features/chat/meeting_status_bar.h"

#include "core/chat/chat_meeting_flow.h"
#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"

#include "ui/dialog_dismissal.h"
#include "ui/theme/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::chat {

MeetingStatusBar::MeetingStatusBar(QWidget* parent) : QFrame(parent)
{
    // The style sheet below selects by this name. QLabel is a QFrame too, so a rule for plain
    // QFrame would also draw the bottom border under the labels.
    setObjectName(QStringLiteral("chat-meeting-bar"));
    setFixedHeight(kHeight);
    setStyleSheet(ui::theme::sheet(QStringLiteral("QFrame#chat-meeting-bar{background:@accentTint;"
                                                  "border-bottom:1px solid @accentSoftOutline;}")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto* icon = new QLabel();
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(ui::theme::sheet(QStringLiteral("background:@accent;border-radius:10px;")));
    icon->setPixmap(ui::glyphIcon(ui::Glyph::video, Qt::white).pixmap(20, 20));
    ui::markDecorative(icon);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel();
    m_title->setObjectName(QStringLiteral("chat-meeting-bar-title"));
    // The room and the readiness text come from JSON; as plain text, markup in them is shown
    // literally and not rendered.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-weight:@weight.bold;color:@text;")));
    // With Ignored the label's text has no say in the width: a long title cannot widen the strip,
    // and the stretch of the texts column gives the label the width that elide() cuts to.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail = new QLabel();
    m_detail->setObjectName(QStringLiteral("chat-meeting-bar-detail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.caption;color:@mutedText;")));
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_leave = new QPushButton(ui::glyphIcon(ui::Glyph::logout, ui::theme::color(ui::theme::kSeed)),
                              QStringLiteral("离开"));
    m_leave->setObjectName(QStringLiteral("chat-meeting-leave"));
    ui::setButtonKind(m_leave, ui::ButtonKind::outlined);
    m_end = new QPushButton(ui::glyphIcon(ui::Glyph::power, Qt::white), QStringLiteral("结束"));
    m_end->setObjectName(QStringLiteral("chat-meeting-end"));
    m_end->setStyleSheet(
        ui::theme::sheet(QStringLiteral(
            "QPushButton{background:@danger;color:white;border:none;border-radius:8px;"
            "padding:6px 14px;font-weight:@weight.bold;}"
            "QPushButton:disabled{background:@dangerSoft;}"))
        + ui::focusOutlineRule(QStringLiteral("QPushButton")));
    row->addWidget(m_leave);
    row->addWidget(m_end);
    connect(m_leave, &QPushButton::clicked, this, &MeetingStatusBar::leaveRequested);
    connect(m_end, &QPushButton::clicked, this, &MeetingStatusBar::endRequested);
    hide();
}

void MeetingStatusBar::setMeeting(const std::optional<JsonObject>& meeting, bool busy)
{
    // Without a meeting the hidden widgets keep their old texts and button states; the next
    // meeting sets them all again.
    setVisible(bool(meeting));
    if (!meeting)
        return;
    m_fullTitle = QStringLiteral("正在会议中 · 房间 ") + textValue(field(*meeting, "roomId"));
    QString ready = textValue(field(*meeting, "readyText"));
    if (ready.isEmpty())
        ready = QStringLiteral("会议可用");
    // An empty readyText with recordingReady true gives "会议可用 · 可录制回放".
    if (isJsonTrue(*meeting, "recordingReady"))
        ready += QStringLiteral(" · 可录制回放");
    m_fullDetail = ready;
    // The labels may show cut texts, so the full ones go to the accessible names.
    m_title->setAccessibleName(m_fullTitle);
    m_detail->setAccessibleName(m_fullDetail);
    m_leave->setEnabled(!busy);
    m_end->setVisible(isJsonTrue(*meeting, "canEnd"));
    m_end->setEnabled(!busy);
    // A new text alone does not resize the strip, so the cut cannot be left to resizeEvent.
    elide();
}

void MeetingStatusBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elide();
}

void MeetingStatusBar::elide()
{
    // The cut starts from the full text, not from the label's, so that widening the strip brings
    // characters back.
    m_title->setText(QFontMetrics(m_title->font())
                         .elidedText(m_fullTitle, Qt::ElideRight, std::max(0, m_title->width())));
    m_detail->setText(
        QFontMetrics(m_detail->font())
            .elidedText(m_fullDetail, Qt::ElideRight, std::max(0, m_detail->width())));
}

void askEndMeeting(QWidget* parent, std::function<void(bool)> answer)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("chat-meeting-end-dialog"));
    dialog->setWindowTitle(QStringLiteral("结束会议"));
    // The dialog frees itself on closing; the raw pointers here must not be kept beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("结束会议"));
    title->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.cardTitle;font-weight:@weight.bold;")));
    auto* text = new QLabel(
        QStringLiteral("结束后，群里这张会议卡片会变为已结束，成员不能再加入该房间。"));
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(title);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("chat-meeting-end-cancel"));
    ui::setButtonKind(cancel, ui::ButtonKind::outlined);
    auto* confirm = new QPushButton(QStringLiteral("结束会议"));
    confirm->setObjectName(QStringLiteral("chat-meeting-end-confirm"));
    ui::setButtonKind(confirm, ui::ButtonKind::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // finished comes for accept and reject alike, so one connection serves both buttons and a
    // dismissal. The callback moves into the connection and lives as long as the dialog; it is
    // called unchecked and must not be empty.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) {
        answer(result == QDialog::Accepted);
    });
    ui::openDismissibleDialog(dialog);
    // "取消" was added first and would come first in the focus order; this puts the focus on the
    // confirming button.
    confirm->setFocus();
}

}  // namespace taliro::chat
