#pragma once

// The painted lines of the workbench views (order rows, lesson cards, path stages, feedbacks),
// model/view; a refresh updates the model in place.

#include <QAbstractListModel>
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
    QString badge;     // the badge's text
    QString trailing;  // grey text at the end ("40%")
    LineAction action = LineAction::none;
    QString actionText;
    bool actionEnabled = true;
    int subtitleLines = 1;
    bool card = false;  // drawn as a card of its own

    friend bool operator==(const LineRow&, const LineRow&) = default;
};

class LineListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows in place: changed rows are reported, extra rows inserted or removed.
    void setRows(std::vector<LineRow> rows);
    const std::vector<LineRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<LineRow> m_rows;
};

}  // namespace taliro::subject_planning
