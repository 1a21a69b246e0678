#pragma once

// How the position dialog's member picker draws its rows, in the canvas's dark dialog look: one
// check box at the row's left, the member's name and, below it, the subtitle beside the box.
// A click anywhere on the row and Space on the current row tick or untick the member.

#include <QStyledItemDelegate>

namespace taliro::enterprise {

class ArchitectureMemberPickerDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kBoxSize = 16;
    static constexpr int kBoxLeft = 10;
    // Where the texts begin: after the box and a gap.
    static constexpr int kTextLeft = kBoxLeft + kBoxSize + 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The check box of a row drawn in `row`.
    static QRect boxRect(const QRect& row);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

}  // namespace taliro::enterprise
