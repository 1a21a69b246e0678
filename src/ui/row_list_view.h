#pragma once

// A list whose rows open: a click on a row, Return, Enter or Space on the current row, and the
// row's accessible "Press" action all emit rowOpened() for that row, so keyboard and assistive
// technology users open rows exactly as a mouse does. Each row is exposed to assistive technology
// with its model's Qt::AccessibleTextRole (else Qt::DisplayRole) as its name; the rows of a
// hidden view are not showing.
//
// A row's own painted controls (a card's "•••" menu, its edit or delete button) are named by
// the model under RowControlsRole, in their order on the card; assistive technology finds them
// as push buttons under the row, and their "Press" runs pressControl(), the way a click on them
// does. A row whose controls give the row's own open (a card's menu) may also open on a context
// menu request (the context-menu key, Shift+F10, a right click): setContextMenuOpensRow(true).

#include <QListView>

#include <functional>

namespace taliro::ui {

// The names of a row's own painted controls (a QStringList), in their order on the row.
inline constexpr int RowControlsRole = Qt::UserRole + 0x7A00;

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

    // Where control `control` of the row at `index` lies, in viewport coordinates: the geometry
    // function given (from the row's visual rectangle), else the whole row. A list whose controls
    // sit where the row's own content puts them overrides controlRect().
    void setControlGeometry(std::function<QRect(const QRect& row, int control)> geometry);
    virtual QRect controlRect(const QModelIndex& index, int control) const;
    // The control of the row a keyboard user is on (the one Return presses); 0 unless a list says.
    virtual int currentControl(const QModelIndex& index) const;
    // Presses control `control` of the row, as a click on it does: by default the row opens.
    virtual void pressControl(const QModelIndex& index, int control);

    void setContextMenuOpensRow(bool opens);

Q_SIGNALS:
    void rowOpened(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_openableRole = -1;
    bool m_contextMenuOpensRow = false;
    std::function<QRect(const QRect&, int)> m_controlGeometry;
};

}  // namespace taliro::ui
