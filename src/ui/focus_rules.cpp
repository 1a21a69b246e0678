#include "ui/focus_rules.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace taliro::ui {

namespace {

// On a scroll area: the focus policy it was given, before this rule took its Tab stop away.
constexpr char kOwnPolicyProperty[] = "taliroOwnFocusPolicy";

bool takesTab(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Whether a widget under `root` (shown with it, enabled) is a Tab stop.
bool holdsTabStop(const QWidget* root)
{
    for (const QObject* child : root->children()) {
        if (!child->isWidgetType())
            continue;
        const auto* widget = static_cast<const QWidget*>(child);
        if (widget->isHidden() || widget->isWindow())
            continue;
        if ((widget->isEnabled() && takesTab(widget)) || holdsTabStop(widget))
            return true;
    }
    return false;
}

// A scroll area is a Tab stop only while it holds none itself.
void followScrollArea(QScrollArea* area)
{
    const int current = int(area->focusPolicy());
    QVariant own = area->property(kOwnPolicyProperty);
    const int ownPolicy = own.isValid() ? own.toInt() : current;
    const int withoutTab = (ownPolicy & Qt::ClickFocus) ? int(Qt::ClickFocus) : int(Qt::NoFocus);
    if (!own.isValid() || (current != ownPolicy && current != withoutTab)) {
        // First seen, or the page set a policy of its own since.
        area->setProperty(kOwnPolicyProperty, current);
        followScrollArea(area);
        return;
    }
    if (!(ownPolicy & Qt::TabFocus))
        return;
    const QWidget* content = area->widget();
    const int wanted = content && holdsTabStop(content) ? withoutTab : ownPolicy;
    if (current != wanted)
        area->setFocusPolicy(Qt::FocusPolicy(wanted));
}

// Every shown scroll area of `root`'s window.
void followScrollAreas(QWidget* root)
{
    if (auto* area = qobject_cast<QScrollArea*>(root))
        followScrollArea(area);
    for (QObject* child : root->children()) {
        if (!child->isWidgetType())
            continue;
        auto* widget = static_cast<QWidget*>(child);
        if (!widget->isHidden() && !widget->isWindow())
            followScrollAreas(widget);
    }
}

bool reachableIn(const QWidget* widget, const QWidget* window)
{
    return takesTab(widget) && widget->isEnabled() && widget->isVisibleTo(window);
}

// The first field of `dialog` in its Tab order.
QWidget* firstField(QDialog* dialog)
{
    for (QWidget* widget = dialog->nextInFocusChain(); widget && widget != dialog;
         widget = widget->nextInFocusChain()) {
        if (dialog->isAncestorOf(widget) && reachableIn(widget, dialog) && isInputField(widget))
            return widget;
    }
    return nullptr;
}

void placeDialogFocus(QDialog* dialog)
{
    followScrollAreas(dialog);
    // A dialog that placed its focus itself keeps it.
    const QWidget* placed = dialog->focusWidget();
    if (placed && placed != dialog && reachableIn(placed, dialog))
        return;
    if (QWidget* field = firstField(dialog))
        field->setFocus(Qt::OtherFocusReason);
}

QAction* firstEntry(const QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator())
            return action;
    }
    return nullptr;
}

void keepOnScreen(QMenu* menu)
{
    QScreen* screen = QGuiApplication::screenAt(menu->geometry().center());
    if (!screen)
        screen = menu->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect box = menu->geometry();
    if (room.contains(box))
        return;
    box.moveRight(std::min(box.right(), room.right()));
    box.moveBottom(std::min(box.bottom(), room.bottom()));
    box.moveLeft(std::max(box.left(), room.left()));
    box.moveTop(std::max(box.top(), room.top()));
    menu->move(box.topLeft());
}

class FocusRules : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            m_keyboardLast = true;
            if (watched->isWidgetType() && isTabKey(static_cast<QKeyEvent*>(event))) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget == QApplication::focusWidget() || widget->isWindow())
                    followScrollAreas(widget->window());
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_keyboardLast = false;
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType() && fromTheKeyboard(static_cast<QFocusEvent*>(event)))
                bringIntoView(static_cast<QWidget*>(watched));
            break;
        case QEvent::Show:
        case QEvent::WindowActivate:
            if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
                break;
            if (auto* menu = qobject_cast<QMenu*>(watched)) {
                if (event->type() == QEvent::Show)
                    menuShown(menu);
            } else if (auto* dialog = qobject_cast<QDialog*>(watched);
                       dialog && event->type() == QEvent::Show) {
                placeDialogFocus(dialog);
            } else {
                followScrollAreas(static_cast<QWidget*>(watched));
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static bool isTabKey(const QKeyEvent* key)
    {
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    }

    static bool fromTheKeyboard(const QFocusEvent* focus)
    {
        return focus->reason() == Qt::TabFocusReason || focus->reason() == Qt::BacktabFocusReason
            || focus->reason() == Qt::ShortcutFocusReason;
    }

    // The scroll areas holding `widget` show it (a scroll area does so itself only for Tab, not
    // for the arrow keys of a group or a shortcut).
    static void bringIntoView(QWidget* widget)
    {
        for (QWidget* above = widget->parentWidget(); above && !above->isWindow();
             above = above->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(above);
            if (area && area->widget() && area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget);
        }
    }

    void menuShown(QMenu* menu) const
    {
        keepOnScreen(menu);
        if (m_keyboardLast && !menu->activeAction()) {
            if (QAction* first = firstEntry(menu))
                menu->setActiveAction(first);
        }
    }

    bool m_keyboardLast = false;
};

}  // namespace

bool isInputField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    return qobject_cast<const QComboBox*>(widget) != nullptr;
}

void insertInTabOrderBefore(const QList<QWidget*>& widgets, QWidget* next)
{
    if (!next || widgets.isEmpty())
        return;
    // What the keyboard stops on: each widget itself, or (a widget without a focus policy, a
    // row) the controls inside it, in their Tab order from the row on. The window's chain is
    // walked once for all rows (a walk per row costs rows x widgets of the window).
    QHash<const QWidget*, qsizetype> rowOf;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (widgets[i]->focusPolicy() == Qt::NoFocus)
            rowOf.insert(widgets[i], i);
    }
    // Per widget, its controls with their place in the chain walked from `next`, and its own.
    std::vector<std::vector<std::pair<qsizetype, QWidget*>>> inside(widgets.size());
    std::vector<qsizetype> rowPlace(widgets.size(), 0);
    if (!rowOf.isEmpty()) {
        qsizetype place = 0;
        QWidget* at = next;
        do {
            if (const auto row = rowOf.constFind(at); row != rowOf.constEnd()) {
                rowPlace[*row] = place;
            } else if (at->focusPolicy() != Qt::NoFocus) {
                for (const QWidget* up = at->parentWidget(); up; up = up->parentWidget()) {
                    if (const auto row = rowOf.constFind(up); row != rowOf.constEnd()) {
                        inside[*row].emplace_back(place, at);
                        break;
                    }
                }
            }
            ++place;
            at = at->nextInFocusChain();
        } while (at != next);
    }
    QList<QWidget*> stops;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (!rowOf.contains(widgets[i])) {
            stops << widgets[i];
            continue;
        }
        // From the row on round the chain: those after it, then those before it.
        auto& controls = inside[i];
        std::stable_partition(controls.begin(), controls.end(),
                              [&](const std::pair<qsizetype, QWidget*>& c) {
                                  return c.first > rowPlace[i];
                              });
        for (const auto& control : controls)
            stops << control.second;
    }
    const QSet<QWidget*> moved(stops.begin(), stops.end());
    // Qt orders only widgets that take the focus: the stop before `next`, not one being moved.
    QWidget* before = next->previousInFocusChain();
    while (before != next && (before->focusPolicy() == Qt::NoFocus || moved.contains(before)))
        before = before->previousInFocusChain();
    if (before == next)
        return;
    for (QWidget* stop : std::as_const(stops)) {
        QWidget::setTabOrder(before, stop);
        before = stop;
    }
}

void installFocusRules()
{
    static QPointer<FocusRules> rules;
    if (rules || !QCoreApplication::instance())
        return;
    rules = new FocusRules(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(rules);
}

}  // namespace taliro::ui
