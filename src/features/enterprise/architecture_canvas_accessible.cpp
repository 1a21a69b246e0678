/*
 * Presents the painted cards of a canvas view to assistive technology as child buttons of the
 * view. A factory gives Qt a CanvasViewAccessible for each such view, and that object creates a
 * CardAccessible per card on demand and keeps its id in a table. Children are numbered by their
 * place in the scene's keyboardCards(), the numbering that focus events use too. The factory has
 * to be installed before the view's interface is first asked for.
 */
#include "features/enterprise/architecture_canvas_accessible.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_canvas_view.h"
#include "features/enterprise/bundle_badge_item.h"
#include "features/enterprise/department_area_item.h"
#include "ui/painted_item_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsObject>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace taliro::enterprise {

namespace {

// Stands for one card without owning it. Both pointers turn null when their object dies, so an
// interface that a client still holds answers with empty values instead of reaching into a deleted
// card.
class CardAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CardAccessible(ArchitectureCanvasView* view, QGraphicsObject* card) : m_view(view), m_card(card)
    { }

    QGraphicsObject* card() const { return m_card; }

    bool isValid() const override { return m_view && m_card; }
    // With no object reported, Qt does not tie this interface to the card's lifetime; the view's
    // interface registers and deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return ArchitectureCanvasScene::cardTitle(m_card);
        if (t == QAccessible::Description)
            return ArchitectureCanvasScene::cardDetail(m_card);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        return isValid()
            ? ui::screenRectInViewport(m_view, m_view->cardViewRect(m_card).toAlignedRect())
            : QRect();
    }

    QAccessible::Role role() const override { return QAccessible::Button; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            // A card that is gone reports itself as invisible, with no focus or selection.
            state.invisible = true;
            return state;
        }
        // When the helper returns false the state goes out as it left it, so the card offers
        // neither focus nor selection.
        if (!ui::markViewportVisibility(state, m_view,
                                        m_view->cardViewRect(m_card).toAlignedRect()))
            return state;
        state.focusable = true;
        // The view remembers a focused card even without keyboard focus itself, so both conditions
        // are needed.
        state.focused = m_view->hasFocus() && m_view->focusedCard() == m_card;
        state.selectable = true;
        const EnterpriseCanvasController* controller = m_view->controller();
        // The selected id is optional and is tested before it is dereferenced.
        state.selected = controller && controller->selectedNodeId()
            && *controller->selectedNodeId() == ArchitectureCanvasScene::cardNodeId(m_card);
        return state;
    }

    // Qt reaches the actions through this cast; without it a client would see a button that cannot
    // be pressed.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() ? QStringList{pressAction(), setFocusAction()} : QStringList{};
    }

    void doAction(const QString& action) override
    {
        if (!isValid() || !m_view->isVisible())
            return;
        // Focus comes first because pressFocusedCard takes no card and acts on the focused one.
        // For the set-focus action this step is the whole work.
        m_view->focusCard(m_card);
        if (action == pressAction())
            m_view->pressFocusedCard();
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QPointer<ArchitectureCanvasView> m_view;
    QPointer<QGraphicsObject> m_card;
};

// The view: its children are its cards.
class CanvasViewAccessible : public QAccessibleWidget
{
public:
    explicit CanvasViewAccessible(ArchitectureCanvasView* view)
        : QAccessibleWidget(view, QAccessible::Canvas)
    { }

    // Besides the cards (its children) the canvas shows its departments with their sizes and
    // the names of its channel bundles: its description.
    QString text(QAccessible::Text t) const override
    {
        // A description set on the widget itself wins over the generated one.
        if (t != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
            return QAccessibleWidget::text(t);
        const ArchitectureCanvasScene* scene = view()->canvasScene();
        if (!scene)
            return {};
        QStringList parts;
        for (const DepartmentAreaItem* department : scene->departments()) {
            if (department && department->isVisible())
                parts << department->accessibleText();
        }
        QStringList keys = scene->badgeKeys();
        // Sorting by key keeps the spoken order independent of the order in which the scene lists
        // its badges.
        keys.sort();
        for (const QString& key : std::as_const(keys)) {
            const BundleBadgeItem* badge = scene->badge(key);
            if (badge && badge->isVisible() && !badge->label().isEmpty())
                parts << badge->label();
        }
        return parts.join(QStringLiteral("；"));
    }

    ~CanvasViewAccessible() override
    {
        // The card interfaces have no QObject that would take them along, so they are deleted by
        // id here.
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(cards().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QGraphicsObject*> list = cards();
        if (index < 0 || index >= static_cast<int>(list.size()))
            return nullptr;
        return interfaceOf(list[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A null or foreign interface fails the cast and gives -1, as does a card that has been
        // deleted.
        const auto* item = dynamic_cast<const CardAccessible*>(child);
        if (!item || !item->card())
            return -1;
        const std::vector<QGraphicsObject*> list = cards();
        const auto found = std::find(list.begin(), list.end(), item->card());
        return found == list.end() ? -1 : static_cast<int>(found - list.begin());
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Clients ask in screen coordinates, while cardViewRect is compared in those of the
        // viewport. Where cards overlap, the first in keyboard order is returned.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        for (QGraphicsObject* card : cards()) {
            if (view()->cardViewRect(card).contains(local))
                return interfaceOf(card);
        }
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        QGraphicsObject* card = view()->hasFocus() ? view()->focusedCard() : nullptr;
        return card ? interfaceOf(card) : nullptr;
    }

    // Returns the same interface for a card as long as it lives, so clients can compare and keep
    // it. The threshold leaves room for cards that come and go: with 10 cards, pruning starts
    // above 84 entries.
    QAccessibleInterface* interfaceOf(QGraphicsObject* card) const
    {
        // Dropped cards leave stale entries: the id table is cleaned when it grows.
        if (m_items.size() > 2 * static_cast<qsizetype>(cards().size()) + 64)
            prune();
        const auto found = m_items.constFind(card);
        if (found != m_items.cend()) {
            // A new card can be allocated at the address of a deleted one, so finding the key is
            // not enough. The old interface's card pointer is null by then, the comparison fails,
            // and the entry is replaced below.
            if (auto* known
                = static_cast<CardAccessible*>(QAccessible::accessibleInterface(*found));
                known && known->card() == card)
                return known;
            QAccessible::deleteAccessibleInterface(*found);
            m_items.remove(card);
        }
        auto* item = new CardAccessible(view(), card);
        // From here Qt's registry holds the interface until it is deleted by id; the table stores
        // only that id.
        m_items.insert(card, QAccessible::registerAccessibleInterface(item));
        return item;
    }

private:
    // The cast holds because the constructor accepts no other widget type.
    ArchitectureCanvasView* view() const { return static_cast<ArchitectureCanvasView*>(widget()); }
    std::vector<QGraphicsObject*> cards() const { return view()->canvasScene()->keyboardCards(); }

    // Drops entries whose card has died. The key serves as a bare address and is not dereferenced;
    // erase returns the next iterator, so the loop advances only for entries it keeps.
    void prune() const
    {
        for (auto it = m_items.begin(); it != m_items.end();) {
            auto* item = static_cast<CardAccessible*>(QAccessible::accessibleInterface(*it));
            if (item && item->card()) {
                ++it;
                continue;
            }
            if (item)
                QAccessible::deleteAccessibleInterface(*it);
            it = m_items.erase(it);
        }
    }

    // Mutable because Qt's const queries, such as child(), fill and prune it.
    mutable QHash<const QGraphicsObject*, QAccessible::Id> m_items;
};

// Returning nullptr for other objects lets Qt go on to its remaining factories.
QAccessibleInterface* canvasFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<ArchitectureCanvasView*>(object))
        return new CanvasViewAccessible(view);
    return nullptr;
}

}  // namespace

void installCanvasAccessibility()
{
    // The static's initializer runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&canvasFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Tells assistive technology that keyboard focus moved to a card, which Qt cannot notice because
// the view keeps the widget focus throughout.
void notifyCardFocus(ArchitectureCanvasView* view, QGraphicsObject* card)
{
    // Without an active client the call ends here, before any interface is created.
    if (!view || !card || !QAccessible::isActive())
        return;
    // The cast relies on canvasFactory having made this interface, so installCanvasAccessibility
    // must have run earlier.
    auto* iface = static_cast<CanvasViewAccessible*>(QAccessible::queryAccessibleInterface(view));
    if (!iface)
        return;
    // The event names its target by child index. A card outside the keyboard order yields -1, and
    // no event is sent.
    const int index = iface->indexOfChild(iface->interfaceOf(card));
    if (index < 0)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

}  // namespace taliro::enterprise
