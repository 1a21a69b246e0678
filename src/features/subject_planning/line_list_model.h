#pragma once

// The painted lines of the workbench views (order rows, lesson cards, path stages, feedbacks),
// model/view; a refresh updates the model in place, its rows keyed by their record's id.

#include "core/models/keyed_row_model.h"

#include <QString>

#include <vector>

namespace taliro::subject_planning {

enum class LineAction { none, outlined, tonal, filled, chip };
enum class LineLeading { none, receipt, badge };

struct LineRow
{
    QString title;
    QString subtitle;
    LineLeading leading = LineLeading::none;
    QString badge;  // the badge's text
    QString trailing;  // grey text at the end ("40%")
    LineAction action = LineAction::none;
    QString actionText;
    bool actionEnabled = true;
    int subtitleLines = 1;
    bool card = false;  // drawn as a card of its own
    QString key;  // the record's id (order, lesson, feedback); empty for stages

    // Whether the action is a button (a chip only shows a state).
    bool hasButton() const { return action != LineAction::none && action != LineAction::chip; }

    friend bool operator==(const LineRow&, const LineRow&) = default;
};

class LineListModel : public KeyedRowModel<LineRow>
{
    Q_OBJECT
public:
    // ButtonEnabledRole: the row has an action button that can be pressed now. The button is
    // the row's one painted control (ui::RowControlsRole), named by its text.
    enum Role { RowRole = Qt::UserRole + 1, ButtonEnabledRole };
    using KeyedRowModel<LineRow>::KeyedRowModel;

    // Replaces the rows in place, by key: rows that came, left, moved or changed are reported.
    void setRows(std::vector<LineRow> rows) { replaceRows(std::move(rows)); }

    QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace taliro::subject_planning
