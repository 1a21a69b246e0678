#include "ui/accessibility.h"
#include "ui/accessible_parts.h"
#include "ui/painted_item_accessibility.h"
#include "ui/row_list_view.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeySequence>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

namespace taliro::ui {

namespace {

using accessible::LeafAccessible;

class ItemViewAccessible;

QStringList rowControls(const QModelIndex& index)
{
    return index.data(RowControlsRole).toStringList();
}

// One of a row's own painted controls (RowControlsRole of a RowListView's model): a push button
// under its row, named by the model, whose "Press" runs the list's pressControl() as a click on
// it does. Valid while its view and row are and the row still has the control.
class RowControlAccessible : public LeafAccessible
{
public:
    RowControlAccessible(RowListView* view, const QModelIndex& index, int control)
        : m_view(view), m_index(index), m_control(control)
    { }

    const QPersistentModelIndex& index() const { return m_index; }
    const RowListView* view() const { return m_view; }
    int control() const { return m_control; }

    bool isValid() const override
    {
        return m_view && m_index.isValid() && m_index.model() == m_view->model()
            && m_control < rowControls(m_index).size();
    }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override;

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return rowControls(m_index).value(m_control);
        if (t == QAccessible::Description) {
            // Which card it belongs to, as the row says it.
            const QString text = m_index.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : text;
        }
        return {};
    }

    QRect rect() const override
    {
        return isValid() ? screenRectInViewport(m_view, m_view->controlRect(m_index, m_control))
                         : QRect();
    }

    QAccessible::Role role() const override { return QAccessible::PushButton; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        if (!markViewportVisibility(state, m_view, m_view->controlRect(m_index, m_control)))
            return state;
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index
            && m_view->currentControl(m_index) == m_control;
        state.disabled = !m_view->canOpen(m_index);
        return state;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !m_view->canOpen(m_index))
            return {};
        return {pressAction(), setFocusAction()};
    }

    void doAction(const QString& action) override
    {
        if (!isValid() || !m_view->isVisible() || !m_view->canOpen(m_index))
            return;
        if (action == pressAction()) {
            // Deferred, as a click: what it opens (a menu, a dialog) may replace the rows. The
            // focus goes to the list first, so a menu it opens gives the focus back to it.
            QPointer<RowListView> view(m_view);
            const QPersistentModelIndex index = m_index;
            const int control = m_control;
            QMetaObject::invokeMethod(
                m_view,
                [view, index, control] {
                    if (!view || !index.isValid() || index.model() != view->model()
                        || !view->canOpen(index))
                        return;
                    view->setFocus(Qt::OtherFocusReason);
                    view->pressControl(index, control);
                },
                Qt::QueuedConnection);
        } else if (action == setFocusAction()) {
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(m_index);
        }
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QPointer<RowListView> m_view;
    QPersistentModelIndex m_index;
    int m_control;
};

// A row of a list view, or of a tree view (its first column), as its view exposes it. It holds
// its view and row weakly (a QPointer, a persistent index) and is valid only while both are, and
// while the row belongs to the model the view shows.
class RowItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowItemAccessible(QAbstractItemView* view, const QModelIndex& index, QAccessible::Role role)
        : m_view(view), m_index(index), m_role(role)
    { }

    ~RowItemAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_controls)) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    const QPersistentModelIndex& index() const { return m_index; }
    QAbstractItemView* view() const { return m_view; }

    bool isValid() const override
    {
        return m_view && m_index.isValid() && m_index.model() == m_view->model();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override;
    // The controls the view placed on the row (an index widget, a list widget's item widget, such
    // as a row's own button) are the row's children, so assistive technology reaches them; an
    // expanded row of a tree has its own rows; a row's own painted controls (RowControlsRole)
    // are its push buttons.
    QAccessibleInterface* child(int index) const override;
    int childCount() const override
    {
        if (QAccessibleInterface* placed = placedWidget())
            return placed->childCount();
        if (expanded())
            return m_view->model()->rowCount(m_index);
        return paintedControls();
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (QAccessibleInterface* placed = placedWidget())
            return placed->indexOfChild(child);
        if (const auto* control = dynamic_cast<const RowControlAccessible*>(child)) {
            const bool ours = control->isValid() && control->view() == m_view.data()
                && control->index() == m_index;
            return ours && control->control() < paintedControls() ? control->control() : -1;
        }
        const auto* row = dynamic_cast<const RowItemAccessible*>(child);
        if (!expanded() || !row || row->view() != m_view || !row->isValid()
            || row->index().parent() != m_index)
            return -1;
        return row->index().row();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (QAccessibleInterface* placed = placedWidget())
            return placed->childAt(x, y);
        for (int i = 0, count = childCount(); i < count; ++i) {
            QAccessibleInterface* row = child(i);
            if (row && row->rect().contains(x, y))
                return row;
        }
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString text = m_index.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : text;
        }
        case QAccessible::Description: {
            const QString text = m_index.data(Qt::AccessibleDescriptionRole).toString();
            if (!text.isEmpty())
                return text;
            const QString tip = m_index.data(Qt::ToolTipRole).toString();
            return tip.isEmpty() ? otherColumns() : tip;
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        return isValid() ? screenRectInViewport(m_view, m_view->visualRect(m_index)) : QRect();
    }

    QAccessible::Role role() const override { return m_role; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        const auto* tree = qobject_cast<const QTreeView*>(m_view.data());
        if (tree && tree->isRowHidden(m_index.row(), m_index.parent()))
            state.invisible = true;
        else
            markViewportVisibility(state, m_view, m_view->visualRect(m_index));
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        if (m_view->selectionMode() != QAbstractItemView::NoSelection) {
            state.selectable = true;
            state.selected
                = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        }
        if (!(m_index.flags() & Qt::ItemIsEnabled))
            state.disabled = true;
        if (checkable()) {
            state.checkable = true;
            state.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        if (tree && tree->itemsExpandable() && m_view->model()->hasChildren(m_index)) {
            state.expandable = true;
            state.expanded = tree->isExpanded(m_index);
            state.collapsed = !state.expanded;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        QStringList names;
        if (auto* rows = qobject_cast<RowListView*>(m_view.data()); rows && rows->canOpen(m_index))
            names << pressAction();
        if (checkable() && (m_index.flags() & Qt::ItemIsEnabled))
            names << toggleAction();
        names << setFocusAction();
        return names;
    }

    void doAction(const QString& action) override
    {
        if (!isValid() || !m_view->isVisible())
            return;
        if (action == pressAction()) {
            if (auto* rows = qobject_cast<RowListView*>(m_view.data()))
                rows->openRow(m_index);
        } else if (action == toggleAction() && checkable()
                   && (m_index.flags() & Qt::ItemIsEnabled)) {
            const bool checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            m_view->model()->setData(m_index, checked ? Qt::Unchecked : Qt::Checked,
                                     Qt::CheckStateRole);
        } else if (action == setFocusAction()) {
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(m_index);
        }
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction() && qobject_cast<RowListView*>(m_view.data()))
            return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    bool checkable() const { return isValid() && (m_index.flags() & Qt::ItemIsUserCheckable); }

    bool expanded() const
    {
        const auto* tree = qobject_cast<const QTreeView*>(m_view.data());
        return tree && isValid() && tree->isExpanded(m_index);
    }

    // The row's other shown columns (a file's size, type and date), for a view with columns.
    QString otherColumns() const
    {
        const auto* tree = qobject_cast<const QTreeView*>(m_view.data());
        if (!tree)
            return {};
        QStringList texts;
        const QModelIndex parent = m_index.parent();
        for (int column = 0, count = m_view->model()->columnCount(parent); column < count;
             ++column) {
            if (column == m_index.column() || tree->isColumnHidden(column))
                continue;
            const QString text
                = m_view->model()->index(m_index.row(), column, parent).data().toString();
            if (!text.isEmpty())
                texts << text;
        }
        return texts.join(QStringLiteral(" · "));
    }

    QAccessibleInterface* placedWidget() const
    {
        QWidget* placed = isValid() ? m_view->indexWidget(m_index) : nullptr;
        return placed ? QAccessible::queryAccessibleInterface(placed) : nullptr;
    }

    // How many painted controls the row has (only rows of a RowListView have them).
    int paintedControls() const
    {
        if (!isValid() || !qobject_cast<RowListView*>(m_view.data()))
            return 0;
        return int(rowControls(m_index).size());
    }

    QAccessibleInterface* controlAt(int control) const
    {
        auto* rows = qobject_cast<RowListView*>(m_view.data());
        if (!rows || control < 0 || control >= paintedControls())
            return nullptr;
        if (m_controls.size() <= control)
            m_controls.resize(control + 1, 0);
        if (QAccessibleInterface* known
            = m_controls[control] ? QAccessible::accessibleInterface(m_controls[control]) : nullptr)
            return known;
        m_controls[control] = QAccessible::registerAccessibleInterface(
            new RowControlAccessible(rows, m_index, control));
        return QAccessible::accessibleInterface(m_controls[control]);
    }

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
    QAccessible::Role m_role;
    mutable QList<QAccessible::Id> m_controls;
};

// A list view (a RowListView, any other list, the drop-down list of a combo box, a file dialog's
// list) or a tree view (a file dialog's detail view): its children are its rows (of the root
// index, in the list's model column or a tree's first column), which show only while the view
// itself shows; an expanded row of a tree holds its own rows. Qt's own interface of a tree view
// is not used: it reports rows as showing wherever they lie, and the rows it hands out outlive
// their view (an assistive technology that walked a file dialog left thousands behind).
//
// The rows' interfaces are registered with Qt (it hands out their ids); the view keeps the ids,
// checks each against its row when asked again (the model may have changed since), drops the
// stale ones and deletes them all when it goes.
class ItemViewAccessible : public QAccessibleWidget
{
public:
    ItemViewAccessible(QAbstractItemView* view, QAccessible::Role role, QAccessible::Role rowRole)
        : QAccessibleWidget(view, role), m_rowRole(rowRole)
    { }

    ~ItemViewAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    static ItemViewAccessible* of(QAbstractItemView* view)
    {
        return view ? dynamic_cast<ItemViewAccessible*>(QAccessible::queryAccessibleInterface(view))
                    : nullptr;
    }

    // The interface of the row at `index` of this view's model, made if need be.
    RowItemAccessible* rowOf(const QModelIndex& index) const
    {
        QAbstractItemView* v = view();
        if (!index.isValid() || index.model() != v->model())
            return nullptr;
        if (m_items.size() >= m_pruneAt)
            prune();
        const auto found = m_items.constFind(index);
        if (found != m_items.cend()) {
            auto* known
                = dynamic_cast<RowItemAccessible*>(QAccessible::accessibleInterface(*found));
            if (known && known->isValid() && known->index() == index)
                return known;
            // The rows moved or the model changed: this row gets a fresh interface.
            if (known)
                QAccessible::deleteAccessibleInterface(*found);
            m_items.erase(found);
        }
        auto* item = new RowItemAccessible(v, index, m_rowRole);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int childCount() const override
    {
        const QAbstractItemView* v = view();
        return v->model() ? v->model()->rowCount(v->rootIndex()) : 0;
    }

    QAccessibleInterface* child(int row) const override
    {
        QAbstractItemView* v = view();
        if (!v->model() || row < 0 || row >= childCount())
            return nullptr;
        return rowOf(v->model()->index(row, column(), v->rootIndex()));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const RowItemAccessible*>(child);
        if (!item || item->view() != view() || !item->isValid()
            || item->index().parent() != view()->rootIndex())
            return -1;
        return item->index().row();
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAbstractItemView* v = view();
        if (!v->isVisible())
            return nullptr;
        // The row of the root the point lies in (a tree's nested row: its top row).
        QModelIndex index = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
        while (index.isValid() && index.parent() != v->rootIndex())
            index = index.parent();
        return index.isValid() ? rowOf(index.siblingAtColumn(column())) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        QAbstractItemView* v = view();
        if (!v->hasFocus() || !v->currentIndex().isValid())
            return nullptr;
        return rowOf(v->currentIndex().siblingAtColumn(column()));
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    // The column whose items are the rows: a list's model column, a tree's first.
    int column() const
    {
        const auto* list = qobject_cast<const QListView*>(view());
        return list ? list->modelColumn() : 0;
    }

    // Drops the ids whose row moved, went or belongs to a model the view no longer shows.
    void prune() const
    {
        for (auto it = m_items.begin(); it != m_items.end();) {
            auto* item = dynamic_cast<RowItemAccessible*>(QAccessible::accessibleInterface(*it));
            if (item && item->isValid() && item->index() == it.key()) {
                ++it;
                continue;
            }
            if (item)
                QAccessible::deleteAccessibleInterface(*it);
            it = m_items.erase(it);
        }
        m_pruneAt = std::max<qsizetype>(kPruneAtLeast, 2 * m_items.size());
    }

    static constexpr qsizetype kPruneAtLeast = 256;
    QAccessible::Role m_rowRole;
    mutable QHash<QModelIndex, QAccessible::Id> m_items;
    mutable qsizetype m_pruneAt = kPruneAtLeast;
};

QAccessibleInterface* RowItemAccessible::parent() const
{
    // A nested row of a tree: the row above it; a row of the root: the view.
    const QModelIndex above = isValid() ? QModelIndex(m_index.parent()) : QModelIndex();
    if (above.isValid() && above != m_view->rootIndex()) {
        if (ItemViewAccessible* owner = ItemViewAccessible::of(m_view))
            return owner->rowOf(above);
    }
    return QAccessible::queryAccessibleInterface(m_view.data());
}

QAccessibleInterface* RowItemAccessible::child(int index) const
{
    if (QAccessibleInterface* placed = placedWidget())
        return placed->child(index);
    if (index < 0 || index >= childCount())
        return nullptr;
    if (!expanded())
        return controlAt(index);
    ItemViewAccessible* owner = ItemViewAccessible::of(m_view);
    return owner ? owner->rowOf(m_view->model()->index(index, 0, m_index)) : nullptr;
}

QAccessibleInterface* RowControlAccessible::parent() const
{
    if (!isValid())
        return nullptr;
    ItemViewAccessible* owner = ItemViewAccessible::of(m_view);
    return owner ? owner->rowOf(m_index) : nullptr;
}

// A tree view is a tree of tree items when its rows expand; a flat one (a file dialog's detail
// view) is a list of list items.
QAccessibleInterface* treeAccessible(QTreeView* tree)
{
    const bool flat = !tree->rootIsDecorated() && !tree->itemsExpandable();
    return new ItemViewAccessible(tree, flat ? QAccessible::List : QAccessible::Tree,
                                  flat ? QAccessible::ListItem : QAccessible::TreeItem);
}

}  // namespace

namespace accessible {

QAccessibleInterface* makeItemView(QWidget* widget)
{
    if (auto* list = qobject_cast<QListView*>(widget))
        return new ItemViewAccessible(list, QAccessible::List, QAccessible::ListItem);
    if (auto* tree = qobject_cast<QTreeView*>(widget))
        return treeAccessible(tree);
    return nullptr;
}

}  // namespace accessible

void announceRowControl(QAbstractItemView* view, const QModelIndex& index, int control)
{
    if (!QAccessible::isActive() || !view || !view->hasFocus())
        return;
    ItemViewAccessible* owner = ItemViewAccessible::of(view);
    RowItemAccessible* row = owner ? owner->rowOf(index) : nullptr;
    QAccessibleInterface* button = row ? row->child(control) : nullptr;
    if (!button || !dynamic_cast<RowControlAccessible*>(button))
        return;
    QAccessibleEvent event(button, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

}  // namespace taliro::ui
