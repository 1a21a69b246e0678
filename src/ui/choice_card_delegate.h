#pragma once

// A chosen-from card of a list (a plan of the workbench, of the classroom, of the student plans
// page): the display text as a bold title and the subtitle's lines below it, a light blue fill
// and outline on the selected row, a blue ring on the focused one.

#include <QStyledItemDelegate>

namespace taliro::ui {

class ChoiceCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The roles the model answers besides Qt::DisplayRole (the title).
    enum Role { SelectedRole = Qt::UserRole + 1, SubtitleRole };
    static constexpr int kHeight = 86;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::ui
