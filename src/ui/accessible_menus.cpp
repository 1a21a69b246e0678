/*
 * Presents the application and its popup menus to assistive technology as one tree: the
 * application lists its windows and visible menus, a menu lists its actions, and an entry reads
 * its text, place and state from the live action on each query. Menu and entry point at each other
 * through Qt's interface registry, the menu keeping only ids and the entry only weak pointers.
 * Lookups by index, by point and by active action all pass through itemOf(), so one action keeps
 * one interface while it stays valid. Choosing an entry is queued and ends as a Return key press
 * sent to the menu.
 */
#include "ui/accessible_parts.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWindow>

namespace taliro::ui {

namespace {

using accessible::LeafAccessible;
using accessible::withoutMnemonic;

// The application: its windows, as Qt's own, and the popup menus open now (Qt leaves every popup
// out, so a menu a page opens could be neither listed nor reached by assistive technology).
class ApplicationAccessible : public QAccessibleApplication
{
public:
    int childCount() const override { return int(topLevels().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Menu entries have no object(), so they give -1 here; they are children of their menu.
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
    // Rebuilt on every call, so an index holds only until a window or menu opens or closes. Count,
    // lookup and child() all use this one list and therefore agree on the order.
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
            // Popups that are not menus stay out, and so does a menu that exists but is closed;
            // windows of other types are listed even while hidden.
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
        // An entry has no QObject whose destruction would make Qt drop its interface, so the menu
        // has to delete each one by id.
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
        // Must name the application, because topLevels() lists the menu there; the widget that
        // owns the menu would not have it among its children.
        return QAccessible::queryAccessibleInterface(qApp);
    }
    // Hidden actions and separators count too, so an index here is always the position in
    // actions(): with Open, a separator and Quit, the count is 3 and Quit is 2.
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
    // Filled by const queries, hence mutable. The key may outlive its action, so it is only
    // compared, never dereferenced.
    mutable QHash<QAction*, QAccessible::Id> m_items;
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
        // An action that still exists but was taken out of the menu makes the entry invalid as
        // well.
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
        // Menu text can carry a shortcut after a tab: "&Copy\tCtrl+C" is cut to "&Copy" and then
        // named "Copy".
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
        // Returns before the other states are read, since the menu or action may be gone.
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
        // doAction() relies on this list being empty for entries that can't be chosen.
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
        // The lambda captures weak copies and not this, because the interface may be deleted
        // before the event loop gets to it. With the menu as context, the call is dropped if the
        // menu is destroyed first.
        QMetaObject::invokeMethod(
            m_menu,
            [menu, action] {
                // Checked again because the menu may have closed or lost the action since the
                // request was queued.
                if (!menu || !action || !menu->isVisible()
                    || !menu->actions().contains(action.data()))
                    return;
                // Return acts on the active action, so this has to come before the key press.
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
        // A new action can get the address of a deleted one and so match its old key. The old
        // entry's weak pointer is null by then, so the entry fails these checks and is replaced.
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
    // The same action may sit in two menus, so the entry must also have this menu as its parent. A
    // valid entry's action is in the menu, so indexOf() finds it.
    return item && item->isValid() && item->parent() == this
        ? int(menu()->actions().indexOf(item->action()))
        : -1;
}

}  // namespace

namespace accessible {

QAccessibleInterface* makeApplication()
{
    return new ApplicationAccessible;
}

bool isOwnApplication(QAccessibleInterface* interface)
{
    return dynamic_cast<ApplicationAccessible*>(interface) != nullptr;
}

QAccessibleInterface* makeMenu(QMenu* menu)
{
    return new MenuAccessible(menu);
}

}  // namespace accessible

}  // namespace taliro::ui
