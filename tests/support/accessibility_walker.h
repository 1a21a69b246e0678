#pragma once

// What assistive technology sees of a window: the tree of QAccessibleInterface from
// QAccessible::queryAccessibleInterface(window), flattened depth first, and the checks every
// page must pass (named controls, nothing hidden exposed as showing). Header only: it needs
// QtGui/QtWidgets, which only widget tests link.

#include <QAccessible>
#include <QMetaEnum>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <climits>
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
        const bool control = node.role == QAccessible::PushButton
            || node.role == QAccessible::CheckBox || node.role == QAccessible::RadioButton
            || node.role == QAccessible::ButtonMenu || node.role == QAccessible::ListItem
            || node.role == QAccessible::EditableText;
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

// Controls a user can press that do not offer the action that presses them: push buttons and
// list rows without "Press", menu buttons without "ShowMenu", menu entries without "Press" (only
// enabled, showing ones): their paths.
inline QStringList unpressableControls(const std::vector<AccessibleNode>& nodes)
{
    QStringList paths;
    for (const AccessibleNode& node : nodes) {
        if (!node.enabled() || !node.showing())
            continue;
        QString needed;
        if (node.role == QAccessible::PushButton || node.role == QAccessible::MenuItem)
            needed = QAccessibleActionInterface::pressAction();
        else if (node.role == QAccessible::ButtonMenu)
            needed = QAccessibleActionInterface::showMenuAction();
        if (!needed.isEmpty() && !node.actions.contains(needed))
            paths << node.path + QStringLiteral(" (") + node.actions.join(u',') + u')';
    }
    return paths;
}

namespace detail {

// A paint engine that keeps the texts drawn through it and draws nothing.
class TextRecordingEngine : public QPaintEngine
{
public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) { }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    { }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class TextRecordingDevice : public QPaintDevice
{
public:
    explicit TextRecordingDevice(QSize size) : m_size(size) { }
    ~TextRecordingDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QStringList texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    mutable TextRecordingEngine m_engine;
};

// Whether `text` says something a reader needs: not only punctuation, symbols (the "⋯" of a
// menu, a "·") or an icon font's private glyphs.
inline bool readableText(const QString& text)
{
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

}  // namespace detail

// The texts painted when `widget` is drawn with its children as it shows now (labels, buttons,
// painted rows, counts and marks), each trimmed, in drawing order.
inline QStringList drawnTexts(QWidget* widget)
{
    detail::TextRecordingDevice device(widget->size());
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    QStringList texts;
    for (const QString& text : device.texts()) {
        const QString trimmed = text.trimmed();
        if (detail::readableText(trimmed))
            texts << trimmed;
    }
    return texts;
}

// Painted texts that no node under the window reads (as or inside its name, description or
// value); a text cut with an ellipsis (or a hint ending in "...") counts by the part before it.
inline QStringList drawnButNotExposed(const QStringList& drawn,
                                      const std::vector<AccessibleNode>& nodes)
{
    QStringList exposed;
    for (const AccessibleNode& node : nodes) {
        exposed << node.name << node.description;
        if (node.iface && node.iface->isValid())
            exposed << node.iface->text(QAccessible::Value);
    }
    const QString all = exposed.join(QChar(u'\n'));
    QStringList missing;
    for (QString text : drawn) {
        if (text.endsWith(QChar(0x2026)))
            text.chop(1);
        else if (text.endsWith(QLatin1String("...")))
            text.chop(3);
        text = text.trimmed();
        if (!detail::readableText(text) || all.contains(text) || missing.contains(text))
            continue;
        missing << text;
    }
    return missing;
}

// The first node that matches, or null.
inline const AccessibleNode*
findAccessible(const std::vector<AccessibleNode>& nodes,
               const std::function<bool(const AccessibleNode&)>& matches)
{
    for (const AccessibleNode& node : nodes) {
        if (matches(node))
            return &node;
    }
    return nullptr;
}

// The first showing node named `name` (any role when `role` is NoRole), or null.
inline const AccessibleNode* findShowing(const std::vector<AccessibleNode>& nodes,
                                         const QString& name,
                                         QAccessible::Role role = QAccessible::NoRole)
{
    return findAccessible(nodes, [&](const AccessibleNode& node) {
        return node.showing() && node.name == name
            && (role == QAccessible::NoRole || node.role == role);
    });
}

// The showing push button `name` of the list row whose name contains `row` (any row when
// empty): a card's own painted control.
inline const AccessibleNode* rowControl(const std::vector<AccessibleNode>& nodes,
                                        const QString& row, const QString& name)
{
    return findAccessible(nodes, [&](const AccessibleNode& node) {
        if (node.role != QAccessible::PushButton || node.name != name || !node.showing())
            return false;
        QAccessibleInterface* parent = node.iface->parent();
        return parent && parent->role() == QAccessible::ListItem
            && (row.isEmpty() || parent->text(QAccessible::Name).contains(row));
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

// Everything an assistive technology asks of a node it learned about: what a screen reader
// reads, and the ways it moves (parent, children, the focused child, the node at a point, the
// relations, the actions).
inline void askLikeAnAssistant(QAccessibleInterface* iface)
{
    if (!iface || !iface->isValid())
        return;
    for (const QAccessible::Text text :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
          QAccessible::Accelerator})
        (void)iface->text(text);
    (void)iface->role();
    (void)iface->state();
    (void)iface->window();
    const QRect box = iface->rect();
    (void)iface->childAt(box.center().x(), box.center().y());
    (void)iface->focusChild();
    (void)iface->relations();
    if (QAccessibleInterface* parent = iface->parent(); parent && parent->isValid())
        (void)parent->indexOfChild(iface);
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        if (QAccessibleInterface* child = iface->child(i); child && child->isValid())
            (void)child->text(QAccessible::Name);
    }
    if (QAccessibleActionInterface* actions = iface->actionInterface())
        (void)actions->actionNames();
}

// An accessibility client as Qt's AT-SPI bridge serves one, in process. Each event Qt sends
// names a node by its id; the client answers later, from the event loop (a D-Bus call comes back
// through the event queue), and keeps every id it learned, asking them again after the pages
// changed under it. An id whose node is gone must be unknown to Qt or its node invalid; asking a
// node must never reach an object that was deleted (the sanitizers see it).
class QueuedAccessibilityClient
{
public:
    QueuedAccessibilityClient()
    {
        s_client = this;
        m_wasActive = QAccessible::isActive();
        m_previous = QAccessible::installUpdateHandler(&QueuedAccessibilityClient::onUpdate);
        QAccessible::setActive(true);
    }
    ~QueuedAccessibilityClient()
    {
        QAccessible::installUpdateHandler(m_previous);
        QAccessible::setActive(m_wasActive);
        s_client = nullptr;
    }
    QueuedAccessibilityClient(const QueuedAccessibilityClient&) = delete;
    QueuedAccessibilityClient& operator=(const QueuedAccessibilityClient&) = delete;

    void learn(const std::vector<AccessibleNode>& nodes)
    {
        for (const AccessibleNode& node : nodes)
            learn(node.iface);
    }

    // Asks every node learned so far; the number of ids Qt still knows.
    int askAgain()
    {
        int known = 0;
        const std::vector<QAccessible::Id> ids = m_ids;
        for (const QAccessible::Id id : ids) {
            QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
            if (!iface)
                continue;
            ++known;
            askLikeAnAssistant(iface);
        }
        return known;
    }

    // Events Qt sent (only while its accessibility is active: on a platform with a bridge).
    int events() const { return m_events; }
    std::size_t learned() const { return m_ids.size(); }

    // Learned nodes without an object of their own (rows, cards, message rows, Qt's own table
    // cells) that Qt still knows: each should have left with the view or canvas that made it.
    int knownRowsWithoutObject() const
    {
        int count = 0;
        for (const QAccessible::Id id : m_ids) {
            QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
            if (iface && !iface->object())
                ++count;
        }
        return count;
    }

private:
    void learn(QAccessibleInterface* iface)
    {
        if (!iface || !iface->isValid())
            return;
        const QAccessible::Id id = QAccessible::uniqueId(iface);
        if (!m_known.contains(id)) {
            m_known.insert(id);
            m_ids.push_back(id);
        }
    }

    // As the bridge does on each event: the node it names (made now if need be) and its parent,
    // whose path goes into the signal.
    static void onUpdate(QAccessibleEvent* event)
    {
        if (!s_client)
            return;
        ++s_client->m_events;
        QAccessibleInterface* iface = event->accessibleInterface();
        if (!iface || !iface->isValid())
            return;
        (void)iface->parent();
        if (event->type() != QAccessible::ObjectDestroyed)
            s_client->learn(iface);
    }

    static inline QueuedAccessibilityClient* s_client = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    bool m_wasActive = false;
    std::vector<QAccessible::Id> m_ids;
    QSet<QAccessible::Id> m_known;
    int m_events = 0;
};

}  // namespace taliro::testing
