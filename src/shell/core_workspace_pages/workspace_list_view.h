#pragma once

// A workspace list: cards (icon badge, bold title, optional grey subtitle, a chevron on tappable
// rows) in a scrolling model/view list, or a centred grey text when there are no rows. Only
// the visible rows are ever painted; a new content updates the model in place. Tappable rows open
// with a click, Return/Enter/Space or their accessible action; each row reads as its title and
// second line.

#include "core/workspace_pages/workspace_row.h"
#include "ui/row_list_view.h"

#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QListView;
class QStackedLayout;

namespace taliro::workspace_pages {
class WorkspaceRowModel;
}

namespace taliro::shell {

class WorkspaceRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kCardHeight = 64;
    static constexpr int kGap = 8;
    static constexpr int kSideMargin = 24;
    // The side margins, the badge and a little text.
    static constexpr int kMinimumCardWidth = 2 * kSideMargin + 160;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class WorkspaceListView : public QWidget
{
    Q_OBJECT
public:
    explicit WorkspaceListView(QWidget* parent = nullptr);
    ~WorkspaceListView() override;

    // `content.rows` point into `keepAlive`.
    void setContent(std::shared_ptr<const void> keepAlive,
                    workspace_pages::WorkspaceListContent content);
    // Shows the list `plan` makes of the document `keepAlive` holds: its rows made a share per
    // turn of the event loop when they are many (the rows shown before stay until all are made),
    // then put in the list at once; `shown` is told when they are.
    void setPlan(std::shared_ptr<const void> keepAlive, workspace_pages::WorkspaceListPlan plan,
                 std::function<void(const workspace_pages::WorkspaceListContent&)> shown);
    // Rows made per turn of the event loop: a few milliseconds' work.
    static constexpr std::size_t kRowsPerTurn = 2000;

    workspace_pages::WorkspaceRowModel* model() const { return m_model; }
    ui::RowListView* listView() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    // The row under `row`, or null.
    const workspace_pages::WorkspaceRow* rowAt(int row) const;

Q_SIGNALS:
    // A tappable row was opened: clicked, or Return/Enter/Space on it, or its accessible action.
    void rowActivated(int row);

private:
    // Makes the next share of the pending plan's rows; puts them in once all are made.
    void makeRows();

    workspace_pages::WorkspaceRowModel* m_model;
    ui::RowListView* m_list;
    QLabel* m_empty;
    QStackedLayout* m_stack;
    // The plan whose rows are being made (and what keeps its document alive), with those made.
    struct Making
    {
        std::shared_ptr<const void> keepAlive;
        workspace_pages::WorkspaceListPlan plan;
        std::function<void(const workspace_pages::WorkspaceListContent&)> shown;
        std::vector<workspace_pages::WorkspaceRow> rows;
        std::size_t next = 0;
    };
    std::optional<Making> m_making;
    QTimer* m_nextRows = nullptr;
};

}  // namespace taliro::shell
