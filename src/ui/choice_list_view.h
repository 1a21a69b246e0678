#pragma once

// A list whose rows are chosen with a click or with Return/Enter/Space. `showCardColumn` makes it
// the column of chosen-from cards at the side of a page (ui::ChoiceCardDelegate): a fixed width,
// no frame, no selection of its own, smooth vertical scrolling, no horizontal bar, a transparent
// background.

#include <QListView>

namespace taliro::ui {

class ChoiceListView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

    void showCardColumn(QAbstractItemModel* model, int width);

Q_SIGNALS:
    void rowChosen(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace taliro::ui
