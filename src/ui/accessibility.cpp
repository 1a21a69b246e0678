#include "ui/accessibility.h"

#include "ui/accessible_parts.h"
#include "ui/focus_rules.h"
#include "ui/keyboard_focus_ring.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace taliro::ui {

namespace accessible {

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

}  // namespace accessible

namespace {

constexpr char kDecorativeProperty[] = "taliroDecorative";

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

QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    if (object && object == qApp)
        return accessible::makeApplication();
    if (auto* menu = qobject_cast<QMenu*>(object))
        return accessible::makeMenu(menu);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (isDecorative(widget))
        return new DecorativeAccessible(widget);
    // Every list and tree view, a combo box's drop-down list and a file dialog's views included
    // (accessible_rows.cpp).
    if (QAccessibleInterface* view = accessible::makeItemView(widget))
        return view;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return accessible::makeButton(button);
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

}  // namespace

void installAccessibility()
{
    // The key rules belong to the application object; the factory to the process.
    static QPointer<QObject> rules;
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
    if (application && !accessible::isOwnApplication(application)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
        (void)QAccessible::queryAccessibleInterface(qApp);
    }
    rules = accessible::makeKeyboardRules(qApp);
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
