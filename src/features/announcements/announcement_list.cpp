/*
 * Keeps the announcement cards as model rows and paints each with a title, a status chip, a
 * details line and up to two lines of description. The model answers text and accessibility roles
 * from a card, while the delegate casts the index's model back to AnnouncementListModel and reads
 * the card itself. Sizing and painting share textWidth() and the small font, so the height
 * reserved for a row follows the lines drawn in it. That height depends on the row's width, so a
 * new width needs new size hints.
 */
#include "features/announcements/announcement_list.h"

#include "ui/accessibility.h"
#include "ui/card_frame.h"
#include "ui/list_row_size.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::announcements {

namespace {

constexpr int kGap = 10;
constexpr int kPadding = 16;
constexpr int kLine = 20;
const QString kMenuName = QStringLiteral("喜报操作");

// The card's inner box: its frame less the padding.
QRect innerBox(const QRect& row)
{
    // The frame is rounded to whole pixels before the padding comes off, so paint() and menuRect()
    // work from the same integer corner.
    return ui::cardFrameRect(row, kGap).toRect().adjusted(kPadding, 14, -kPadding, -14);
}

// The width the title, details and description lines get in a card of `rowWidth`: the card's
// padding and the menu's "⋯" at the right are left out.
int textWidth(int rowWidth)
{
    // The 28 is the width of menuRect()'s box and the 12 keeps text clear of it. In all 74 px go:
    // a row 600 px wide leaves 526 px.
    return rowWidth - 2 - 2 * kPadding - 28 - 12;
}

// The description takes one line when it fits, else two (the second cut with an ellipsis).
int descriptionLines(const QString& description, const QFontMetrics& metrics, int width)
{
    if (description.isEmpty())
        return 0;
    return metrics.horizontalAdvance(description) <= width ? 1 : 2;
}

}  // namespace

void AnnouncementListModel::setCards(std::vector<ManagementCard> cards)
{
    replaceRows(std::move(cards));
}

QVariant AnnouncementListModel::data(const QModelIndex& index, int role) const
{
    // Counted before the row check, so a request for a row without a card counts too.
    ++m_dataCalls;
    const ManagementCard* card = cardAt(index.row());
    if (!card)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return card->title;
    case Qt::AccessibleTextRole:
        // What the card's first two lines say; the text below them is its description, and its
        // "⋯" a control of its own.
        return QStringList{card->title, card->statusLabel, card->details}.join(
            QStringLiteral("，"));
    case Qt::AccessibleDescriptionRole:
        return card->description;
    case Qt::ToolTipRole:
        return kMenuName;
    case ui::RowControlsRole:
        return QStringList{kMenuName};
    case KeyRole:
        // The page gives a row's menu this same string as its object name, so the prefix has to
        // match the one in openActions().
        return QStringLiteral("announcement-actions-") + card->id;
    default:
        return {};
    }
}

QRect AnnouncementCardDelegate::menuRect(const QRect& row)
{
    const QRect inner = innerBox(row);
    // QRect::right() is the last column inside the box, so with an inner box over columns 0 to 99
    // the menu covers 71 to 98.
    return {inner.right() - 28, inner.top(), 28, 28};
}

QSize AnnouncementCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AnnouncementListModel*>(index.model());
    const ManagementCard* card = model ? model->cardAt(index.row()) : nullptr;
    // The card is as tall as its description's lines at the row's width.
    const QFontMetrics plain(ui::theme::pixelFont(option.font, ui::theme::type::kSmall));
    const int lines = card
        ? descriptionLines(card->description, plain, textWidth(ui::listRowWidth(option)))
        : 0;
    // With the gap, rows come to 86 px without a description, 108 px with one line and 128 px with
    // two.
    return ui::listRowSize((lines == 0 ? 76 : 78 + kLine * lines) + kGap);
}

void AnnouncementCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AnnouncementListModel*>(index.model());
    const ManagementCard* card = model ? model->cardAt(index.row()) : nullptr;
    if (!card)
        return;
    // The view hands the same painter on to other rows, so the pen, brush, font and hint set below
    // are undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    ui::paintCardFrame(*painter, option, kGap, 14);

    const QRect inner = innerBox(option.rect);
    const QColor ink = ui::theme::color(ui::theme::kText);
    const QColor muted = ui::theme::color(ui::theme::kMutedText);
    const QFont bold
        = ui::theme::pixelFont(option.font, ui::theme::type::kLarge, ui::theme::type::kExtraBold);
    const QFont plain = ui::theme::pixelFont(option.font, ui::theme::type::kSmall);
    const QFontMetrics plainMetrics(plain);

    // The menu's "⋯" at the right.
    const QRect menu = menuRect(option.rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(muted);
    for (int i = -1; i <= 1; ++i)
        painter->drawEllipse(QPointF(menu.center().x() + i * 6, menu.center().y()), 2, 2);

    painter->setFont(bold);
    const QFontMetrics boldMetrics(bold);
    const int available = textWidth(option.rect.width());
    const int chipWidth = plainMetrics.horizontalAdvance(card->statusLabel) + 18;
    // The title gives way to the chip: with 526 px available and a chip of 54 px it is cut at 462
    // px, so the chip ends at 526 px at the latest.
    const QString title
        = boldMetrics.elidedText(card->title, Qt::ElideRight, available - chipWidth - 10);
    painter->setPen(ink);
    painter->drawText(QRect(inner.left(), inner.top(), available, 28),
                      Qt::AlignLeft | Qt::AlignVCenter, title);
    const QRect chip(inner.left() + boldMetrics.horizontalAdvance(title) + 10, inner.top() + 3,
                     chipWidth, 22);
    const bool published = card->status == QLatin1String("published");
    const bool retracted = card->status == QLatin1String("retracted");
    painter->setPen(Qt::NoPen);
    // A status other than published or retracted gets the pending fill and, below, the warning
    // ink.
    painter->setBrush(published       ? ui::theme::color(ui::theme::kSuccessFill)
                          : retracted ? ui::theme::color(ui::theme::kQuietFill)
                                      : ui::theme::color(ui::theme::kPendingFill));
    painter->drawRoundedRect(chip, 11, 11);
    painter->setPen(published       ? ui::theme::color(ui::theme::kSuccessDeepInk)
                        : retracted ? ui::theme::color(ui::theme::kSecondaryText)
                                    : ui::theme::color(ui::theme::kWarningInk));
    painter->setFont(plain);
    painter->drawText(chip, Qt::AlignCenter, card->statusLabel);

    painter->setPen(muted);
    painter->drawText(QRect(inner.left(), inner.top() + 30, available, 20),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      plainMetrics.elidedText(card->details, Qt::ElideRight, available));
    if (!card->description.isEmpty()) {
        painter->setPen(ink);
        const QRect box(inner.left(), inner.top() + 52, available, 40);
        QString first = card->description;
        int fit = 0;
        // Finds the longest prefix that fits by measuring one more character each time, so a line
        // may break inside a word, not just at spaces. If the whole text fits, second stays empty,
        // in keeping with the single line sizeHint() reserves.
        while (fit < first.size()
               && plainMetrics.horizontalAdvance(first.left(fit + 1)) <= available)
            ++fit;
        QString second;
        if (fit < first.size()) {
            second = plainMetrics.elidedText(first.mid(fit), Qt::ElideRight, available);
            first = first.left(fit);
        }
        painter->drawText(QRect(box.left(), box.top(), box.width(), 20),
                          Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty())
            painter->drawText(QRect(box.left(), box.top() + 20, box.width(), 20),
                              Qt::AlignLeft | Qt::AlignVCenter, second);
    }
    painter->restore();
}

}  // namespace taliro::announcements
