#include "ui/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace taliro::ui {

namespace {

bool isGuarded(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Gives `target` a copy of `event` at the same place on the screen; true when it took it.
bool deliver(QWidget* target, const QWheelEvent* event)
{
    QWheelEvent passed(target->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                       event->pixelDelta(), event->angleDelta(), event->buttons(),
                       event->modifiers(), event->phase(), event->inverted(), event->source(),
                       event->pointingDevice());
    passed.setTimestamp(event->timestamp());
    // Delivered taken; a widget that leaves it ignores it.
    passed.accept();
    QCoreApplication::sendEvent(target, &passed);
    return passed.isAccepted();
}

// Hands `event` to the widgets around `field`, innermost first, until one takes it: the way Qt
// passes on a wheel event that a widget leaves, done here for the field that is left out, so
// it holds for events Qt itself would not pass on (those sent by other widgets or by tests).
void passAround(QWidget* field, const QWheelEvent* event)
{
    for (QWidget* from = field;
         !from->isWindow() && !from->testAttribute(Qt::WA_NoMousePropagation);) {
        QWidget* target = from->parentWidget();
        if (!target || deliver(target, event))
            return;
        from = target;
    }
}

class WheelGuard : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            // Qt gives these fields Qt::WheelFocus, so the first notch would focus the field
            // (before any filter sees the event) and then change it.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && isGuarded(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* field = wheelGuardedField(widget);
        if (!field || (field == widget && field->hasFocus()))
            return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (!field->hasFocus())
            passAround(field, wheel);
        else if (!deliver(field, wheel))
            // An inner part of the focused field (a spin box's text): the field steps, else the
            // page scrolls, as Qt would pass it on.
            passAround(field, wheel);
        // Taken here, so Qt does not pass it on a second time.
        event->accept();
        return true;
    }
};

}  // namespace

QWidget* wheelGuardedField(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget()) {
        if (isGuarded(at))
            return at;
        if (at->isWindow())
            return nullptr;
    }
    return nullptr;
}

void installWheelGuard()
{
    static QPointer<WheelGuard> guard;
    if (guard || !qApp)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
}

}  // namespace taliro::ui
