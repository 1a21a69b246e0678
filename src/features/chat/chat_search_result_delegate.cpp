/*
 * Draws a search hit in one pass from three texts that the model supplies under separate roles.
 * The time is measured first, and the title and preview are cut to the width it leaves. The view
 * takes the row height from sizeHint, which is the same for every row, so paint can centre its
 * contents in the rectangle it is given. Nothing is kept between two rows.
 */
#include "features/chat/chat_search_result_delegate.h"

#include "features/chat/chat_avatar.h"
#include "ui/accessibility.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::chat {

namespace {

const QColor kText = ui::theme::color(ui::theme::kText);
const QColor kMuted = ui::theme::color(ui::theme::kMutedText);
const QColor kHover = ui::theme::color(ui::theme::kSubtleFill);

}  // namespace

QSize ChatSearchResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return ui::listRowSize(kRowHeight);
}

void ChatSearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // One pixel off the top and bottom leaves a gap of 2 between the highlights of neighbouring
    // rows.
    const QRectF row = QRectF(option.rect).adjusted(0, 1, 0, -1);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kHover);
        painter->drawRoundedRect(row, 8, 8);
    }
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*painter, row, 8);

    const QString title = index.data(Qt::DisplayRole).toString();
    const QString preview = index.data(PreviewRole).toString();
    const QString time = index.data(TimeRole).toString();
    const QRectF avatar(row.left() + 4, row.center().y() - kAvatarSize / 2.0, kAvatarSize,
                        kAvatarSize);
    paintChatAvatar(*painter, avatar, title, option.font);

    const QFont timeFont = ui::theme::pixelFont(option.font, ui::theme::type::kCaption);
    const QFontMetricsF timeMetrics(timeFont);
    // Rounded up so that the box is not a fraction narrower than the text. An empty time gives 0,
    // which also drops its gap and its drawing below.
    const qreal timeWidth = time.isEmpty() ? 0 : std::ceil(timeMetrics.horizontalAdvance(time));
    const qreal right = row.right() - 8;
    const qreal left = avatar.right() + 12;
    // In a row 400 wide starting at 0, right is 392 and left is 60 (4 + 44 + 12). A time 40 wide
    // puts textRight at 340, leaving 280 for the texts; without a time they get 332.
    const qreal textRight = right - (timeWidth > 0 ? timeWidth + 12 : 0);
    const QFont titleFont
        = ui::theme::pixelFont(option.font, ui::theme::type::kBody, ui::theme::type::kBold);
    const QFont previewFont = ui::theme::pixelFont(option.font, ui::theme::type::kSmall);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF previewMetrics(previewFont);
    const qreal lines = titleMetrics.height() + 4 + previewMetrics.height();
    const qreal top = row.center().y() - lines / 2.0;
    // A row too narrow for avatar and time would give a negative width, so it stops at 0.
    const qreal textWidth = std::max<qreal>(0, textRight - left);

    painter->setFont(titleFont);
    painter->setPen(kText);
    const QRectF titleBox(left, top, textWidth, titleMetrics.height());
    painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    painter->setFont(previewFont);
    painter->setPen(kMuted);
    painter->drawText(QRectF(left, titleBox.bottom() + 4, textWidth, previewMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      previewMetrics.elidedText(preview, Qt::ElideRight, textWidth));
    // The muted pen set for the preview is still in force. The box shares the title's top and
    // height, which lines the time up with the title.
    if (timeWidth > 0) {
        painter->setFont(timeFont);
        painter->drawText(
            QRectF(right - timeWidth, titleBox.top(), timeWidth, titleMetrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, time);
    }
    painter->restore();
}

}  // namespace taliro::chat
