#pragma once

#include "features/subject_planning/line_list_model.h"
#include "ui/card_list_view.h"

#include <vector>

namespace taliro::subject_planning {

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
