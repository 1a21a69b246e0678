#include "ui/accessibility.h"

#include "ui/row_list_view.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace taliro::ui {

namespace {

constexpr char kDecorativeProperty[] = "taliroDecorative";
constexpr char kArrowGroupProperty[] = "taliroArrowGroup";
constexpr char kArrowOrientationProperty[] = "taliroArrowOrientation";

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
    explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PushButton) {}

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
    explicit DecorativeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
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

class RowItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowItemAccessible(QListView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    const QPersistentModelIndex& index() const { return m_index; }
    QListView* view() const { return m_view; }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    // The controls the view placed on the row (an index widget, a list widget's item widget, such
    // as a row's own button) are the row's children, so assistive technology reaches them.
    QAccessibleInterface* child(int index) const override
    {
        QAccessibleInterface* placed = placedWidget();
        return placed ? placed->child(index) : nullptr;
    }
    int childCount() const override
    {
        QAccessibleInterface* placed = placedWidget();
        return placed ? placed->childCount() : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QAccessibleInterface* placed = placedWidget();
        return placed ? placed->indexOfChild(child) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* placed = placedWidget();
        return placed ? placed->childAt(x, y) : nullptr;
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
            return text.isEmpty() ? m_index.data(Qt::ToolTipRole).toString() : text;
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid() || !m_view->isVisible())
            return {};
        const QRect visual = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(visual.topLeft()), visual.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        if (!m_view->isVisible()) {
            state.invisible = true;
        } else if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index))) {
            state.invisible = true;
            state.offscreen = true;
        }
        state.focusable = true;
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        if (m_view->selectionMode() != QAbstractItemView::NoSelection) {
            state.selectable = true;
            state.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        }
        if (!(m_index.flags() & Qt::ItemIsEnabled))
            state.disabled = true;
        if (checkable()) {
            state.checkable = true;
            state.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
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
        } else if (action == toggleAction() && checkable() && (m_index.flags() & Qt::ItemIsEnabled)) {
            const bool checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            m_view->model()->setData(m_index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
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

    QAccessibleInterface* placedWidget() const
    {
        QWidget* placed = isValid() ? m_view->indexWidget(m_index) : nullptr;
        return placed ? QAccessible::queryAccessibleInterface(placed) : nullptr;
    }

    QPointer<QListView> m_view;
    QPersistentModelIndex m_index;
};

// A list view (a RowListView, any other list, the drop-down list of a combo box): its children are its rows
// (column 0 of the root), which show only while the list itself shows.
class RowListAccessible : public QAccessibleWidget
{
public:
    explicit RowListAccessible(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}

    ~RowListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const QListView* v = view();
        return v->model() ? v->model()->rowCount(v->rootIndex()) : 0;
    }

    QAccessibleInterface* child(int row) const override
    {
        QListView* v = view();
        if (!v->model() || row < 0 || row >= childCount())
            return nullptr;
        const QModelIndex index = v->model()->index(row, v->modelColumn(), v->rootIndex());
        const auto found = m_items.find(row);
        if (found != m_items.end()) {
            auto* item = static_cast<RowItemAccessible*>(QAccessible::accessibleInterface(*found));
            if (item && item->index() == index)
                return item;
            // The rows moved or the model changed: this row gets a fresh item.
            if (item)
                QAccessible::deleteAccessibleInterface(*found);
            m_items.erase(found);
        }
        auto* item = new RowItemAccessible(v, index);
        m_items.insert(row, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const RowItemAccessible*>(child);
        if (!item || item->view() != view() || !item->index().isValid())
            return -1;
        return item->index().row();
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        QListView* v = view();
        if (!v->isVisible())
            return nullptr;
        const QModelIndex index = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        QListView* v = view();
        if (!v->hasFocus() || !v->currentIndex().isValid())
            return nullptr;
        return child(v->currentIndex().row());
    }

private:
    QListView* view() const { return static_cast<QListView*>(widget()); }
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (isDecorative(widget))
        return new DecorativeAccessible(widget);
    // Every list view, a combo box's drop-down list included: Qt's own interface reports a row
    // as showing wherever it lies, even on a page that is not shown or in a closed drop-down.
    if (auto* list = qobject_cast<QListView*>(widget))
        return new RowListAccessible(list);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
            return new ButtonAccessible(button);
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
    static bool clickOnEnter(QAbstractButton* button, QKeyEvent* key)
    {
        // Check boxes keep Space; a dialog's push buttons follow the dialog's default rules.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            return false;
        if (const auto* push = qobject_cast<QPushButton*>(button); push && insideDialogWithDefaults(push))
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
        const auto orientation = Qt::Orientation(button->property(kArrowOrientationProperty).toInt());
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
            return false;
        int step = 0;
        if (orientation == Qt::Vertical)
            step = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
        else
            step = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        // The arrows across the group's direction do nothing (the focus stays in the group).
        if (step == 0)
            return true;
        QList<QAbstractButton*> members;
        for (QAbstractButton* sibling :
             button->parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (sibling->property(kArrowGroupProperty).toString() == group && sibling->isVisible()
                && sibling->isEnabled())
                members.append(sibling);
        }
        std::sort(members.begin(), members.end(), [orientation](QAbstractButton* a, QAbstractButton* b) {
            return orientation == Qt::Vertical ? a->y() < b->y() : a->x() < b->x();
        });
        const qsizetype at = members.indexOf(button);
        const qsizetype next = at + step;
        if (at >= 0 && next >= 0 && next < members.size())
            members.at(next)->setFocus(Qt::TabFocusReason);
        return true;
    }
};

}  // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    QAccessible::installFactory(&accessibleFactory);
    qApp->installEventFilter(new KeyboardRules(qApp));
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

void labelField(QLabel* label, QWidget* field)
{
    label->setBuddy(field);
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

QString focusOutlineRule(const QString& selectors)
{
    QStringList focused;
    for (const QString& selector : selectors.split(QLatin1Char(','), Qt::SkipEmptyParts))
        focused << selector.trimmed() + QStringLiteral(":focus");
    return QStringLiteral("%1 { border: %2px solid %3; }\n")
        .arg(focused.join(QStringLiteral(", ")))
        .arg(theme::kFocusRingWidth)
        .arg(QLatin1String(theme::kSeed));
}

void paintFocusOutline(QPainter& painter, const QRectF& box, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(theme::color(theme::kSeed), theme::kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

}  // namespace taliro::ui
