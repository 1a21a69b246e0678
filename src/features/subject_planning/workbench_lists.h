#pragma once

// The lists of the workbench page: the plan cards on the left and the painted lines of the views
// (order rows, lesson cards, path stages, feedbacks). Both are model/view; a refresh updates the
// models in place. Delegates paint the action buttons; the views expose where they are.

#include "core/subject_planning/subject_planning_snapshot.h"
#include "ui/card_list_view.h"
#include "ui/choice_card_delegate.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace taliro::subject_planning {

// ---- plan cards ----

class PlanListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Painted by ui::ChoiceCardDelegate.
    enum Role { SelectedRole = ui::ChoiceCardDelegate::SelectedRole, SubtitleRole = ui::ChoiceCardDelegate::SubtitleRole };
    using QAbstractListModel::QAbstractListModel;

    // The plans of `snapshot` (which must outlive the next call), with `selectedId` highlighted.
    void setPlans(const SubjectPlanningSnapshot* snapshot, const std::optional<QString>& selectedId);
    void setSelected(const std::optional<QString>& selectedId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const SubjectPlanningPlan* planAt(int row) const;
    // How often data() was asked, for tests of lazy painting.
    qint64 dataCalls() const { return m_dataCalls; }

private:
    const SubjectPlanningSnapshot* m_snapshot = nullptr;
    std::optional<QString> m_selected;
    int m_rows = 0;
    mutable qint64 m_dataCalls = 0;
};

// ---- painted lines ----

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

class LineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the action button of `row` sits inside `rect`; empty without an action.
    static QRect actionRect(const QRect& rect, const LineRow& row);
    static int rowHeight(const LineRow& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list without its own scrolling, as tall as its rows, inside the page's scrolling column. A
// click on an enabled action button, or Return/Enter/Space on a row whose action is enabled,
// triggers the row's action.
class LineListView : public ui::CardListView
{
    Q_OBJECT
public:
    explicit LineListView(QWidget* parent = nullptr);
    LineListModel* lineModel() const { return m_model; }
    void setRows(std::vector<LineRow> rows);
    // The action button of `row` in view coordinates.
    QRect actionRectOf(int row) const;

Q_SIGNALS:
    void actionTriggered(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    int rowsHeight() const override;

private:
    LineListModel* m_model;
};

}  // namespace taliro::subject_planning
