#pragma once

#include <QListView>

namespace taliro::subject_planning {

// A list whose rows are chosen with a click or with Return/Enter/Space.
class ChoiceListView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

Q_SIGNALS:
    void rowChosen(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace taliro::subject_planning
