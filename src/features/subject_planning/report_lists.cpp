/*
 * Turns payment orders and teacher figures into one shared row shape, serves the rows through a
 * list model and paints each as a card. The two reportRows() overloads fill different fields, and
 * the delegate picks its layout from what is set: an empty badge gives the money glyph, a progress
 * value gives the bar, a non-empty detail gives a third line. The delegate takes the whole row
 * from ReportListModel instead of asking data() for roles, so an index of another model, a proxy
 * included, paints nothing.
 */
#include "features/subject_planning/report_lists.h"

#include "ui/accessibility.h"
#include "ui/card_frame.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace taliro::subject_planning {

namespace {

constexpr int kBadgeSize = 40;
constexpr int kPadding = 16;

}  // namespace

std::vector<ReportListRow> reportRows(const std::vector<FinanceOrderRow>& orders)
{
    std::vector<ReportListRow> rows;
    rows.reserve(orders.size());
    for (const FinanceOrderRow& order : orders) {
        ReportListRow row;
        row.key = order.key;
        row.title = order.title;
        row.subtitle = order.subtitle;
        row.trailingTop = order.amount;
        row.trailingBottom = order.statusLabel;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ReportListRow> reportRows(const std::vector<TeacherReportRow>& teachers)
{
    std::vector<ReportListRow> rows;
    rows.reserve(teachers.size());
    int index = 0;
    for (const TeacherReportRow& teacher : teachers) {
        ReportListRow row;
        // The key is the position in the list: teacher-report-0, teacher-report-1 and so on. After
        // a reorder the same key stands for another teacher.
        row.key = QStringLiteral("teacher-report-%1").arg(index++);
        row.badge = teacher.initial;
        row.title = teacher.name;
        row.subtitle = teacher.counts;
        row.detail = teacher.period;
        row.trailingTop = teacher.rate;
        row.progress = teacher.progress;
        row.warning = teacher.unsent;
        rows.push_back(std::move(row));
    }
    return rows;
}

void ReportListModel::setRows(std::vector<ReportListRow> rows)
{
    replaceRows(std::move(rows));
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    // Counted before the row lookup, so a call for an index without a row counts as well.
    ++m_dataCalls;
    const ReportListRow* row = rowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->title;
    // Title and subtitle go in even when empty, the other texts only when filled. The progress
    // value is not spoken; for teachers the rate in trailingTop stands for it.
    case Qt::AccessibleTextRole: {
        QStringList parts{row->title, row->subtitle};
        for (const QString* extra :
             {&row->detail, &row->trailingTop, &row->trailingBottom, &row->warning})
            if (!extra->isEmpty())
                parts << *extra;
        return parts.join(QStringLiteral("，"));
    }
    case KeyRole:
        return row->key;
    default:
        return {};
    }
}

QSize ReportCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ReportListModel*>(index.model());
    const ReportListRow* row = model ? model->rowAt(index.row()) : nullptr;
    // Has to agree with the lines paint() draws: three lines of 22 pixels plus 14 above and below
    // take 94 and fit in 96, two take 72 and fit in 74. The gap below the card is added on top,
    // giving 106 or 84. An index without a row gets the short height.
    const bool tall = row && (!row->detail.isEmpty() || row->progress);
    return ui::listRowSize((tall ? 96 : 74) + kGap);
}

void ReportCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ReportListModel*>(index.model());
    const ReportListRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    // The view's painter is shared between cells, so the pen, brush, font and render hint set
    // below are undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = ui::paintCardFrame(*painter, option, kGap, 14);

    // Only the sides are inset; the badge is centred on the full card height, and the text columns
    // apply their own 14-pixel margins.
    const QRect inner = card.toRect().adjusted(kPadding, 0, -kPadding, 0);
    const QRect badge(inner.left(), inner.top() + (inner.height() - kBadgeSize) / 2, kBadgeSize,
                      kBadgeSize);
    painter->setPen(Qt::NoPen);
    if (row->badge.isEmpty()) {
        painter->setBrush(ui::theme::color(ui::theme::kAccentTint));
        painter->drawEllipse(badge);
        ui::paintGlyph(*painter, QRectF(badge).adjusted(10, 10, -10, -10), ui::Glyph::money,
                       ui::theme::color(ui::theme::kSeed));
    } else {
        painter->setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
        painter->drawEllipse(badge);
        painter->setPen(ui::theme::color(ui::theme::kAccentInk));
        painter->setFont(
            ui::theme::pixelFont(option.font, ui::theme::type::kSubtitle, ui::theme::type::kBold));
        painter->drawText(badge, Qt::AlignCenter, row->badge);
    }

    // A row with a bar gets the wider column, since the bar spans all of it.
    const int trailingWidth = row->progress ? kTrailingWidth : 140;
    const QRect trailing(inner.right() - trailingWidth, inner.top() + 14, trailingWidth,
                         inner.height() - 28);
    // The 26 is the 14-pixel gap after the badge plus 12 pixels left free before the trailing
    // column.
    const QRect text(badge.right() + 14, inner.top() + 14, trailing.left() - badge.right() - 26,
                     inner.height() - 28);

    const QColor ink = ui::theme::color(ui::theme::kText);
    const QColor muted = ui::theme::color(ui::theme::kMutedText);
    const QFont bold
        = ui::theme::pixelFont(option.font, ui::theme::type::kLarge, ui::theme::type::kBold);
    const QFont plain = ui::theme::pixelFont(option.font, ui::theme::type::kSmall);
    // Both columns start at the same top and step by this height, so their lines stay level with
    // each other.
    const int lineHeight = 22;
    int y = text.top();
    painter->setFont(bold);
    painter->setPen(ink);
    painter->drawText(QRect(text.left(), y, text.width(), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(row->title, Qt::ElideRight, text.width()));
    y += lineHeight;
    painter->setFont(plain);
    // With a detail line below, the subtitle is drawn in the main ink and the detail is the dimmed
    // line; without one the subtitle itself is dimmed.
    painter->setPen(row->detail.isEmpty() ? muted : ink);
    painter->drawText(QRect(text.left(), y, text.width(), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(plain).elidedText(row->subtitle, Qt::ElideRight, text.width()));
    y += lineHeight;
    if (!row->detail.isEmpty()) {
        painter->setPen(muted);
        painter->drawText(
            QRect(text.left(), y, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(plain).elidedText(row->detail, Qt::ElideRight, text.width()));
    }

    y = trailing.top();
    // Bold is for the amount of an order; a rate above a bar is drawn plain.
    painter->setFont(row->progress ? plain : bold);
    painter->setPen(ink);
    painter->drawText(QRect(trailing.left(), y, trailing.width(), lineHeight),
                      Qt::AlignRight | Qt::AlignVCenter, row->trailingTop);
    y += lineHeight;
    if (row->progress) {
        // The bar is 6 pixels high and starts 6 pixels into the second line.
        const QRectF track(trailing.left(), y + 6, trailing.width(), 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::theme::color(ui::theme::kIdleFill));
        painter->drawRoundedRect(track, 3, 3);
        painter->setBrush(ui::theme::color(ui::theme::kSeed));
        // The fraction is used as it comes: 0.25 of a 180-pixel track fills 45 pixels, and only
        // values from 0 to 1 stay within the track.
        painter->drawRoundedRect(
            QRectF(track.left(), track.top(), track.width() * *row->progress, track.height()), 3,
            3);
        y += lineHeight;
        // The warning takes the third line, level with the detail text on the left. It is painted
        // only for rows with a bar.
        if (!row->warning.isEmpty()) {
            painter->setFont(plain);
            painter->setPen(ui::theme::color(ui::theme::kNoticeInk));
            painter->drawText(QRect(trailing.left(), y, trailing.width(), lineHeight),
                              Qt::AlignRight | Qt::AlignVCenter, row->warning);
        }
    } else {
        // Without a bar the second line holds the status label, which rows with a bar do not show.
        painter->setFont(plain);
        painter->setPen(muted);
        painter->drawText(QRect(trailing.left(), y, trailing.width(), lineHeight),
                          Qt::AlignRight | Qt::AlignVCenter, row->trailingBottom);
    }
    painter->restore();
}

}  // namespace taliro::subject_planning
