#pragma once

// A list whose rows open: a click on a row, Return, Enter or Space on the current row, and the
// row's accessible "Press" action all emit rowOpened() for that row, so keyboard and assistive
// technology users open rows exactly as a mouse does. Each row is exposed to assistive technology
// with its model's Qt::AccessibleTextRole (else Qt::DisplayRole) as its name; the rows of a
// hidden view are not showing.

#include <QListView>

namespace taliro::ui {

class RowListView : public QListView
{
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);

    // Only rows whose data under `role` is true open (no action, keys and clicks do nothing on
    // the others); -1, the default: every enabled row opens.
    void setOpenableRole(int role);
    bool canOpen(const QModelIndex& index) const;
    // Makes `index` current and emits rowOpened() when the row opens.
    void openRow(const QModelIndex& index);

Q_SIGNALS:
    void rowOpened(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_openableRole = -1;
};

}  // namespace taliro::ui
