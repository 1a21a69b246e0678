/*
 * Shows pending member requests in a fixed set of row widgets. The constructor makes the rows
 * once, and render() afterwards only fills, shows or hides them. setInputs() stores the inputs and
 * derives m_pending from them; render() reads both, and also runs when the controller's busy state
 * changes and when the box is resized. A click reaches review() with a row index, which is looked
 * up in m_pending, so rows and pending requests must keep the same order.
 */
#include "features/chat/group_invite_review_list.h"

#include "core/chat/group_tools_data.h"
#include "core/chat/member_request_controller.h"
#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::chat {

GroupInviteReviewList::GroupInviteReviewList(MemberRequestController* requests, QWidget* parent)
    : QFrame(parent), m_requests(requests)
{
    // Without a controller the box still lists requests, but review() then returns without doing
    // anything.
    if (m_requests)
        connect(m_requests, &MemberRequestController::busyChanged, this,
                &GroupInviteReviewList::render);
    setObjectName(QStringLiteral("chat-invite-review"));
    setStyleSheet(
        ui::theme::sheet(QStringLiteral("QFrame#chat-invite-review{background:@warningFill;border:"
                                        "1px solid @warningOutline;border-radius:10px;}")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    auto* shield = new QLabel();
    shield->setPixmap(
        ui::glyphIcon(ui::Glyph::lock, ui::theme::color(ui::theme::kCautionInk)).pixmap(16, 16));
    ui::markDecorative(shield);
    m_heading = new QLabel();
    m_heading->setObjectName(QStringLiteral("chat-invite-review-heading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "font-weight:@weight.bold;color:@warningInk;background:transparent;border:none;")));
    head->addWidget(shield);
    head->addWidget(m_heading, 1);
    layout->addLayout(head);
    for (int i = 0; i < kShownRequests; ++i) {
        Row row;
        row.box = new QWidget();
        auto* line = new QHBoxLayout(row.box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        row.text = new QLabel();
        row.text->setObjectName(QStringLiteral("chat-invite-review-text"));
        row.text->setTextFormat(Qt::PlainText);
        // With the width ignored, a long name cannot widen the pane; the label takes what the
        // buttons leave and render() cuts the text to fit.
        row.text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row.text->setStyleSheet(
            ui::theme::sheet(QStringLiteral("color:@text;background:transparent;border:none;")));
        row.reject = new QPushButton(QStringLiteral("驳回"));
        row.reject->setObjectName(QStringLiteral("chat-invite-reject"));
        row.reject->setFlat(true);
        row.reject->setStyleSheet(
            ui::theme::sheet(QStringLiteral("QPushButton{color:@dangerInk;border:none;background:"
                                            "transparent;padding:4px 6px;}"))
            + ui::focusOutlineRule(QStringLiteral("QPushButton")));
        row.approve = new QPushButton(QStringLiteral("通过"));
        row.approve->setObjectName(QStringLiteral("chat-invite-approve"));
        ui::setButtonKind(row.approve, ui::ButtonKind::filled);
        row.waiting = new QLabel(QStringLiteral("待班主任确认"));
        row.waiting->setStyleSheet(ui::theme::sheet(QStringLiteral(
            "font-size:@size.caption;color:@mutedText;background:transparent;border:none;")));
        line->addWidget(row.text, 1);
        line->addWidget(row.reject);
        line->addWidget(row.approve);
        line->addWidget(row.waiting);
        layout->addWidget(row.box);
        // The handlers capture the position, not a request, so the same buttons serve whichever
        // request the row shows when clicked.
        connect(row.reject, &QPushButton::clicked, this,
                [this, i] { review(i, QStringLiteral("reject")); });
        connect(row.approve, &QPushButton::clicked, this,
                [this, i] { review(i, QStringLiteral("approve")); });
        m_rows.push_back(row);
    }
    // Hidden explicitly, so showing the parent does not reveal an empty box; render() shows it
    // once requests are pending.
    hide();
}

void GroupInviteReviewList::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // Taken from m_inputs after the move, as the parameter no longer holds the requests. Both
    // members must be up to date before render().
    m_pending = pendingMemberRequests(m_inputs.memberRequests);
    render();
}

bool GroupInviteReviewList::isBusy() const
{
    return m_requests && m_requests->isBusy();
}

void GroupInviteReviewList::render()
{
    setVisible(!m_pending.empty());
    // Counts all pending requests, not only the rows: with five pending the heading says 5 above
    // three rows.
    m_heading->setText(QStringLiteral("待确认邀请 ") + QString::number(m_pending.size()));
    for (int i = 0; i < kShownRequests; ++i) {
        Row& row = m_rows[std::size_t(i)];
        const bool shown = i < int(m_pending.size());
        row.box->setVisible(shown);
        if (!shown)
            continue;
        const JsonObject& request = m_pending[std::size_t(i)];
        const QString text = textValue(field(request, "invitedUserName")) + QStringLiteral(" · ")
            + roleName(textValue(field(request, "invitedUserRole")));
        // The label's own text may be cut, so the tooltip and the accessible name are made from
        // the full text.
        row.text->setToolTip(text.toHtmlEscaped());
        row.text->setAccessibleName(text);
        // One line in the room the buttons leave (the pane's width before the first layout).
        const int box = isVisible() && width() > 0 ? width() : 298;
        // A manager's row has two gaps of 6 beside the buttons, the waiting note one. With buttons
        // 40 and 60 wide this is 112, and a box of 298 less its side margins of 24 leaves 162 for
        // the text. The floor of 40 below keeps the room positive in a very narrow pane.
        const int buttons = m_inputs.canManage
            ? row.reject->sizeHint().width() + row.approve->sizeHint().width() + 12
            : row.waiting->sizeHint().width() + 6;
        const int room = std::max(40, box - 24 - buttons);
        row.text->setText(QFontMetrics(row.text->font()).elidedText(text, Qt::ElideRight, room));
        row.reject->setVisible(m_inputs.canManage);
        row.approve->setVisible(m_inputs.canManage);
        // The busy state belongs to the controller, not to a row, so one running review disables
        // the buttons of every row.
        row.reject->setEnabled(!isBusy());
        row.approve->setEnabled(!isBusy());
        row.waiting->setVisible(!m_inputs.canManage);
    }
}

// The cut text depends on the box's width, so each resize cuts it again from the full text.
void GroupInviteReviewList::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    render();
}

void GroupInviteReviewList::review(int row, const QString& action)
{
    // The index is checked against the current list, since a button knows only its position: with
    // one request pending, only row 0 passes. The busy check keeps a second review from starting
    // while one runs.
    if (!m_requests || isBusy() || row < 0 || row >= int(m_pending.size()))
        return;
    (void)m_requests->review(m_inputs.groupId, m_pending[std::size_t(row)], action);
}

}  // namespace taliro::chat
