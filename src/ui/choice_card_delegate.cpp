/*
 * Paints a choice as a rounded card with a bold title and smaller subtitle lines, in rows of one
 * fixed height. Whether a card looks selected comes from the model's SelectedRole, not from the
 * view's selection state, while the focus ring follows the view's state.
 */
#include "ui/choice_card_delegate.h"

#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::ui {

void ChoiceCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The view paints its other rows with the same painter, so the pen, brush, font and hint set
    // here are undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half pixels keep the 1-pixel outline sharp. Cards in adjoining rows stand 4.5 + 4.5 = 9
    // pixels apart.
    const QRectF card = QRectF(option.rect).adjusted(8.5, 4.5, -8.5, -4.5);
    const bool selected = index.data(SelectedRole).toBool();
    painter->setPen(QPen(theme::color(selected ? theme::kAccentOutline : theme::kOutline), 1));
    painter->setBrush(selected ? theme::color(theme::kAccentTint)
                               : theme::color(theme::kCardBackground));
    painter->drawRoundedRect(card, 12, 12);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(theme::color(theme::kSeed), 1.5));
        painter->setBrush(Qt::NoBrush);
        // The ring lies one pixel inside the card, so its radius is 12 - 1 = 11 to keep the
        // corners parallel.
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
    }
    const QRect inner = card.toRect().adjusted(14, 10, -14, -10);
    QFont title = option.font;
    title.setBold(true);
    title.setPixelSize(theme::type::kLarge);
    painter->setFont(title);
    painter->setPen(theme::color(theme::kText));
    const QFontMetrics titleMetrics(painter->font());
    painter->drawText(QRect(inner.left(), inner.top(), inner.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                              Qt::ElideRight, inner.width()));
    // Starts again from the option's font, so the title's bold does not carry over.
    QFont small = option.font;
    small.setPixelSize(theme::type::kCaption);
    painter->setFont(small);
    painter->setPen(theme::color(theme::kMutedText));
    const QFontMetrics metrics(small);
    int y = inner.top() + titleMetrics.height() + 4;
    // Each line is elided to the card's width on its own. The row height does not grow with the
    // number of lines, so the model must keep the subtitle short enough for the card.
    for (const QString& line : index.data(SubtitleRole).toString().split(u'\n')) {
        painter->drawText(QRect(inner.left(), y, inner.width(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(line, Qt::ElideRight, inner.width()));
        y += metrics.height() + 2;
    }
    painter->restore();
}

QSize ChoiceCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return listRowSize(kHeight);
}

}  // namespace taliro::ui
