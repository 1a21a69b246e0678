#pragma once

// The resource cards of the library. A click on a button triggers it; from the keyboard
// Left/Right choose the current card's button and Return/Enter/Space press it; assistive
// technology finds both buttons ("编辑资料", "删除资料") under their card and presses them.

#include "ui/row_list_view.h"

#include <optional>

namespace taliro::subject_planning {

class ResourceListModel;

class ResourceListView : public ui::RowListView
{
    Q_OBJECT
public:
    explicit ResourceListView(QWidget* parent = nullptr);
    ResourceListModel* resourceModel() const { return m_model; }
    // Button `button` of card `row` in view coordinates.
    QRect buttonRectOf(int row, int button) const;

    int currentControl(const QModelIndex& index) const override;
    // As a click on the button: it becomes the card's chosen one and is pressed.
    void pressControl(const QModelIndex& index, int control) override;

Q_SIGNALS:
    void editRequested(int row);
    void deleteRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(const QModelIndex& index);
    ResourceListModel* m_model;
    std::optional<int> m_clickedButton;  // set while a click is being delivered
};

}  // namespace taliro::subject_planning
