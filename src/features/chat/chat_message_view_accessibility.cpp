// The message list as assistive technology sees it: the list, its rows (read with the model's
// Qt::AccessibleTextRole) and each row's own painted controls (ui::RowControlsRole: a failed
// text's retry marker) as push buttons under it.

#include "features/chat/chat_message_view.h"

#include "core/chat/pending_message.h"
#include "features/chat/chat_message_model.h"
#include "ui/painted_item_accessibility.h"
#include "ui/row_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace taliro::chat {

namespace {

// The position in this list is the control number that child(), controlRect() and pressControl()
// take. Without a model, or where the role gives no value, the list is empty, so the row counts as
// having no controls.
QStringList rowControls(const ChatMessageModel* model, int row)
{
    return model ? model->index(row).data(ui::RowControlsRole).toStringList() : QStringList();
}

// A part of the list (a row, a row's control) at `rect` in the viewport, as assistive technology
// is told of it: where it is on screen, and its state (`valid`: it still stands for its row).
QRect screenRect(const ChatMessageView* view, bool valid, const QRect& rect)
{
    // An invalid part gets an empty rectangle, which contains no point, so a hit test by position
    // can't land on it.
    return valid ? ui::screenRectInViewport(view, rect) : QRect();
}

// `rect` is in viewport coordinates, unlike the screen rectangle told to clients. In a viewport
// 600 high, a part at y 700 is offscreen but still focusable. An empty rectangle intersects
// nothing and so counts as offscreen too.
QAccessible::State partState(const ChatMessageView* view, bool valid, const QRect& rect,
                             bool focused)
{
    QAccessible::State s;
    // Returns before anything else is set: a stale part or one in a hidden view is invisible and
    // neither focusable nor focused.
    if (!valid || !view->isVisible()) {
        s.invisible = true;
        return s;
    }
    s.focusable = true;
    s.focused = focused;
    s.offscreen = !view->viewport()->rect().intersects(rect);
    return s;
}

}  // namespace

// One of a row's own painted controls (ui::RowControlsRole of the model: a failed text's retry
// marker): a push button under its row, named by the model, whose "Press" does what a click on
// it does. It holds its row as a persistent index, so an older page landing above it or the row's
// message going out leave it pointing at its own message or at nothing.
class ChatMessageControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Needs a live view and model, since both are dereferenced here. The row's child() sees to
    // that: its childCount() is 0 without them, and it then creates nothing.
    ChatMessageControlAccessible(ChatMessageView* view, int row, int control)
        : m_view(view), m_index(view->m_model->index(row)), m_control(control)
    { }

    bool isValid() const override
    {
        // The order matters, as each test guards the next. The model comparison catches an index
        // still valid in a model the view no longer shows. The last test catches a row that stayed
        // but lost its control: control 0 of an empty list is not valid.
        return m_view && m_view->m_model && m_index.isValid()
            && m_index.model() == m_view->m_model.data()
            && m_control < rowControls(m_view->m_model, m_index.row()).size();
    }
    // A painted control has no QObject behind it, so the window and the parent have to be answered
    // explicitly through the view.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        QAccessibleInterface* list
            = m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
        // The row is asked of the list each time, not stored, because clearRows() deletes row
        // interfaces. A control that no longer stands for its row reports the list itself as
        // parent, or null once the view is gone.
        return list && isValid() ? list->child(m_index.row()) : list;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return rowControls(m_view->m_model, m_index.row()).value(m_control);
        if (t == QAccessible::Description) {
            // Why the text did not go out, as the marker's tooltip says it.
            const PendingMessage* pending = m_view->m_model->pendingMessage(m_index.row());
            return pending ? pending->error : QString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override { return screenRect(m_view, isValid(), shownAt()); }
    QAccessible::Role role() const override { return QAccessible::PushButton; }
    QAccessible::State state() const override
    {
        // Return on the current row presses its marker.
        return partState(m_view, isValid(), shownAt(),
                         isValid() && m_view->hasFocus() && m_view->m_current == m_index.row());
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the base is needed: the result is a void pointer, and with two base classes
        // the action part does not lie at the address of the object itself.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override
    {
        return isValid() ? QStringList{pressAction(), setFocusAction()} : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || !m_view->isVisible())
            return;
        if (name == pressAction()) {
            // Deferred, as a click comes: what it does replaces the row.
            QPointer<ChatMessageView> view(m_view);
            // The queued call takes copies and never `this`, because this interface may be deleted
            // before the call runs. The copied persistent index keeps following the message if
            // rows move meanwhile.
            const QPersistentModelIndex index = m_index;
            const int control = m_control;
            // The view is the context object, so Qt drops the queued call if the view is destroyed
            // first.
            QMetaObject::invokeMethod(
                m_view,
                [view, index, control] {
                    // Checked again on delivery: between the request and this moment the row may
                    // have been removed or the model replaced.
                    if (!view || !view->m_model || !index.isValid()
                        || index.model() != view->m_model.data())
                        return;
                    view->pressControl(index.row(), control);
                },
                Qt::QueuedConnection);
        } else if (name == setFocusAction()) {
            // Keyboard focus belongs to the view and its current row, so focusing a control means
            // making its row current.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction())
            return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        return {};
    }

    bool isOf(const ChatMessageView* view, int row) const
    {
        // Compares with the row the index has now. A control made for row 3 answers to row 23
        // after 20 rows land above it, and no longer to row 3.
        return m_view == view && m_index.isValid() && m_index.row() == row;
    }
    int control() const { return m_control; }

private:
    QRect shownAt() const
    {
        return isValid() ? m_view->controlRect(m_index.row(), m_control) : QRect();
    }

    QPointer<ChatMessageView> m_view;
    QPersistentModelIndex m_index;
    int m_control;
};

// One row of the list, known by plain number and not by a persistent index: it speaks for
// whichever message is at that number now. The list creates it on demand and drops it in
// clearRows(); it in turn owns the interfaces of its controls.
class ChatMessageRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ChatMessageRowAccessible(ChatMessageView* view, int row) : m_view(view), m_row(row) { }
    ~ChatMessageRowAccessible() override
    {
        // Controls are registered with Qt under their own ids and would outlive the row if not
        // deleted here. Id 0 marks a slot that was never filled.
        for (const QAccessible::Id id : std::as_const(m_controls)) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    bool isValid() const override
    {
        return m_view && m_view->m_model && m_row >= 0 && m_row < m_view->rowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point and the controls' rectangles are both in screen coordinates. A point on the
        // row but on no control gives null.
        for (int i = 0, count = childCount(); i < count; ++i) {
            QAccessibleInterface* control = child(i);
            if (control && control->rect().contains(x, y))
                return control;
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    // The row's own painted controls.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Slots are filled lazily: asking for control 1 first makes two slots and leaves slot 0 at
        // id 0.
        if (m_controls.size() <= index)
            m_controls.resize(index + 1, 0);
        // One made before is kept while it still stands for this row's control (rows that came
        // above move its index on).
        auto* known = m_controls[index] ? dynamic_cast<ChatMessageControlAccessible*>(
                          QAccessible::accessibleInterface(m_controls[index]))
                                        : nullptr;
        if (known && known->isValid() && known->isOf(m_view, m_row))
            return known;
        // The stale interface goes before its id is overwritten; afterwards nothing would hold the
        // id to delete it by.
        if (m_controls[index])
            QAccessible::deleteAccessibleInterface(m_controls[index]);
        // Registration hands ownership to Qt's accessibility cache; only the id is kept here.
        m_controls[index] = QAccessible::registerAccessibleInterface(
            new ChatMessageControlAccessible(m_view, m_row, index));
        return QAccessible::accessibleInterface(m_controls[index]);
    }
    int childCount() const override
    {
        return isValid() ? int(rowControls(m_view->m_model, m_row).size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* control = dynamic_cast<const ChatMessageControlAccessible*>(child);
        // A control that has gone stale or moved to another row gives -1, even if this row created
        // it.
        return control && control->isValid() && control->isOf(m_view, m_row)
                && control->control() < childCount()
            ? control->control()
            : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_view->m_model->index(m_row).data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override { return screenRect(m_view, isValid(), shownAt()); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        return partState(m_view, isValid(), shownAt(),
                         isValid() && m_view->hasFocus() && m_view->m_current == m_row);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        // The position (-1, -1) lies outside the viewport, so it can't be mistaken for a place on
        // the row that was clicked.
        if (name == pressAction())
            m_view->activateRow(m_row, QPoint(-1, -1));
        else if (name == showMenuAction() && m_view->m_model->message(m_row)) {
            // The row becomes the keyboard's, so the menu gives the focus back to it.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(m_view->m_model->index(m_row));
            // rect() is in screen coordinates, as the signal expects, and is read after the row
            // became current, so it gives the row's place at that point.
            Q_EMIT m_view->actionsRequested(m_row, rect().center());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QRect shownAt() const
    {
        return isValid() ? m_view->visualRect(m_view->m_model->index(m_row)) : QRect();
    }

    QPointer<ChatMessageView> m_view;
    int m_row;
    // Registered ids by control number, 0 where none was made. Mutable because the const child()
    // fills it.
    mutable QList<QAccessible::Id> m_controls;
};

// The root of the tree: makes row interfaces only when asked for and keeps their ids by row
// number. Since rows are known by number, the view has them dropped through
// invalidateAccessibleRows(), and child() makes them afresh.
class ChatMessageListAccessible : public QAccessibleWidget
{
public:
    explicit ChatMessageListAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::List)
    { }
    ~ChatMessageListAccessible() override { clearRows(); }

    // The cast holds because accessibleFactory() creates this type only for widgets matching the
    // view's class name.
    ChatMessageView* view() const { return static_cast<ChatMessageView*>(widget()); }

    // Tests the model first because the view's row heights are stored apart from it; without a
    // model there are no children.
    int childCount() const override { return view()->m_model ? view()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = m_rows.constFind(index); found != m_rows.cend())
            return QAccessible::accessibleInterface(*found);
        auto* row = new ChatMessageRowAccessible(view(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Searches only rows already handed out, so an interface that child() did not make, or
        // that was cleared since, gives -1.
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Clients ask in screen coordinates, while indexAt() works in viewport ones.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    void clearRows()
    {
        // Deleting a row's interface runs its destructor, which deletes its controls as well.
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
        m_rows.clear();
    }

private:
    mutable QHash<int, QAccessible::Id> m_rows;
};

namespace {

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // Qt passes the class name as the meta-object has it, so the namespace is part of the match.
    // Null leaves the object to other factories.
    if (className == QLatin1String("taliro::chat::ChatMessageView") && object
        && object->isWidgetType())
        return new ChatMessageListAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void ChatMessageView::installAccessibleFactory()
{
    // The initializer of a function-local static runs on the first call only, so further views
    // install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ChatMessageView::invalidateAccessibleRows()
{
    // With no assistive technology active this stops early, as the query below would create a list
    // interface just to clear it.
    if (!QAccessible::isActive())
        return;
    if (auto* iface
        = dynamic_cast<ChatMessageListAccessible*>(QAccessible::queryAccessibleInterface(this)))
        iface->clearRows();
}

}  // namespace taliro::chat
