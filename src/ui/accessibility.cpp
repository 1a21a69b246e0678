#include "ui/accessibility.h"

#include "ui/focus_rules.h"
#include "ui/keyboard_focus_ring.h"
#include "ui/painted_item_accessibility.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

namespace taliro::ui {

namespace {

constexpr char kDecorativeProperty[] = "taliroDecorative";
constexpr char kArrowGroupProperty[] = "taliroArrowGroup";
constexpr char kArrowOrientationProperty[] = "taliroArrowOrientation";
// The orientation value of a grid's members (both directions).
constexpr int kGrid = Qt::Horizontal | Qt::Vertical;

// "&Save" -> "Save", "A && B" -> "A & B".
QString withoutMnemonic(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                result += text.at(++i);
            continue;
        }
        result += text.at(i);
    }
    return result;
}

QMenu* menuOf(const QAbstractButton* button)
{
    if (const auto* tool = qobject_cast<const QToolButton*>(button))
        return tool->menu();
    if (const auto* push = qobject_cast<const QPushButton*>(button))
        return push->menu();
    return nullptr;
}

// Every button but check boxes and radio buttons (Qt's own serve those): its actions click it,
// the way a mouse does, also when it is checkable (Qt's own "Toggle" would only flip the state,
// and a page listening to clicked() would never hear of it).
class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton)
    { }

    QAccessible::Role role() const override
    {
        return menuOf(button()) ? QAccessible::ButtonMenu : QAccessible::PushButton;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text;
        if (t == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty())
                text = withoutMnemonic(button()->text());
        } else if (t == QAccessible::Accelerator) {
            const auto* push = qobject_cast<const QPushButton*>(button());
            if (push && push->isDefault())
                text = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        } else if (t == QAccessible::Description) {
            // A button named by its label shows its value as its text (a date picker's button
            // named "日期" shows the chosen day): the value it shows describes it.
            text = QAccessibleWidget::text(t);
            const QString shown = withoutMnemonic(button()->text());
            if (text.isEmpty() && shown != widget()->accessibleName()
                && !widget()->accessibleName().isEmpty())
                text = shown;
        }
        return text.isEmpty() ? QAccessibleWidget::text(t) : text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        if (b->isCheckable()) {
            state.checkable = true;
            state.checked = b->isChecked();
        }
        state.pressed = b->isDown();
        if (const auto* push = qobject_cast<const QPushButton*>(b))
            state.defaultButton = push->isDefault();
        if (menuOf(b))
            state.hasPopup = true;
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            if (menuOf(button())) {
                names << showMenuAction();
            } else {
                names << pressAction();
                if (button()->isCheckable())
                    names << toggleAction();
            }
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (!widget()->isEnabled())
            return;
        if (action == showMenuAction()) {
            if (auto* tool = qobject_cast<QToolButton*>(button()))
                tool->showMenu();
            else if (auto* push = qobject_cast<QPushButton*>(button()))
                push->showMenu();
        } else if (action == pressAction() || action == toggleAction()) {
            // Deferred, as a real click: the receiver may destroy the button.
            button()->animateClick();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

class DecorativeAccessible : public QAccessibleWidget
{
public:
    explicit DecorativeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic)
    { }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
    QStringList actionNames() const override { return {}; }
};

// The application: its windows, as Qt's own, and the popup menus open now (Qt leaves every popup
// out, so a menu a page opens could be neither listed nor reached by assistive technology).
class ApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override { return int(topLevels().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() ? int(topLevels().indexOf(child->object())) : -1;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QObjectList objects = topLevels();
        return index >= 0 && index < objects.size()
            ? QAccessible::queryAccessibleInterface(objects.at(index))
            : nullptr;
    }

private:
    static QObjectList topLevels()
    {
        QObjectList objects;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop)
                continue;
            QAccessibleInterface* root = window->accessibleRoot();
            QObject* object = root ? root->object() : nullptr;
            if (!object)
                continue;
            if (window->type() == Qt::Popup) {
                auto* menu = qobject_cast<QMenu*>(object);
                if (!menu || !menu->isVisible())
                    continue;
            }
            objects.append(object);
        }
        return objects;
    }
};

// A popup menu: a window of the application (see ApplicationAccessible) whose children are its
// entries. The entries' interfaces are made when first asked and deleted with the menu's.
class MenuAccessible : public QAccessibleWidget
{
public:
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) { }
    ~MenuAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && menu()->accessibleName().isEmpty())
            return withoutMnemonic(menu()->title());
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(qApp);
    }
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = menu()->actions();
        return index >= 0 && index < actions.size() ? itemOf(actions.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return action ? itemOf(action) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        QAction* active = menu()->activeAction();
        return active ? itemOf(active) : nullptr;
    }
    QStringList actionNames() const override { return {}; }

    QAccessibleInterface* itemOf(QAction* action) const;

private:
    QMenu* menu() const { return static_cast<QMenu*>(widget()); }
    mutable QHash<QAction*, QAccessible::Id> m_items;
};

// A node without children of its own that answers actions (a menu entry, a row's control).
class LeafAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    QObject* object() const override { return nullptr; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
};

// An entry of a popup menu. "Press" chooses it the way Return on it does: the menu closes and
// the entry runs.
class MenuItemAccessible : public LeafAccessible
{
public:
    MenuItemAccessible(QMenu* menu, QAction* action) : m_menu(menu), m_action(action) { }

    QAction* action() const { return m_action; }

    bool isValid() const override
    {
        return m_menu && m_action && m_menu->actions().contains(m_action.data());
    }
    QWindow* window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_menu ? QAccessible::queryAccessibleInterface(m_menu.data()) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return withoutMnemonic(m_action->text().section(QLatin1Char('\t'), 0, 0));
        if (t == QAccessible::Description)
            return m_action->statusTip();
        if (t == QAccessible::Accelerator)
            return m_action->shortcut().toString(QKeySequence::NativeText);
        return {};
    }

    QRect rect() const override
    {
        if (!isValid() || !m_menu->isVisible())
            return {};
        const QRect box = m_menu->actionGeometry(m_action);
        return QRect(m_menu->mapToGlobal(box.topLeft()), box.size());
    }

    QAccessible::Role role() const override
    {
        return isValid() && m_action->isSeparator() ? QAccessible::Separator
                                                    : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid() || !m_menu->isVisible() || !m_action->isVisible()) {
            state.invisible = true;
            return state;
        }
        if (m_action->isSeparator())
            return state;
        state.focusable = true;
        state.focused = m_menu->activeAction() == m_action;
        state.disabled = !m_action->isEnabled();
        if (m_action->isCheckable()) {
            state.checkable = true;
            state.checked = m_action->isChecked();
        }
        if (m_action->menu())
            state.hasPopup = true;
        return state;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || m_action->isSeparator() || !m_action->isEnabled()
            || !m_action->isVisible())
            return {};
        return {pressAction()};
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction() || actionNames().isEmpty() || !m_menu->isVisible())
            return;
        // Deferred, as a key press would come: the entry's work may open a dialog or change the
        // page under the menu.
        QPointer<QMenu> menu(m_menu);
        QPointer<QAction> action(m_action);
        QMetaObject::invokeMethod(
            m_menu,
            [menu, action] {
                if (!menu || !action || !menu->isVisible()
                    || !menu->actions().contains(action.data()))
                    return;
                menu->setActiveAction(action);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &press);
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

QAccessibleInterface* MenuAccessible::itemOf(QAction* action) const
{
    const auto found = m_items.constFind(action);
    if (found != m_items.cend()) {
        auto* known = dynamic_cast<MenuItemAccessible*>(QAccessible::accessibleInterface(*found));
        if (known && known->isValid() && known->action() == action)
            return known;
        if (known)
            QAccessible::deleteAccessibleInterface(*found);
        m_items.erase(found);
    }
    const QAccessible::Id id
        = QAccessible::registerAccessibleInterface(new MenuItemAccessible(menu(), action));
    m_items.insert(action, id);
    return QAccessible::accessibleInterface(id);
}

int MenuAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* item = dynamic_cast<const MenuItemAccessible*>(child);
    return item && item->isValid() && item->parent() == this
        ? int(menu()->actions().indexOf(item->action()))
        : -1;
}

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

QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    if (object && object == qApp)
        return new ApplicationAccessible;
    if (auto* menu = qobject_cast<QMenu*>(object))
        return new MenuAccessible(menu);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (isDecorative(widget))
        return new DecorativeAccessible(widget);
    // Every list and tree view, a combo box's drop-down list and a file dialog's views included
    // (see ItemViewAccessible).
    if (auto* list = qobject_cast<QListView*>(widget))
        return new ItemViewAccessible(list, QAccessible::List, QAccessible::ListItem);
    if (auto* tree = qobject_cast<QTreeView*>(widget))
        return treeAccessible(tree);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
            return new ButtonAccessible(button);
    }
    // Scroll areas and graphics views: Qt's own interface for them hands out its child at an index
    // without checking it against the children it has now, and an assistive technology asks with
    // the index it learned earlier (a queued question), after a scroll bar was hidden: a read past
    // the list. The plain widget interface answers the same children and checks the index. Text
    // edits, item views and MDI areas keep their own interfaces.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        if (!qobject_cast<QAbstractItemView*>(area) && !qobject_cast<QTextEdit*>(area)
            && !qobject_cast<QPlainTextEdit*>(area) && !qobject_cast<QMdiArea*>(area))
            return new QAccessibleWidget(area, QAccessible::Client);
    }
    return nullptr;
}

bool insideDialogWithDefaults(const QPushButton* button)
{
    return button->autoDefault() || button->isDefault();
}

// Keys for buttons: Return/Enter click a focused button (Space already does), and the arrow keys
// move between the buttons of one group.
class KeyboardRules : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget && widget->hasFocus() && asksForContextMenu(static_cast<QKeyEvent*>(event)))
            return openContextMenu(widget);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier)
            return false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return clickOnEnter(button, key);
        return moveInGroup(button, key->key());
    }

private:
    // Shift+F10 everywhere; the context-menu key where the platform does not turn it into a
    // context menu request itself (X11 does).
    static bool asksForContextMenu(const QKeyEvent* key)
    {
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
            return true;
        return key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier
            && QGuiApplication::platformName() != QLatin1String("xcb");
    }

    // As the platform asks for one from the keyboard: at the focused widget's cursor, else its
    // middle.
    static bool openContextMenu(QWidget* widget)
    {
        if (QApplication::activePopupWidget() || !widget->isEnabled())
            return false;
        QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        if (!widget->rect().contains(at))
            at = widget->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &request);
        return true;
    }

    static bool clickOnEnter(QAbstractButton* button, QKeyEvent* key)
    {
        // Check boxes keep Space; a dialog's push buttons follow the dialog's default rules.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            return false;
        if (const auto* push = qobject_cast<QPushButton*>(button);
            push && insideDialogWithDefaults(push))
            return false;
        if (!button->isEnabled() || key->isAutoRepeat())
            return true;
        button->animateClick();
        return true;
    }

    static bool moveInGroup(QAbstractButton* button, int key)
    {
        const QString group = button->property(kArrowGroupProperty).toString();
        if (group.isEmpty() || !button->parentWidget())
            return false;
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
            return false;
        QList<QAbstractButton*> members;
        for (QAbstractButton* sibling : button->parentWidget()->findChildren<QAbstractButton*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (sibling->property(kArrowGroupProperty).toString() == group && sibling->isVisible()
                && sibling->isEnabled())
                members.append(sibling);
        }
        const int orientation = button->property(kArrowOrientationProperty).toInt();
        QAbstractButton* next = orientation == kGrid
            ? neighbourInGrid(button, members, key)
            : neighbourInLine(button, members, key, Qt::Orientation(orientation));
        if (next)
            next->setFocus(Qt::TabFocusReason);
        // The arrows never leave the group (nor scroll what holds it).
        return true;
    }

    // The next or previous member along a row or column, in on-screen order; null at the ends
    // and for the arrows across the direction.
    static QAbstractButton* neighbourInLine(QAbstractButton* button,
                                            QList<QAbstractButton*> members, int key,
                                            Qt::Orientation orientation)
    {
        int step = 0;
        if (orientation == Qt::Vertical)
            step = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
        else
            step = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        if (step == 0)
            return nullptr;
        std::sort(members.begin(), members.end(),
                  [orientation](QAbstractButton* a, QAbstractButton* b) {
                      return orientation == Qt::Vertical ? a->y() < b->y() : a->x() < b->x();
                  });
        const qsizetype at = members.indexOf(button);
        const qsizetype next = at + step;
        return at >= 0 && next >= 0 && next < members.size() ? members.at(next) : nullptr;
    }

    // In a grid of cards: Left/Right the nearest member on the same row, Up/Down the member of
    // the nearest row above or below whose column is nearest; null at the edges.
    static QAbstractButton* neighbourInGrid(QAbstractButton* button,
                                            const QList<QAbstractButton*>& members, int key)
    {
        const QRect from = button->geometry();
        const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
        const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
        const auto sameRow = [&from](const QRect& r) {
            return r.top() < from.bottom() && from.top() < r.bottom();
        };
        QAbstractButton* best = nullptr;
        std::pair<int, int> bestDistance;
        for (QAbstractButton* member : members) {
            if (member == button)
                continue;
            const QRect r = member->geometry();
            std::pair<int, int> distance;
            if (vertical) {
                if (sameRow(r) || (forward ? r.top() < from.top() : r.top() > from.top()))
                    continue;
                distance = {std::abs(r.top() - from.top()),
                            std::abs(r.center().x() - from.center().x())};
            } else {
                if (!sameRow(r) || (forward ? r.left() <= from.left() : r.left() >= from.left()))
                    continue;
                distance = {std::abs(r.left() - from.left()), 0};
            }
            if (!best || distance < bestDistance) {
                best = member;
                bestDistance = distance;
            }
        }
        return best;
    }
};

}  // namespace

void installAccessibility()
{
    // The key rules belong to the application object; the factory to the process.
    static QPointer<KeyboardRules> rules;
    if (rules || !qApp)
        return;
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // An application interface made before (the bridge asks early) gives way to ours, which
    // lists the open popup menus too.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    if (application && !dynamic_cast<ApplicationAccessible*>(application)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
        (void)QAccessible::queryAccessibleInterface(qApp);
    }
    rules = new KeyboardRules(qApp);
    qApp->installEventFilter(rules);
    installKeyboardFocusRing();
    installFocusRules();
}

void nameIconControl(QWidget* control, const QString& text)
{
    control->setToolTip(text);
    control->setAccessibleName(text);
}

void showStateIcon(QLabel* icon, const QPixmap& pixmap, const QString& meaning)
{
    icon->setPixmap(pixmap);
    icon->setToolTip(meaning);
    icon->setAccessibleName(meaning);
}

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

void showLabelledValue(QLabel* value, const QString& label, const QString& text)
{
    value->setText(text);
    value->setAccessibleName(label);
    value->setAccessibleDescription(text);
}

void labelField(QLabel* label, QWidget* field)
{
    label->setBuddy(field);
    label->setProperty(theme::kFieldLabelProperty, true);
    field->setAccessibleName(label->text());
}

void markDecorative(QWidget* widget)
{
    widget->setProperty(kDecorativeProperty, true);
    widget->setFocusPolicy(Qt::NoFocus);
    // An interface made before (a label announces each text it is given) is dropped, so the
    // next query makes the decorative one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<DecorativeAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

bool isDecorative(const QWidget* widget)
{
    return widget && widget->property(kDecorativeProperty).toBool();
}

void setArrowKeyGroup(QAbstractButton* button, const QString& group, Qt::Orientation orientation)
{
    button->setProperty(kArrowGroupProperty, group);
    button->setProperty(kArrowOrientationProperty, int(orientation));
}

void setArrowKeyGrid(QAbstractButton* button, const QString& group)
{
    button->setProperty(kArrowGroupProperty, group);
    button->setProperty(kArrowOrientationProperty, kGrid);
}

QString focusOutlineRule(const QString& selectors)
{
    return keyboardFocusOutlineRule(selectors);
}

void paintFocusOutline(QPainter& painter, const QRectF& box, qreal radius, const QColor& colour)
{
    // The widget painted (a list's rows: its viewport) and, above it, the one with the focus:
    // only the keyboard's focus draws the ring.
    QPaintDevice* device = painter.device();
    if (device && device->devType() == QInternal::Widget) {
        for (const QWidget* widget = static_cast<QWidget*>(device); widget;
             widget = widget->parentWidget()) {
            if (widget->hasFocus()) {
                if (!hasKeyboardFocus(widget))
                    return;
                break;
            }
            if (widget->isWindow())
                break;
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(
        QPen(colour.isValid() ? colour : theme::color(theme::kSeed), theme::kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

}  // namespace taliro::ui
