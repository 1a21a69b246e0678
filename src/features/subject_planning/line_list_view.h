#pragma once

#include "features/subject_planning/line_list_model.h"
#include "ui/card_list_view.h"

#include <optional>
#include <vector>

namespace taliro::subject_planning {

// A list without its own scrolling, as tall as its rows, inside the page's scrolling column. A
// click on an enabled action button, Return/Enter/Space on a row whose action is enabled, and
// the button's accessible "Press" (the button is the row's painted control, named by its text)
// trigger the row's action, which names the row by its record's id.
class LineListView : public ui::CardListView
{
    Q_OBJECT
public:
    explicit LineListView(QWidget* parent = nullptr);
    LineListModel* lineModel() const { return m_model; }
    void setRows(std::vector<LineRow> rows);
    // The action button of `row` in view coordinates.
    QRect actionRectOf(int row) const;
    QRect controlRect(const QModelIndex& index, int control) const override;

Q_SIGNALS:
    // The action of the row whose record is `key`.
    void actionTriggered(const QString& key);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

    int rowsHeight() const override;

private:
    void press(const QModelIndex& index);
    LineListModel* m_model;
    // While a click is delivered: whether it landed on the row's button.
    std::optional<bool> m_clickOnButton;
};

}  // namespace taliro::subject_planning
