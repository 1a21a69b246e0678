/*
 * Supplies training cards to a list view and paints each as a framed card with a heading, a status
 * chip, an optional edit button and wrapped tiles. The model owns the cards and one edit flag for
 * all of them; the delegate reads both straight from the model instead of through roles. The
 * height from sizeHint and the positions used in paint come from the same constants and the same
 * tilesPerLine, so a change to one has to be matched in the other. editRect is shared too, so the
 * painted button and the area handed to the view stay the same.
 */
#include "features/training/training_record_list.h"

#include "ui/accessibility.h"
#include "ui/card_frame.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"

#include <QListView>
#include <QPainter>

namespace taliro::training {

namespace {

constexpr int kPadding = 16;
constexpr int kGap = 10;
constexpr int kTileSpacing = 8;
constexpr int kHeaderHeight = 50;
const QString kEditName = QStringLiteral("编辑培训记录");

// The content area of a card: its frame within the row, less the padding on all four sides. Both
// paint and editRect start from it.
QRect innerBox(const QRect& row)
{
    return ui::cardFrameRect(row, kGap).toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

}  // namespace

QRect TrainingCardDelegate::editRect(const QRect& row)
{
    const QRect inner = innerBox(row);
    // QRect::right() is the last pixel inside, so with inner.right() at 500 the button covers 468
    // to 499.
    return {inner.right() - 32, inner.top() + 4, 32, 32};
}

void TrainingRecordModel::setCards(std::vector<TrainingCard> cards, bool editable)
{
    // Compared before the flag is overwritten. The flag is then set ahead of replaceRows, so a
    // view that asks for data during the update already gets the new state.
    const bool editableChanged = editable != m_editable;
    m_editable = editable;
    // Every card shows whether it can be edited.
    replaceRows(std::move(cards), editableChanged);
}

void TrainingRecordModel::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // The flag is part of every row's data, so the whole range is reported. An empty model is
    // skipped because it has no valid first or last index.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

QVariant TrainingRecordModel::data(const QModelIndex& index, int role) const
{
    // Counts every request, including those for rows without a card; it is mutable because data()
    // is const.
    ++m_dataCalls;
    const TrainingCard* card = cardAt(index.row());
    if (!card)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return card->teacherName;
    case Qt::AccessibleTextRole:
        // The card's heading: who, the chip, the subject, stage and hours; the tiles below are
        // its description, its pencil a control of its own.
        return QStringList{card->teacherName, card->status, card->subtitle}.join(
            QStringLiteral("，"));
    case Qt::AccessibleDescriptionRole: {
        QStringList parts;
        for (const TrainingTile& tile : card->tiles)
            parts << tile.label + QLatin1Char(' ') + tile.value;
        return parts.join(QStringLiteral("，"));
    }
    case Qt::ToolTipRole:
        return m_editable ? kEditName : QVariant();
    // Names the pencil as a control of the row for as long as editing is allowed; otherwise the
    // list of controls is empty.
    case ui::RowControlsRole:
        return m_editable ? QStringList{kEditName} : QStringList{};
    case KeyRole:
        return QStringLiteral("training-record-") + card->id;
    case EditKeyRole:
        return QStringLiteral("training-edit-") + card->id;
    case EditableRole:
        return m_editable;
    default:
        return {};
    }
}

TrainingCardDelegate::TrainingCardDelegate(QListView* view) : QStyledItemDelegate(view) { }

int TrainingCardDelegate::tilesPerLine(int width) const
{
    const int inner = width - 2 * kPadding;
    // The last tile needs no spacing after it, so one spacing is added before dividing. For a
    // width of 600 the inner width is 568 and (568 + 8) / 133 gives 4 tiles. The minimum of 1
    // keeps narrow rows from causing a division by zero in the callers.
    return std::max(1, (inner + kTileSpacing) / (kTileWidth + kTileSpacing));
}

QSize TrainingCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    Q_UNUSED(index);
    const int perLine = tilesPerLine(ui::listRowWidth(option));
    // Rounds up for five tiles, whatever the card holds: at 4 per line, (5 + 3) / 4 is 2 lines,
    // and the height is 16 + 50 + 104 + 8 + 16 + 10 = 204. As the index plays no part, all rows of
    // one width are equally high, which the page's uniform item sizes depend on.
    const int lines = (5 + perLine - 1) / perLine;
    return ui::listRowSize(kPadding + kHeaderHeight + lines * kTileHeight
                           + (lines - 1) * kTileSpacing + kPadding + kGap);
}

void TrainingCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    // The cast fails for any other model, such as a proxy placed in between, and nothing is
    // painted then. Returning before save() keeps save and restore paired.
    const auto* model = qobject_cast<const TrainingRecordModel*>(index.model());
    const TrainingCard* card = model ? model->cardAt(index.row()) : nullptr;
    if (!card)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    ui::paintCardFrame(*painter, option, kGap, 16);

    const QRect inner = innerBox(option.rect);
    const QFont bold
        = ui::theme::pixelFont(option.font, ui::theme::type::kSubtitle, ui::theme::type::kBold);
    const QFont plain = ui::theme::pixelFont(option.font, ui::theme::type::kSmall);
    const QColor ink = ui::theme::color(ui::theme::kText);
    const QColor muted = ui::theme::color(ui::theme::kMutedText);

    // The heading is laid out from the right: right is the edge still free, first for the pencil
    // and then for the chip. Without a pencil the chip moves to the card's inner edge.
    int right = inner.right();
    if (model->editable()) {
        const QRect pencil = editRect(option.rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::theme::color(ui::theme::kAccentTint));
        painter->drawEllipse(pencil);
        ui::paintGlyph(*painter, QRectF(pencil).adjusted(8, 8, -8, -8), ui::Glyph::edit,
                       ui::theme::color(ui::theme::kSeed));
        right = pencil.left() - 10;
    }
    const QFontMetrics plainMetrics(plain);
    // The chip grows with its text, 10 pixels to each side, and the status is never shortened.
    const int chipWidth = plainMetrics.horizontalAdvance(card->status) + 20;
    const QRect chip(right - chipWidth, inner.top() + 8, chipWidth, 24);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
    painter->drawRoundedRect(chip, 12, 12);
    painter->setPen(ui::theme::color(ui::theme::kAccentInk));
    painter->setFont(plain);
    painter->drawText(chip, Qt::AlignCenter, card->status);

    // Name and subtitle share what is left of the chip, less a 12 pixel gap, and are elided to it.
    // With the chip at 398 and the inner edge at 16 they get 370 pixels.
    const int textWidth = chip.left() - inner.left() - 12;
    painter->setPen(ink);
    painter->setFont(bold);
    painter->drawText(QRect(inner.left(), inner.top(), textWidth, 24),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(card->teacherName, Qt::ElideRight, textWidth));
    painter->setPen(muted);
    painter->setFont(plain);
    painter->drawText(QRect(inner.left(), inner.top() + 24, textWidth, 22),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      plainMetrics.elidedText(card->subtitle, Qt::ElideRight, textWidth));

    // The wrap must agree with the one sizeHint counted, or tiles would run past the height
    // reserved for the row.
    const int perLine = tilesPerLine(option.rect.width());
    for (int i = 0; i < int(card->tiles.size()); ++i) {
        const TrainingTile& tile = card->tiles[i];
        const int column = i % perLine;
        const int line = i / perLine;
        const QRect box(inner.left() + column * (kTileWidth + kTileSpacing),
                        inner.top() + kHeaderHeight + line * (kTileHeight + kTileSpacing),
                        kTileWidth, kTileHeight);
        QColor fill
            = ui::theme::color(tile.passed ? ui::theme::kSuccessIcon : ui::theme::kNotPassed);
        // Thins the pass or fail colour to a faint tint so that the text drawn over it stays
        // readable.
        fill.setAlphaF(0.09);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 10, 10);
        painter->setPen(muted);
        painter->setFont(ui::theme::pixelFont(option.font, ui::theme::type::kCaption));
        painter->drawText(box.adjusted(10, 6, -10, -kTileHeight / 2),
                          Qt::AlignLeft | Qt::AlignVCenter, tile.label);
        painter->setPen(ink);
        painter->setFont(
            ui::theme::pixelFont(option.font, ui::theme::type::kBody, ui::theme::type::kBold));
        // The value takes the lower half of the tile; its elide width of kTileWidth - 20 matches
        // the 10 pixel insets at left and right.
        painter->drawText(
            box.adjusted(10, kTileHeight / 2 - 2, -10, -6), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(painter->font()).elidedText(tile.value, Qt::ElideRight, kTileWidth - 20));
    }
    painter->restore();
}

}  // namespace taliro::training
