#pragma once

// What assistive technology sees of a window: the tree of QAccessibleInterface from
// QAccessible::queryAccessibleInterface(window), flattened depth first, and the checks every
// page must pass (named controls, nothing hidden exposed as showing). Header only: it needs
// QtGui/QtWidgets, which only widget tests link.

#include <QAccessible>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace taliro::testing {

struct AccessibleNode
{
    QAccessibleInterface* iface = nullptr;
    QString name;
    QString description;
    QAccessible::Role role = QAccessible::NoRole;
    QAccessible::State state;
    // The object behind the node, else the nearest one above it (a list's rows: the list).
    QObject* object = nullptr;
    // "Role[name]/Role[name]/..." from the window, for failure messages.
    QString path;
    QStringList actions;

    bool showing() const { return !state.invisible; }
    bool enabled() const { return !state.disabled; }
};

inline QString accessibleRoleName(QAccessible::Role role)
{
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char* key = roles.valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

namespace detail {

inline void walkAccessible(QAccessibleInterface* iface, QObject* nearest, const QString& parentPath,
                           std::vector<AccessibleNode>& nodes, int depth)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    AccessibleNode node;
    node.iface = iface;
    node.name = iface->text(QAccessible::Name);
    node.description = iface->text(QAccessible::Description);
    node.role = iface->role();
    node.state = iface->state();
    node.object = iface->object() ? iface->object() : nearest;
    if (QAccessibleActionInterface* actions = iface->actionInterface())
        node.actions = actions->actionNames();
    QString step = accessibleRoleName(node.role);
    if (!node.name.isEmpty())
        step += u'[' + node.name + u']';
    else if (iface->object() && !iface->object()->objectName().isEmpty())
        step += u'#' + iface->object()->objectName();
    node.path = parentPath.isEmpty() ? step : parentPath + u'/' + step;
    nodes.push_back(node);
    const QString path = node.path;
    QObject* object = node.object;
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        walkAccessible(iface->child(i), object, path, nodes, depth + 1);
}

}  // namespace detail

// Every node under `root` (a window or any widget), `root` first.
inline std::vector<AccessibleNode> accessibleTree(QObject* root)
{
    std::vector<AccessibleNode> nodes;
    detail::walkAccessible(QAccessible::queryAccessibleInterface(root), root, QString(), nodes, 0);
    return nodes;
}

// Enabled controls a user can press or tick that have no name: their paths.
inline QStringList unnamedControls(const std::vector<AccessibleNode>& nodes)
{
    QStringList paths;
    for (const AccessibleNode& node : nodes) {
        const bool control = node.role == QAccessible::PushButton || node.role == QAccessible::CheckBox
                             || node.role == QAccessible::RadioButton || node.role == QAccessible::ButtonMenu
                             || node.role == QAccessible::ListItem || node.role == QAccessible::EditableText;
        if (control && node.enabled() && node.name.trimmed().isEmpty())
            paths << node.path;
    }
    return paths;
}

// Nodes exposed as showing although their widget (for rows: their list) is not shown on screen:
// their paths.
inline QStringList showingWhileHidden(const std::vector<AccessibleNode>& nodes)
{
    QStringList paths;
    for (const AccessibleNode& node : nodes) {
        const auto* widget = qobject_cast<const QWidget*>(node.object);
        if (node.showing() && widget && !widget->isVisible())
            paths << node.path;
    }
    return paths;
}

// The first node that matches, or null.
inline const AccessibleNode* findAccessible(const std::vector<AccessibleNode>& nodes,
                                            const std::function<bool(const AccessibleNode&)>& matches)
{
    for (const AccessibleNode& node : nodes) {
        if (matches(node))
            return &node;
    }
    return nullptr;
}

// The first showing node named `name` (any role when `role` is NoRole), or null.
inline const AccessibleNode* findShowing(const std::vector<AccessibleNode>& nodes, const QString& name,
                                         QAccessible::Role role = QAccessible::NoRole)
{
    return findAccessible(nodes, [&](const AccessibleNode& node) {
        return node.showing() && node.name == name && (role == QAccessible::NoRole || node.role == role);
    });
}

// Names of the showing nodes, for failure messages.
inline QStringList showingNames(const std::vector<AccessibleNode>& nodes)
{
    QStringList names;
    for (const AccessibleNode& node : nodes) {
        if (node.showing() && !node.name.isEmpty())
            names << node.name;
    }
    return names;
}

// Runs `action` ("Press", "Toggle", ...) of the node; false when it does not offer it.
inline bool doAccessibleAction(const AccessibleNode& node, const QString& action)
{
    QAccessibleActionInterface* actions = node.iface ? node.iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

}  // namespace taliro::testing
