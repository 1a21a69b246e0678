/*
 * Paints one alert as a rounded white card: a coloured circle with the level on the left, and
 * title, subtitle and action as three lines beside it. paint takes the whole card from
 * AlertListModel instead of asking for data roles one by one, and sizeHint reserves the fixed
 * height that paint divides up. Text too long for its place is shortened with an ellipsis, so a
 * row's height never depends on its content.
 */
#include "features/subject_planning/alert_card_delegate.h"

#include "features/subject_planning/alert_list_model.h"
#include "features/subject_planning/operations_card_metrics.h"
#include "ui/accessibility.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QPainter>

#include <algorithm>

namespace taliro::subject_planning {

using namespace operations_cards;

QSize AlertCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return ui::listRowSize(kHeight);
}

void AlertCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The cast needs the view to sit directly on an AlertListModel; through a proxy model it gives
    // null and the row stays blank.
    const auto* model = qobject_cast<const AlertListModel*>(index.model());
    const AlertCard* card = model ? model->rowAt(index.row()) : nullptr;
    if (!card)
        return;
    // Saved after the early return, so each save meets its restore and no pen, brush or font leaks
    // into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half pixels put the 1-pixel outline on whole pixels, and the other 10 at the bottom are
    // the gap to the next card: a rect 104 high gives a frame 93 high.
    const QRectF frame = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -10.5);
    painter->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(frame, 14, 14);
    // Comes after the white fill, which would otherwise cover it.
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*painter, frame, 14);

    const QRect inner = frame.toRect().adjusted(kPadding, 12, -kPadding, -12);
    const QRect avatar(inner.left(), frame.toRect().center().y() - kAvatar / 2, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(
        ui::theme::color(card->high ? ui::theme::kUrgentAlertFill : ui::theme::kAlertFill));
    painter->drawEllipse(avatar);
    const QFont levelFont
        = ui::theme::pixelFont(option.font, ui::theme::type::kLarge, ui::theme::type::kBold);
    painter->setFont(levelFont);
    painter->setPen(
        ui::theme::color(card->high ? ui::theme::kUrgentAlertInk : ui::theme::kAlertInk));
    painter->drawText(avatar, Qt::AlignCenter,
                      QFontMetrics(levelFont).elidedText(card->level, Qt::ElideRight, kAvatar - 4));

    // QRect::right() is left + width - 1, so 13 pixels stay free between circle and text.
    const int left = avatar.right() + 14;
    // Keeps the width positive when the view is narrower than the circle and paddings.
    const int width = std::max(10, inner.right() - left);
    int top = inner.top();
    const QFont title = ui::theme::pixelFont(option.font, ui::theme::type::kSubtitle,
                                             ui::theme::type::kExtraBold);
    const QFont plain = ui::theme::pixelFont(option.font, ui::theme::type::kSmall);
    painter->setFont(title);
    painter->setPen(ui::theme::color(ui::theme::kText));
    painter->drawText(QRect(left, top, width, 26), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(card->title, Qt::ElideRight, width));
    top += 26;
    painter->setFont(plain);
    painter->setPen(ui::theme::color(ui::theme::kMutedText));
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(plain).elidedText(card->subtitle, Qt::ElideRight, width));
    top += kLine;
    painter->setPen(ui::theme::color(ui::theme::kAlertDetail));  // blue-grey
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(plain).elidedText(card->action, Qt::ElideRight, width));
    painter->restore();
}

}  // namespace taliro::subject_planning
