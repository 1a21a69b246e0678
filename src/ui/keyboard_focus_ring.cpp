#include "ui/keyboard_focus_ring.h"

#include "ui/accessibility.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QWidget>

namespace taliro::ui {

namespace {

constexpr char kKeyboardFocusProperty[] = "keyboardFocus";

void showRing(QWidget* control, bool shown)
{
    if (control->property(kKeyboardFocusProperty).toBool() == shown)
        return;
    control->setProperty(kKeyboardFocusProperty, shown);
    // A style sheet reads dynamic properties when it polishes the control.
    control->style()->unpolish(control);
    control->style()->polish(control);
    control->update();
}

class FocusOrigin : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                showRing(control, true);
                break;
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
                // The focus comes back as it was when the window or the popup took it.
                break;
            default:
                showRing(control, false);
                break;
            }
            break;
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                showRing(control, false);
            break;
        }
        case QEvent::KeyPress:
            // The user is on it with the keyboard now.
            if (control->hasFocus())
                showRing(control, true);
            break;
        case QEvent::MouseButtonPress:
            showRing(control, false);
            break;
        default:
            break;
        }
        return false;
    }
};

FocusOrigin* focusOrigin()
{
    static QPointer<FocusOrigin> origin;
    if (!origin)
        origin = new FocusOrigin(QCoreApplication::instance());
    return origin;
}

}  // namespace

void showFocusRingFromKeyboardOnly(QWidget* control)
{
    if (!control || !QCoreApplication::instance())
        return;
    control->setProperty(kKeyboardFocusProperty, false);
    control->installEventFilter(focusOrigin());
}

bool hasKeyboardFocus(const QWidget* control)
{
    return control && control->hasFocus() && control->property(kKeyboardFocusProperty).toBool();
}

QString keyboardFocusOutlineRule(const QString& selectors)
{
    QStringList keyed;
    for (const QString& selector : selectors.split(QLatin1Char(','), Qt::SkipEmptyParts))
        keyed << selector.trimmed() + QStringLiteral("[keyboardFocus=\"true\"]");
    return focusOutlineRule(keyed.join(QStringLiteral(", ")));
}

}  // namespace taliro::ui
