/*
 * Draws and operates the rows of a checkable list, with a check box on the left and a name over a
 * subtitle beside it. The check state lives in the model under Qt::CheckStateRole: paint() reads
 * it, and editorEvent() flips it on a click or key. The delegate holds no state per row, so one
 * instance can serve all of them.
 */
#include "features/enterprise/architecture_member_picker_delegate.h"

#include "ui/accessibility.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace taliro::enterprise {

namespace {

const QColor kAccent = ui::theme::color(ui::theme::canvas::kAccent);
const QColor kBoxFill = ui::theme::color(ui::theme::canvas::kCheckBox);
const QColor kMark = ui::theme::color(ui::theme::canvas::kOnAccent);
const QColor kName = ui::theme::color(ui::theme::canvas::kHeading);
const QColor kSubtitle = ui::theme::color(ui::theme::canvas::kMutedText);
const QColor kCurrentRow = ui::theme::color(ui::theme::canvas::kHover);
const QColor kHoverRow = ui::theme::color(ui::theme::canvas::kRowHover);

// Anything but fully checked, a partial state included, becomes checked. The result of setData()
// is not looked at, so a model that refuses keeps its state.
void toggle(QAbstractItemModel* model, const QModelIndex& index)
{
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace

// Centres the box vertically: one of 16 in a row of 40 would start 12 below the top.
QRect ArchitectureMemberPickerDelegate::boxRect(const QRect& row)
{
    return QRect(row.left() + kBoxLeft, row.top() + (row.height() - kBoxSize) / 2, kBoxSize,
                 kBoxSize);
}

QSize ArchitectureMemberPickerDelegate::sizeHint(const QStyleOptionViewItem&,
                                                 const QModelIndex&) const
{
    return ui::listRowSize(kRowHeight);
}

void ArchitectureMemberPickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    // The view uses one painter for many rows, so its state must be restored at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // Focus wins over hover when a row has both.
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(row, kCurrentRow);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, kHoverRow);

    // The one check box.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The half pixel inset puts the 1 px outline on pixel centres, so it stays inside the box.
    const QRectF box = QRectF(boxRect(row)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(kAccent, 1));
    painter->setBrush(checked ? kAccent : kBoxFill);
    painter->drawRoundedRect(box, 4, 4);
    if (checked) {
        // For a 16 px box at the origin the tick runs from (4, 8.5) down to (7.3, 11.7) and up to
        // (12.3, 4.7).
        QPainterPath mark;
        mark.moveTo(box.left() + 3.5, box.center().y() + 0.5);
        mark.lineTo(box.left() + 6.8, box.bottom() - 3.8);
        mark.lineTo(box.right() - 3.2, box.top() + 4.2);
        painter->setPen(QPen(kMark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(mark);
    }

    // Name over subtitle, beside the box.
    const QStringList lines = index.data(Qt::DisplayRole).toString().split(u'\n');
    const QRect text(row.left() + kTextLeft, row.top() + 3, row.width() - kTextLeft - 8,
                     row.height() - 6);
    QFont nameFont = option.font;
    nameFont.setPixelSize(ui::theme::type::kSmall);
    nameFont.setWeight(ui::theme::type::kSemiBold);
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(ui::theme::type::kMicro);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int gap = 1;
    // Both lines are centred as one block: heights of 16 and 13 plus the gap make 30, which starts
    // 4 down in an area of 38.
    const int height = nameMetrics.height() + gap + subtitleMetrics.height();
    const int top = text.top() + (text.height() - height) / 2;
    painter->setFont(nameFont);
    painter->setPen(kName);
    painter->drawText(QRect(text.left(), top, text.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(lines.value(0), Qt::ElideRight, text.width()));
    painter->setFont(subtitleFont);
    painter->setPen(kSubtitle);
    // value(1) is empty when the text has no line break; the space stays reserved, so the name
    // does not move.
    painter->drawText(QRect(text.left(), top + nameMetrics.height() + gap, text.width(),
                            subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(lines.value(1), Qt::ElideRight, text.width()));
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*painter, QRectF(row).adjusted(1, 1, -1, -1), 6);
    painter->restore();
}

bool ArchitectureMemberPickerDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                                   const QStyleOptionViewItem& option,
                                                   const QModelIndex& index)
{
    // Returning false leaves the event to the view.
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The whole row toggles, not just the box. A release outside it, after dragging away, does
        // nothing.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        toggle(model, index);
        return true;
    }
    case QEvent::KeyPress: {
        // Other keys, such as the arrows, stay with the view for navigation.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        toggle(model, index);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace taliro::enterprise
