#pragma once

// What the accessible interfaces of ui/accessibility.h are made of, a file for each kind: the
// application and its popup menus (accessible_menus.cpp), the rows of lists and trees with their
// painted controls (accessible_rows.cpp), the buttons and the keys on them
// (accessible_buttons.cpp). ui/accessibility.cpp puts them together in the one factory it
// installs. Only these files include this header.

#include <QAccessible>
#include <QString>

class QAbstractButton;
class QMenu;
class QObject;
class QWidget;

namespace taliro::ui::accessible {

// "&Save" -> "Save", "A && B" -> "A & B".
QString withoutMnemonic(const QString& text);

// A node without children of its own that answers actions (a menu entry, a row's control).
class LeafAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    QObject* object() const override { return nullptr; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
};

// The application: its windows and the popup menus open now.
QAccessibleInterface* makeApplication();
bool isOwnApplication(QAccessibleInterface* interface);
// A popup menu, its entries as children.
QAccessibleInterface* makeMenu(QMenu* menu);
// A list view or a tree view, its rows as children; null for any other widget.
QAccessibleInterface* makeItemView(QWidget* widget);
// A button that clicks as the pointer does; null for check boxes and radio buttons.
QAccessibleInterface* makeButton(QAbstractButton* button);
// The key rules on buttons (Return/Enter, arrow groups) and the keyboard's context-menu keys,
// as an event filter for the application.
QObject* makeKeyboardRules(QObject* parent);

}  // namespace taliro::ui::accessible
