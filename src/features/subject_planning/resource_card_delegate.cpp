/*
 * Paints a resource card and works out where its two icon buttons sit. buttonRect() is the one
 * source of the button positions: paint() draws from it, and being static it lets a view test
 * clicks against the same places. sizeHint() and paint() both count three text lines for a row
 * with a file and two otherwise, so they have to change together.
 */
#include "features/subject_planning/resource_card_delegate.h"

#include "features/subject_planning/operations_card_metrics.h"
#include "features/subject_planning/resource_list_model.h"
#include "ui/accessibility.h"
#include "ui/card_frame.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QPainter>

#include <algorithm>

namespace taliro::subject_planning {

using namespace operations_cards;

// Works back from the card's right edge: button 1 sits against the padding, button 0 another 36 +
// 6 = 42 pixels to the left. The gap is cut off first so that the buttons are centred on the card
// and not on the whole row. The + 1 is needed because QRect::right() is the last column inside the
// rectangle, left + width - 1.
QRect ResourceCardDelegate::buttonRect(const QRect& rect, int button)
{
    const QRect frame = rect.adjusted(0, 0, 0, -kGap);
    const int right = frame.right() - kPadding - (1 - button) * (kButtonSize + 6);
    return QRect(right - kButtonSize + 1, frame.center().y() - kButtonSize / 2, kButtonSize,
                 kButtonSize);
}

QSize ResourceCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Read through the role, so sizing needs no cast to the model, unlike paint().
    const bool file = index.data(ResourceListModel::HasFileRole).toBool();
    return ui::listRowSize(2 * kPadding + (file ? 3 : 2) * kLine + kGap);
}

void ResourceCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ResourceListModel*>(index.model());
    const ResourceRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF frame = ui::paintCardFrame(*painter, option, kGap, 14);

    const QColor primary = ui::theme::color(ui::theme::kSeed);
    const QRect inner = frame.toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRect avatar(inner.left(), frame.toRect().center().y() - kAvatar / 2, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
    painter->drawEllipse(avatar);
    ui::paintGlyph(*painter, QRectF(avatar).adjusted(10, 10, -10, -10),
                   row->hasFile ? ui::Glyph::file : ui::Glyph::book, primary);

    int right = inner.right();
    if (model->actionsShown()) {
        for (int button = 0; button < 2; ++button) {
            const QRect box = buttonRect(option.rect, button);
            // The model remembers a chosen button even when the row has no focus; the highlight
            // needs both.
            const bool focused = (option.state & QStyle::State_HasFocus)
                && model->focusedButton(index.row()) == button;
            painter->setPen(Qt::NoPen);
            painter->setBrush(focused ? ui::theme::color(ui::theme::kAccentTintStrong)
                                      : ui::theme::color(ui::theme::kQuietFill));
            painter->drawEllipse(box);
            if (focused)
                ui::paintFocusOutline(*painter, QRectF(box), kButtonSize / 2.0);
            // Disabled comes first, so the delete button loses its danger colour too while actions
            // are off.
            const QColor ink = !model->actionsEnabled() ? ui::theme::color(ui::theme::kFaintText)
                : button == ResourceListModel::deleteButton ? ui::theme::color(ui::theme::kDanger)
                                                            : primary;
            ui::paintGlyph(
                *painter, QRectF(box).adjusted(9, 9, -9, -9),
                button == ResourceListModel::editButton ? ui::Glyph::edit : ui::Glyph::trash, ink);
        }
        // Button 0 is the leftmost, so the text ends 12 pixels before it. Without buttons the text
        // runs to the card's padding.
        right = buttonRect(option.rect, 0).left() - 12;
    }

    const int left = avatar.right() + 14;
    // Keeps the text rectangles at a positive width when the card is too narrow for avatar,
    // buttons and text together.
    const int width = std::max(10, right - left);
    const int lines = row->hasFile ? 3 : 2;
    // Centres the block of lines on the card: two lines start one line height above the middle,
    // three start one and a half above.
    int top = frame.toRect().center().y() - lines * kLine / 2;
    const QFont bold
        = ui::theme::pixelFont(option.font, ui::theme::type::kLarge, ui::theme::type::kExtraBold);
    const QFont plain = ui::theme::pixelFont(option.font, ui::theme::type::kSmall);
    painter->setFont(bold);
    painter->setPen(ui::theme::color(ui::theme::kText));
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(row->title, Qt::ElideRight, width));
    painter->setFont(plain);
    painter->setPen(ui::theme::color(ui::theme::kMutedText));
    const QFontMetrics metrics(plain);
    top += kLine;
    painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(row->subtitle, Qt::ElideRight, width));
    if (row->hasFile) {
        top += kLine;
        // Elided in the middle, so both the start and the end of the file line stay readable.
        painter->drawText(QRect(left, top, width, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(row->fileLine, Qt::ElideMiddle, width));
    }
    painter->restore();
}

}  // namespace taliro::subject_planning
