#include "features/enterprise/architecture_tab_order.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace taliro::enterprise {

namespace {

void collect(QWidget* widget, QList<QWidget*>& stops);

void collect(QLayout* layout, QList<QWidget*>& stops)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            collect(widget, stops);
        else if (QLayout* inner = item->layout())
            collect(inner, stops);
    }
}

void collect(QWidget* widget, QList<QWidget*>& stops)
{
    // Any focus policy, not only Tab's: the buttons of an exclusive group take Tab in turn, as
    // one of them is checked, and keep their place in the chain meanwhile.
    if (widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy()) {
        stops << widget;
        return;
    }
    if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (QWidget* content = scroll->widget())
            collect(content, stops);
        return;
    }
    if (QLayout* layout = widget->layout()) {
        collect(layout, stops);
        return;
    }
    for (QObject* child : widget->children()) {
        if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow())
            collect(inner, stops);
    }
}

}  // namespace

QList<QWidget*> tabStopsInLayoutOrder(QWidget* root)
{
    QList<QWidget*> stops;
    if (root)
        collect(root, stops);
    return stops;
}

void chainTabOrder(const QList<QWidget*>& stops)
{
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace taliro::enterprise
