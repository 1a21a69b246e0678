#include "ui/accessibility.h"
#include "ui/accessible_parts.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace taliro::ui {

namespace {

using accessible::withoutMnemonic;

constexpr char kArrowGroupProperty[] = "taliroArrowGroup";
constexpr char kArrowOrientationProperty[] = "taliroArrowOrientation";
// The orientation value of a grid's members (both directions).
constexpr int kGrid = Qt::Horizontal | Qt::Vertical;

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

namespace accessible {

QAccessibleInterface* makeButton(QAbstractButton* button)
{
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        return nullptr;
    return new ButtonAccessible(button);
}

QObject* makeKeyboardRules(QObject* parent)
{
    return new KeyboardRules(parent);
}

}  // namespace accessible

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

}  // namespace taliro::ui
