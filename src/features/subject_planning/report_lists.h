#pragma once

// The lists of the reports page: one painted card per payment order (finance) or per teacher
// (teacher report). Model/view; a refresh updates the rows in place.

#include "core/subject_planning/subject_planning_reports.h"

#include "core/models/keyed_row_model.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace taliro::subject_planning {

struct ReportListRow
{
    QString key;  // "finance-order-o1"; the row's identity
    QString badge;  // the initial in the badge; empty: a receipt glyph
    QString title;
    QString subtitle;
    QString detail;  // dimmed third line (teachers)
    QString trailingTop;  // bold (finance amount) or plain (teacher rate)
    QString trailingBottom;  // status label
    std::optional<double> progress;
    QString warning;  // orange, under the progress bar

    friend bool operator==(const ReportListRow&, const ReportListRow&) = default;
};

std::vector<ReportListRow> reportRows(const std::vector<FinanceOrderRow>& orders);
std::vector<ReportListRow> reportRows(const std::vector<TeacherReportRow>& teachers);

class ReportListModel : public KeyedRowModel<ReportListRow>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, RowRole };
    using KeyedRowModel<ReportListRow>::KeyedRowModel;

    // Replaces the rows in place: changed rows are reported as changed, extra rows inserted or
    // removed at the end, so views keep their scroll position and current row.
    void setRows(std::vector<ReportListRow> rows);

    QVariant data(const QModelIndex& index, int role) const override;
    qint64 dataCalls() const { return m_dataCalls; }

private:
    mutable qint64 m_dataCalls = 0;
};

class ReportCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kTrailingWidth = 180;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::subject_planning
