/*
 * Draws list rows from the LineRow that the model hands out as a raw pointer under RowRole. paint
 * goes from the outside in: card or divider, focus ring and leading circle first, then the
 * button's rectangle and the trailing text narrow the span left for title and subtitle, and the
 * button is painted last. rowHeight and actionRect are static and need no painter, so LineListView
 * takes its height and its hit tests from the same numbers. Spacing changed in paint has to be
 * changed in those two as well.
 */
#include "features/subject_planning/line_delegate.h"

#include "features/subject_planning/line_list_model.h"
#include "features/subject_planning/workbench_painting.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace taliro::subject_planning {

namespace {

constexpr int kPadding = 12;
constexpr int kLeadingSize = 34;
constexpr int kActionHeight = 32;
// Empty strip below a card that still counts towards the row's height. paint and actionRect both
// cut it off the bottom, which keeps the button centred in the visible card.
constexpr int kCardGap = 8;

// `text` broken into at most `lines` lines of `width`, the last one elided.
void drawWrapped(QPainter* painter, const QRect& box, const QString& text, int lines)
{
    const QFontMetrics metrics(painter->font());
    QTextLayout layout(text, painter->font());
    layout.beginLayout();
    int y = box.top();
    int drawn = 0;
    while (drawn < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength is read, because it decides how many
        // characters the line takes.
        line.setLineWidth(box.width());
        const QString piece = text.mid(line.textStart(), line.textLength());
        ++drawn;
        // On the last permitted line, all the remaining text is elided, not just the piece that
        // fits, or no ellipsis would appear. With 50 characters, two lines and breaks at 20 and
        // 40, the second line ends at 40 < 50, so characters 20 to 49 go to elidedText; a text of
        // 40 characters is drawn whole.
        const bool last = drawn == lines && line.textStart() + line.textLength() < text.size();
        const QString shown = last ? metrics.elidedText(text.mid(line.textStart()).simplified(),
                                                        Qt::ElideRight, box.width())
                                   : piece.trimmed();
        painter->drawText(QRect(box.left(), y, box.width(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += metrics.height();
    }
    layout.endLayout();
}

void paintAction(QPainter* painter, const QRect& rect, const LineRow& row)
{
    if (rect.isEmpty())
        return;
    const QColor primary = ui::theme::color(ui::theme::kSeed);
    const QColor muted = ui::theme::color(ui::theme::kMutedText);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a 1 px pen on the pixels and keeps the outline inside the
    // rectangle.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // A button gets fully round ends: 32 px high less the inset gives 31, so a radius of 15.5.
    const qreal radius = row.action == LineAction::chip ? 8 : box.height() / 2;
    QColor text = primary;
    // Disabling changes a button's colours but not its shape. A chip ignores actionEnabled, since
    // it shows a state and cannot be pressed.
    switch (row.action) {
    case LineAction::outlined:
        painter->setPen(
            QPen(row.actionEnabled ? primary : ui::theme::color(ui::theme::kStrongOutline), 1));
        painter->setBrush(Qt::white);
        text = row.actionEnabled ? primary : muted;
        break;
    case LineAction::tonal:
        painter->setPen(Qt::NoPen);
        painter->setBrush(row.actionEnabled ? ui::theme::color(ui::theme::kAccentTintStrong)
                                            : ui::theme::color(ui::theme::kIdleFill));
        text = row.actionEnabled ? ui::theme::color(ui::theme::kAccentInk) : muted;
        break;
    case LineAction::filled:
        painter->setPen(Qt::NoPen);
        painter->setBrush(row.actionEnabled ? primary
                                            : ui::theme::color(ui::theme::kStrongOutline));
        text = Qt::white;
        break;
    case LineAction::chip:
        painter->setPen(QPen(ui::theme::color(ui::theme::kStrongOutline), 1));
        painter->setBrush(ui::theme::color(ui::theme::kQuietFill));
        text = ui::theme::color(ui::theme::kStrongText);
        break;
    case LineAction::none:
        break;
    }
    painter->drawRoundedRect(box, radius, radius);
    painter->setPen(text);
    painter->setFont(boldFont(painter->font()));
    painter->drawText(rect, Qt::AlignCenter, row.actionText);
    painter->restore();
}

}  // namespace

// Title line of 22 px plus 18 px per subtitle line, with padding above and below. A row without a
// subtitle still reserves one line, so it is 22 + 18 + 24 = 64 px high; two subtitle lines give
// 82, and a card adds 8 to either.
int LineDelegate::rowHeight(const LineRow& row)
{
    const int lines = std::max(1, row.subtitle.isEmpty() ? 0 : row.subtitleLines);
    const int body = 22 + lines * 18;
    return std::max(body, kActionHeight) + 2 * kPadding + (row.card ? kCardGap : 0);
}

// Expects the full row rectangle: the card gap is removed here, so passing an already shortened
// one would shift the button up. QRect::right() is the last pixel inside, hence the + 1. In a row
// spanning 0 to 399 with an 80 px button, the left edge is 399 - 12 - 80 + 1 = 308 and the right
// edge 387, exactly the padding away from the end.
QRect LineDelegate::actionRect(const QRect& rect, const LineRow& row)
{
    if (row.action == LineAction::none)
        return {};
    QFont font = QApplication::font();
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(row.actionText) + 32;
    const QRect body = row.card ? rect.adjusted(0, 0, 0, -kCardGap) : rect;
    return QRect(body.right() - kPadding - width + 1, body.center().y() - kActionHeight / 2, width,
                 kActionHeight);
}

void LineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    // The pointer leads into the model's own rows, so it must not be kept beyond this call. The
    // cast has to name the type that was stored as const void*. An index without a row yields
    // null.
    const auto* row
        = static_cast<const LineRow*>(index.data(LineListModel::RowRole).value<const void*>());
    if (!row)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect body = row->card ? option.rect.adjusted(0, 0, 0, -kCardGap) : option.rect;
    if (row->card) {
        painter->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
        painter->setBrush(ui::theme::color(ui::theme::kSubtleFill));
        painter->drawRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    } else if (index.row() > 0) {
        painter->setPen(QPen(ui::theme::color(ui::theme::kQuietFill), 1));
        painter->drawLine(body.topLeft() + QPoint(kPadding, 0),
                          body.topRight() - QPoint(kPadding, 0));
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(ui::theme::color(ui::theme::kSeed), 1.2));
        // A card leaves its fill brush set; without this the ring would be filled over it.
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(body).adjusted(1, 1, -1, -1), 10, 10);
    }
    int left = body.left() + kPadding;
    const QRect leadingBox(left, body.top() + kPadding, kLeadingSize, kLeadingSize);
    if (row->leading == LineLeading::receipt) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::theme::color(ui::theme::kAccentTint));
        painter->drawEllipse(leadingBox);
        ui::paintGlyph(*painter, QRectF(leadingBox).adjusted(8, 8, -8, -8), ui::Glyph::money,
                       ui::theme::color(ui::theme::kSeed));
        left += kLeadingSize + 12;
    } else if (row->leading == LineLeading::badge) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
        painter->drawEllipse(leadingBox);
        painter->setPen(ui::theme::color(ui::theme::kAccentInk));
        painter->setFont(boldFont(option.font));
        painter->drawText(leadingBox, Qt::AlignCenter, row->badge);
        left += kLeadingSize + 12;
    }
    // From here `right` moves left as things claim room. In a 400 px row with a badge and a button
    // starting at 308, `right` is 296; a 30 px trailing text takes it to 254, and with `left` at
    // 58 the title gets 196 px.
    const QRect action = actionRect(option.rect, *row);
    int right = action.isEmpty() ? body.right() - kPadding : action.left() - 12;
    if (!row->trailing.isEmpty()) {
        painter->setFont(boldFont(option.font));
        const int width = QFontMetrics(painter->font()).horizontalAdvance(row->trailing);
        painter->setPen(ui::theme::color(ui::theme::kText));
        painter->drawText(QRect(right - width, body.top(), width, body.height()),
                          Qt::AlignRight | Qt::AlignVCenter, row->trailing);
        right -= width + 12;
    }
    // Keeps a usable width for eliding and wrapping when the row is very narrow; the text may then
    // reach under the button, which is painted later and covers it.
    const int width = std::max(40, right - left);
    painter->setFont(boldFont(option.font, ui::theme::type::kBody));
    painter->setPen(ui::theme::color(ui::theme::kText));
    const QFontMetrics titleMetrics(painter->font());
    painter->drawText(QRect(left, body.top() + kPadding, width, 22),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row->title, Qt::ElideRight, width));
    if (!row->subtitle.isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(ui::theme::type::kCaption);
        painter->setFont(small);
        painter->setPen(ui::theme::color(ui::theme::kMutedText));
        // The 22 and 18 repeat rowHeight's figures. drawWrapped ignores the box's height and steps
        // by the font's own line height, so a larger caption font needs a larger figure in both
        // places.
        drawWrapped(painter,
                    QRect(left, body.top() + kPadding + 22, width, row->subtitleLines * 18),
                    row->subtitle, row->subtitleLines);
    }
    paintAction(painter, action, *row);
    painter->restore();
}

QSize LineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* row
        = static_cast<const LineRow*>(index.data(LineListModel::RowRole).value<const void*>());
    return ui::listRowSize(row ? rowHeight(*row) : 48);
}

}  // namespace taliro::subject_planning
