#include "ui/keyboard_focus_ring.h"

#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QWidget>

namespace taliro::ui {

namespace {

// On a widget: its focus is the keyboard's. Style sheets read it ([keyboardFocus="true"]).
constexpr char kKeyboardFocusProperty[] = "keyboardFocus";
// On a widget that is no button: restyle it when the property changes.
constexpr char kRestyleProperty[] = "taliroKeyboardFocusRestyle";

bool restyles(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget)
        || widget->property(kRestyleProperty).toBool();
}

// Shows (or takes away) the ring of `widget`, which has or just lost the focus.
void showRing(QWidget* widget, bool shown)
{
    // The style draws its focus boxes while the window is in its keyboard state; Qt turns that on
    // with Tab and never off again. It follows the widget that has the focus.
    bool windowChanged = false;
    if (widget->hasFocus()) {
        QWidget* window = widget->window();
        windowChanged = window->testAttribute(Qt::WA_KeyboardFocusChange) != shown;
        if (windowChanged)
            window->setAttribute(Qt::WA_KeyboardFocusChange, shown);
    }
    const bool changed = widget->property(kKeyboardFocusProperty).toBool() != shown;
    if (changed) {
        widget->setProperty(kKeyboardFocusProperty, shown);
        // A style sheet reads dynamic properties when it polishes the widget.
        if (restyles(widget)) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
    }
    if (changed || windowChanged) {
        widget->update();
        // A list's rows paint their ring in its viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->update();
    }
}

class FocusOrigin : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                showRing(widget, true);
                break;
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
                // The focus comes back as it was when the window or the popup took it.
                showRing(widget, widget->property(kKeyboardFocusProperty).toBool());
                break;
            default:
                showRing(widget, false);
                break;
            }
            break;
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                showRing(widget, false);
            break;
        }
        case QEvent::KeyPress:
            // The user is on it with the keyboard now (the event comes to the focus first).
            if (widget->hasFocus())
                showRing(widget, true);
            break;
        default:
            // A press of the pointer anywhere in the window: the keyboard is not what moves now.
            if (QWidget* focus = QApplication::focusWidget();
                focus && focus->window() == widget->window())
                showRing(focus, false);
            else
                widget->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
            break;
        }
        return false;
    }
};

QPointer<FocusOrigin> origin;

}  // namespace

void installKeyboardFocusRing()
{
    if (origin || !QCoreApplication::instance())
        return;
    origin = new FocusOrigin(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(origin);
}

void showFocusRingFromKeyboardOnly(QWidget* control)
{
    if (!control)
        return;
    installKeyboardFocusRing();
    control->setProperty(kRestyleProperty, true);
    if (!control->property(kKeyboardFocusProperty).isValid())
        control->setProperty(kKeyboardFocusProperty, false);
}

bool hasKeyboardFocus(const QWidget* control)
{
    if (!control || !control->hasFocus())
        return false;
    // Without the rule nothing tells where the focus came from: any focus is shown.
    return !origin || control->property(kKeyboardFocusProperty).toBool();
}

QString keyboardFocusOutlineRule(const QString& selectors)
{
    QStringList focused;
    for (const QString& selector : selectors.split(QLatin1Char(','), Qt::SkipEmptyParts))
        focused << selector.trimmed() + QStringLiteral("[keyboardFocus=\"true\"]:focus");
    // "outline: none": the style draws no focus box of its own beside it.
    return QStringLiteral("%1 { border: %2px solid %3; outline: none; }\n")
        .arg(focused.join(QStringLiteral(", ")))
        .arg(theme::kFocusRingWidth)
        .arg(QLatin1String(theme::kSeed));
}

}  // namespace taliro::ui
