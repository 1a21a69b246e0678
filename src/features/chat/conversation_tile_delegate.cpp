/*
 * Draws a sidebar row from two sources: paint() asks the model for the row's tile at that moment,
 * and prepared() supplies its texts already cut, measured and shaped. Both work from the same
 * geometry, so the room textRoom() derives from the width must equal the distance between the left
 * and right edges in paint(); a margin changed in one has to change in the other. Hover, focus and
 * selection come from the option and the tile on each paint and stay out of the cached data.
 */
#include "features/chat/conversation_tile_delegate.h"

#include "core/chat/chat_derived.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/shaped_line.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace taliro::chat {

namespace {

const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kSelectedFill = ui::theme::color(ui::theme::kAccentTint);
const QColor kSelectedBox = ui::theme::color(ui::theme::kAccentTintStrong);
const QColor kIdleBox = ui::theme::color(ui::theme::kQuietFill);
const QColor kText = ui::theme::color(ui::theme::kText);
const QColor kMuted = ui::theme::color(ui::theme::kMutedText);
const QColor kRed = ui::theme::color(ui::theme::kUnreadBadge);

}  // namespace

QSize ConversationTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return ui::listRowSize(kRowHeight);
}

namespace {

// Tiles kept at most (many screens of rows); more start the cache again.
constexpr qsizetype kPreparedLimit = 1024;

// The room of the tile's texts in a row of `width`: from the text column's left to its right.
qreal textRoom(int width)
{
    // The row is inset 8 each side, the icon box 10 + 44 + 12, the right margin 12.
    return std::max<qreal>(0, width - 16 - 66 - 12);
}

}  // namespace

// The reference points into m_prepared and holds only until the next call, which may insert or
// clear. A conversation has a single entry under kind and id, so a new width, font or text
// overwrites the old one instead of adding another.
const ConversationTileDelegate::Prepared&
ConversationTileDelegate::prepared(const ConversationTile& tile, int width, const QFont& font) const
{
    const QString key = tile.kind + u':' + tile.id;
    ConversationTile texts = tile;
    // Clearing the flag on the copy lets a selected and an unselected tile match the same entry.
    // The other fields all count in the comparison, so a new unread count or latest line rebuilds
    // it.
    texts.selected = false;
    if (const auto found = m_prepared.constFind(key); found != m_prepared.cend()
        && found->width == width && found->tile == texts && found->font == font)
        return *found;
    // The clearing has to come before the insert below, or the reference returned would point at a
    // dropped entry.
    if (m_prepared.size() >= kPreparedLimit)
        m_prepared.clear();
    Prepared p;
    p.tile = std::move(texts);
    p.width = width;
    p.font = font;
    const QFontMetrics titleMetrics(
        ui::theme::pixelFont(font, ui::theme::type::kLarge, ui::theme::type::kBold));
    const QFontMetrics smallMetrics(ui::theme::pixelFont(font, ui::theme::type::kCaption));
    const qreal room = textRoom(width);
    p.chipWidth = tile.pinned ? smallMetrics.horizontalAdvance(QStringLiteral("置顶")) + 12 : 0;
    // At width 300 the room is 300 - 16 - 66 - 12 = 206, so the tag gets at most 82.4. The title
    // of an unpinned row then has at least 206 - 82.4 - 16 = 107.6, where 16 is the two gaps of 8
    // that paint() leaves after the title and after the tag.
    p.tagWidth = std::min<qreal>(smallMetrics.horizontalAdvance(tile.tag), room * 0.4);
    const qreal titleRoom = std::max<qreal>(0, room - p.tagWidth - p.chipWidth - 16);
    const QString title = titleMetrics.elidedText(tile.title, Qt::ElideRight, int(titleRoom));
    p.titleWidth = titleMetrics.horizontalAdvance(title);
    p.title = ui::ShapedLine(title);
    // The added pixel offsets the cut to int: a limit of 82.4 becomes 83, not 82.
    p.tag = ui::ShapedLine(smallMetrics.elidedText(tile.tag, Qt::ElideRight, int(p.tagWidth + 1)));
    p.pill = unreadPillText(tile.unread);
    if (!p.pill.isEmpty()) {
        const QFont pillFont
            = ui::theme::pixelFont(font, ui::theme::type::kCaption, ui::theme::type::kBold);
        // The minimum of 22 keeps a short count wider than the pill's height of 20. Text 8 wide
        // gives 22, text 20 wide gives 32, and the latest line then loses 32 + 8 = 40.
        p.pillWidth = std::max<qreal>(22, QFontMetrics(pillFont).horizontalAdvance(p.pill) + 12);
    }
    const qreal latestRoom = std::max<qreal>(0, room - p.pillWidth - (p.pillWidth > 0 ? 8 : 0));
    // Cutting first bounds the measuring work for a very long message, and line breaks become
    // spaces because the row has one line for it.
    QString latest = tile.latest.left(300);
    latest.replace(u'\n', u' ');
    p.latest = ui::ShapedLine(QFontMetrics(ui::theme::pixelFont(font, ui::theme::type::kSmall))
                                  .elidedText(latest, Qt::ElideRight, int(latestRoom)));
    return *m_prepared.insert(key, std::move(p));
}

void ConversationTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // A model of another class, a proxy included, gives no tile and the row stays blank. The
    // return comes before save(), so no restore() is owed.
    const auto* model = qobject_cast<const ConversationListModel*>(index.model());
    const std::optional<ConversationTile> tile = model ? model->tile(index.row()) : std::nullopt;
    if (!tile)
        return;
    const Prepared& texts = prepared(*tile, option.rect.width(), option.font);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(8, 3, -8, -3);
    if (tile->selected || (option.state & QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(tile->selected ? kSelectedFill
                                         : ui::theme::color(ui::theme::kSubtleFill));
        painter->drawRoundedRect(row, 12, 12);
    }
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*painter, row, 12);

    // In a row 72 high the inset leaves 66, so the box has 11 above and below it.
    const QRectF box(row.left() + 10, row.center().y() - 22, 44, 44);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tile->selected ? kSelectedBox : kIdleBox);
    painter->drawRoundedRect(box, 12, 12);
    ui::paintGlyph(*painter, box.adjusted(11, 11, -11, -11),
                   tile->kind == QLatin1String("group") ? ui::Glyph::people : ui::Glyph::person,
                   kBlue);

    const qreal left = box.right() + 12;
    const qreal right = row.right() - 12;
    const QFont& base = option.font;

    // Line 1: title, tag, pinned chip.
    const QFont titleFont
        = ui::theme::pixelFont(base, ui::theme::type::kLarge, ui::theme::type::kBold);
    const QFont small = ui::theme::pixelFont(base, ui::theme::type::kCaption);
    const int titleHeight = QFontMetrics(titleFont).height();
    const qreal line1 = row.top() + 14;
    painter->setFont(titleFont);
    painter->setPen(kText);
    texts.title.draw(*painter, QRectF(left, line1, texts.titleWidth + 1, titleHeight));
    qreal x = left + texts.titleWidth + 8;
    painter->setFont(small);
    painter->setPen(kMuted);
    texts.tag.draw(*painter, QRectF(x, line1, texts.tagWidth + 1, titleHeight));
    // An empty tag still advances x by its gap, so the chip then stands 16 after the title.
    x += texts.tagWidth + 8;
    if (tile->pinned) {
        const QRectF chip(x, line1 + (titleHeight - 18) / 2.0, texts.chipWidth, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kSelectedBox);
        painter->drawRoundedRect(chip, 9, 9);
        painter->setPen(kBlue);
        painter->drawText(chip, Qt::AlignCenter, QStringLiteral("置顶"));
    }

    // Line 2: latest line and unread pill.
    const QFont latestFont = ui::theme::pixelFont(base, ui::theme::type::kSmall);
    const int latestHeight = QFontMetrics(latestFont).height();
    const qreal line2 = line1 + titleHeight + 6;
    if (!texts.pill.isEmpty()) {
        const QRectF pillBox(right - texts.pillWidth, line2 + (latestHeight - 20) / 2.0,
                             texts.pillWidth, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kRed);
        painter->drawRoundedRect(pillBox, 10, 10);
        painter->setFont(
            ui::theme::pixelFont(base, ui::theme::type::kCaption, ui::theme::type::kBold));
        painter->setPen(Qt::white);
        painter->drawText(pillBox, Qt::AlignCenter, texts.pill);
    }
    painter->setFont(latestFont);
    painter->setPen(kMuted);
    // Same sum as in prepared(), where the line was cut to this room.
    const qreal latestRoom
        = std::max<qreal>(0, right - left - texts.pillWidth - (texts.pillWidth > 0 ? 8 : 0));
    texts.latest.draw(*painter, QRectF(left, line2, latestRoom, latestHeight));
    painter->restore();
}

}  // namespace taliro::chat
