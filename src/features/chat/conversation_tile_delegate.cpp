#include "features/chat/conversation_tile_delegate.h"

#include "core/chat/chat_derived.h"
#include "features/chat/conversation_list_model.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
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

QSize ConversationTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void ConversationTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ConversationListModel*>(index.model());
    const std::optional<ConversationTile> tile = model ? model->tile(index.row()) : std::nullopt;
    if (!tile)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(8, 3, -8, -3);
    if (tile->selected || (option.state & QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(tile->selected ? kSelectedFill : ui::theme::color(ui::theme::kSubtleFill));
        painter->drawRoundedRect(row, 12, 12);
    }
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*painter, row, 12);

    const QRectF box(row.left() + 10, row.center().y() - 22, 44, 44);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tile->selected ? kSelectedBox : kIdleBox);
    painter->drawRoundedRect(box, 12, 12);
    ui::paintGlyph(*painter, box.adjusted(11, 11, -11, -11),
                   tile->kind == QLatin1String("group") ? ui::Glyph::people : ui::Glyph::person, kBlue);

    const qreal left = box.right() + 12;
    const qreal right = row.right() - 12;
    QFont base = option.font;

    // Line 1: title, tag, pinned chip.
    QFont titleFont = base;
    titleFont.setPixelSize(ui::theme::type::kLarge);
    titleFont.setBold(true);
    QFont small = base;
    small.setPixelSize(ui::theme::type::kCaption);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics smallMetrics(small);
    const qreal line1 = row.top() + 14;
    const qreal chipWidth = tile->pinned ? smallMetrics.horizontalAdvance(QStringLiteral("置顶")) + 12 : 0;
    const qreal tagWidth = std::min<qreal>(smallMetrics.horizontalAdvance(tile->tag), (right - left) * 0.4);
    const qreal titleRoom = std::max<qreal>(0, right - left - tagWidth - chipWidth - 16);
    const QString title = titleMetrics.elidedText(tile->title, Qt::ElideRight, int(titleRoom));
    painter->setFont(titleFont);
    painter->setPen(kText);
    const qreal titleWidth = titleMetrics.horizontalAdvance(title);
    painter->drawText(QRectF(left, line1, titleWidth + 1, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    qreal x = left + titleWidth + 8;
    painter->setFont(small);
    painter->setPen(kMuted);
    painter->drawText(QRectF(x, line1, tagWidth + 1, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(tile->tag, Qt::ElideRight, int(tagWidth + 1)));
    x += tagWidth + 8;
    if (tile->pinned) {
        const QRectF chip(x, line1 + (titleMetrics.height() - 18) / 2.0, chipWidth, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kSelectedBox);
        painter->drawRoundedRect(chip, 9, 9);
        painter->setPen(kBlue);
        painter->drawText(chip, Qt::AlignCenter, QStringLiteral("置顶"));
    }

    // Line 2: latest line and unread pill.
    QFont latestFont = base;
    latestFont.setPixelSize(ui::theme::type::kSmall);
    const QFontMetrics latestMetrics(latestFont);
    const qreal line2 = line1 + titleMetrics.height() + 6;
    const QString pill = unreadPillText(tile->unread);
    qreal pillWidth = 0;
    if (!pill.isEmpty()) {
        QFont pillFont = small;
        pillFont.setBold(true);
        const QFontMetrics pillMetrics(pillFont);
        pillWidth = std::max<qreal>(22, pillMetrics.horizontalAdvance(pill) + 12);
        const QRectF pillBox(right - pillWidth, line2 + (latestMetrics.height() - 20) / 2.0, pillWidth, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kRed);
        painter->drawRoundedRect(pillBox, 10, 10);
        painter->setFont(pillFont);
        painter->setPen(Qt::white);
        painter->drawText(pillBox, Qt::AlignCenter, pill);
    }
    painter->setFont(latestFont);
    painter->setPen(kMuted);
    const qreal latestRoom = std::max<qreal>(0, right - left - pillWidth - (pillWidth > 0 ? 8 : 0));
    QString latest = tile->latest.left(300);
    latest.replace(u'\n', u' ');
    painter->drawText(QRectF(left, line2, latestRoom, latestMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      latestMetrics.elidedText(latest, Qt::ElideRight, int(latestRoom)));
    painter->restore();
}

}  // namespace taliro::chat
