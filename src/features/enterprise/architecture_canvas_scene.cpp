/*
 * Mirrors the controller's records as graphics items, either as an editable canvas or as a tree.
 * rebuild() reads the records afresh and reuses the items it has, while the controller's signals
 * drive narrower updates for single positions, channels and departments. Cards and department
 * items are matched to records by list index, badges by bundle key. Hashes from nodes to bundles
 * and from bundles to channel keys let an edit reach just the badges it concerns, so the
 * incremental handlers must keep those hashes as a full sync would leave them. Handlers expect the
 * controller's lists to be changed already: old values come from the items or the signal's
 * arguments, new ones from the controller.
 */
#include "features/enterprise/architecture_canvas_scene.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_ghost_card_item.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/bundle_badge_item.h"
#include "features/enterprise/channel_layer_item.h"
#include "features/enterprise/department_area_item.h"
#include "features/enterprise/department_control_item.h"
#include "features/enterprise/position_card_item.h"
#include "features/enterprise/tree_card_item.h"

#include <algorithm>

namespace taliro::enterprise {

using namespace canvas;

namespace {

// Items are held by parents of at most this many: Qt walks a parent's children (and the scene's
// top-level items) when it removes an item or looks for changed ones, so a flat scene of 20,000
// cards pays for all of them on every edit.
constexpr int kChunkSize = 128;

// Shortens the list from the back, so the items that stay keep their index and with it their
// record. With 5 items and a size of 3, the items at 4 and 3 go. It does not grow the list;
// callers do that right after.
template<typename Items>
void trim(Items& items, std::size_t size)
{
    while (items.size() > size) {
        // The destructor of a graphics item takes it out of its parent and its scene, so no
        // removeItem is needed first.
        delete items.back();
        items.pop_back();
    }
}

}  // namespace

// Reads no records: the items come with rebuild(). The chunk sets are given their layer here, in
// the order in which the k...Items constants index them, so a new set needs its place in both.
ArchitectureCanvasScene::ArchitectureCanvasScene(EnterpriseCanvasController* controller, Kind kind,
                                                 QObject* parent)
    : QGraphicsScene(parent), m_controller(controller), m_kind(kind),
      m_channels(new ChannelLayerItem()), m_chunks{ItemChunks(this, layer::kDepartments),
                                                   ItemChunks(this, layer::kResizeHandles),
                                                   ItemChunks(this, layer::kFitButtons),
                                                   ItemChunks(this, layer::kBadges),
                                                   ItemChunks(this, layer::kCards)}
{
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // The scene owns the layer from here on and deletes it with its other items.
    addItem(m_channels);
    // The handlers connected here index m_cards and the department lists, which a tree scene
    // leaves empty. A tree therefore follows record edits only when rebuild() is called.
    if (kind == Kind::canvas) {
        connect(controller, &EnterpriseCanvasController::nodeChanged, this,
                &ArchitectureCanvasScene::onNodeChanged);
        connect(controller, &EnterpriseCanvasController::departmentChanged, this,
                &ArchitectureCanvasScene::onDepartmentChanged);
        connect(controller, &EnterpriseCanvasController::pendingPortChanged, this,
                &ArchitectureCanvasScene::syncCardLooks);
        connect(controller, &EnterpriseCanvasController::nodeInserted, this,
                &ArchitectureCanvasScene::onNodeInserted);
        connect(controller, &EnterpriseCanvasController::nodeRemoved, this,
                &ArchitectureCanvasScene::onNodeRemoved);
        connect(controller, &EnterpriseCanvasController::edgeInserted, this,
                &ArchitectureCanvasScene::onEdgeInserted);
        connect(controller, &EnterpriseCanvasController::edgeReplaced, this,
                &ArchitectureCanvasScene::onEdgeReplaced);
        connect(controller, &EnterpriseCanvasController::edgesRemoved, this,
                &ArchitectureCanvasScene::onEdgesRemoved);
        connect(controller, &EnterpriseCanvasController::previewChanged, this,
                &ArchitectureCanvasScene::syncPreview);
    }
    // Both kinds show the selected position; onSelectionChanged tells the kinds apart.
    connect(controller, &EnterpriseCanvasController::selectionChanged, this,
            &ArchitectureCanvasScene::onSelectionChanged);
}

// The lists hold plain pointers and need no cleanup here, since QGraphicsScene deletes the items
// still in it.
ArchitectureCanvasScene::~ArchitectureCanvasScene() = default;

// Puts the item under the newest chunk and opens another when that one has taken 128: 300 items
// added in a row fill chunks of 128, 128 and 44. The count is of items added and is not lowered
// when one is deleted, so 128 stays an upper bound.
void ArchitectureCanvasScene::ItemChunks::add(QGraphicsItem* item)
{
    if (!m_last || m_count >= kChunkSize) {
        m_last = new ChunkItem(m_z);
        // The chunk enters the scene before it gets children; an item then joins the scene through
        // its parent, without an addItem of its own.
        m_scene->addItem(m_last);
        m_count = 0;
    }
    item->setParentItem(m_last);
    ++m_count;
}

// The index is that of the controller's node list, which m_cards follows place by place. Out of
// range gives null, which onNodeChanged relies on.
PositionCardItem* ArchitectureCanvasScene::card(int index) const
{
    return index >= 0 && index < cardCount() ? m_cards[static_cast<std::size_t>(index)] : nullptr;
}

// Walks the cards in list order, so the first one wins where an id is repeated; null if none has
// it.
PositionCardItem* ArchitectureCanvasScene::cardById(const QString& id) const
{
    for (PositionCardItem* item : m_cards) {
        if (item->nodeId() == id)
            return item;
    }
    return nullptr;
}

// Indexes follow the controller's ghostNodes(), as syncPreview left them; null out of range.
GhostCardItem* ArchitectureCanvasScene::ghostCard(int index) const
{
    return index >= 0 && index < ghostCardCount() ? m_ghostCards[static_cast<std::size_t>(index)]
                                                  : nullptr;
}

DepartmentAreaItem* ArchitectureCanvasScene::ghostDepartment(int index) const
{
    return index >= 0 && index < static_cast<int>(m_ghostDepartments.size())
        ? m_ghostDepartments[static_cast<std::size_t>(index)]
        : nullptr;
}

TreeCardItem* ArchitectureCanvasScene::treeCard(int index) const
{
    return index >= 0 && index < treeCardCount() ? m_treeCards[static_cast<std::size_t>(index)]
                                                 : nullptr;
}

// Takes the same index as fitButton() and resizeHandle(): the three lists grow and shrink together
// in syncDepartments.
DepartmentAreaItem* ArchitectureCanvasScene::department(int index) const
{
    return index >= 0 && index < static_cast<int>(m_departments.size())
        ? m_departments[static_cast<std::size_t>(index)]
        : nullptr;
}

DepartmentControlItem* ArchitectureCanvasScene::fitButton(int index) const
{
    return index >= 0 && index < static_cast<int>(m_fitButtons.size())
        ? m_fitButtons[static_cast<std::size_t>(index)]
        : nullptr;
}

DepartmentControlItem* ArchitectureCanvasScene::resizeHandle(int index) const
{
    return index >= 0 && index < static_cast<int>(m_resizeHandles.size())
        ? m_resizeHandles[static_cast<std::size_t>(index)]
        : nullptr;
}

// Gives the cards in record order for a canvas and in the order of the tree's nodes for a tree.
// The pointers are borrowed and last only until a sync or a removal deletes a card.
std::vector<QGraphicsObject*> ArchitectureCanvasScene::keyboardCards() const
{
    std::vector<QGraphicsObject*> cards;
    if (m_kind == Kind::canvas)
        cards.assign(m_cards.begin(), m_cards.end());
    else
        cards.assign(m_treeCards.begin(), m_treeCards.end());
    return cards;
}

// Accepts a card of either kind. A null pointer, or an item that is neither kind of card, gives an
// empty string.
QString ArchitectureCanvasScene::cardNodeId(const QGraphicsItem* card)
{
    // toGraphicsObject gives null for an item that is no QGraphicsObject, and qobject_cast passes
    // null on, so the tests below need no null check.
    const auto* object = card ? card->toGraphicsObject() : nullptr;
    if (const auto* position = qobject_cast<const PositionCardItem*>(object))
        return position->nodeId();
    if (const auto* tree = qobject_cast<const TreeCardItem*>(object))
        return tree->nodeId();
    return {};
}

QString ArchitectureCanvasScene::cardTitle(const QGraphicsItem* card)
{
    const auto* object = card ? card->toGraphicsObject() : nullptr;
    if (const auto* position = qobject_cast<const PositionCardItem*>(object))
        return textOf(position->record(), "title", QStringLiteral("未命名岗位"));
    if (const auto* tree = qobject_cast<const TreeCardItem*>(object))
        return textOf(tree->record(), "title", QStringLiteral("未命名岗位"));
    return {};
}

QString ArchitectureCanvasScene::cardDetail(const QGraphicsItem* card)
{
    const auto* object = card ? card->toGraphicsObject() : nullptr;
    if (const auto* position = qobject_cast<const PositionCardItem*>(object))
        return position->detailText();
    if (const auto* tree = qobject_cast<const TreeCardItem*>(object))
        return tree->subtitle();
    return {};
}

// Brings the whole scene in line with the records. The null test here covers rebuildCanvas,
// rebuildTree and the helpers they call, several of which use the controller unchecked.
void ArchitectureCanvasScene::rebuild()
{
    if (!m_controller)
        return;
    if (m_kind == Kind::canvas)
        rebuildCanvas();
    else
        rebuildTree();
}

// Has to run before anything that hands m_world to a channel layer, or the layer gets the old
// size. Callers make sure there is a controller.
void ArchitectureCanvasScene::updateWorld()
{
    const QSizeF world = m_controller->worldSize();
    if (world != m_world) {
        m_world = world;
        setSceneRect(QRectF(QPointF(), world));
    }
}

// The name in the department's own record wins over the departmentName kept in the node, so a
// renamed department shows its new name even if its nodes still carry the old one.
QString ArchitectureCanvasScene::departmentNameOf(const JsonObject& node) const
{
    const auto found = m_departmentIndex.constFind(textOf(node, "departmentId"));
    const Records& departments = m_controller->departments();
    // The index dates from the last syncDepartments while the list is read live, hence the range
    // test before using it.
    if (found != m_departmentIndex.cend() && *found < static_cast<int>(departments.size()))
        return textOf(departments[static_cast<std::size_t>(*found)], "name");
    return textOf(node, "departmentName", QStringLiteral("总部"));
}

// The order matters: the world size goes into setChannels, and syncDepartments fills
// m_departmentIndex, from which syncCards takes the department names.
void ArchitectureCanvasScene::rebuildCanvas()
{
    updateWorld();
    syncDepartments();
    // One grouping serves the channel layer and the badges.
    const std::vector<ChannelBundle> bundles = groupBundles(m_controller->edges());
    m_channels->setChannels(m_controller->nodes(), m_controller->edges(), bundles, m_world);
    syncBadges(bundles);
    syncCards();
    syncPreview();
}

// Matches the preview items to the controller's ghost records by index: surplus items go, missing
// ones are made, then each gets its record. Runs on previewChanged and at the end of a full
// rebuild. These items are added straight to the scene, not to a chunk.
void ArchitectureCanvasScene::syncPreview()
{
    if (!m_controller || m_kind != Kind::canvas)
        return;
    updateWorld();
    const Records& departments = m_controller->ghostDepartments();
    trim(m_ghostDepartments, departments.size());
    while (m_ghostDepartments.size() < departments.size()) {
        m_ghostDepartments.push_back(new DepartmentAreaItem());
        addItem(m_ghostDepartments.back());
        ++m_itemsCreated;
    }
    // A preview department's header counts the positions of the working copy in it, as a real
    // one does: the preview positions are not counted.
    for (std::size_t i = 0; i < departments.size(); ++i)
        m_ghostDepartments[i]->setRecord(departments[i],
                                         m_controller->memberCount(idOf(departments[i])), true);
    const Records& ghosts = m_controller->ghostNodes();
    trim(m_ghostCards, ghosts.size());
    while (m_ghostCards.size() < ghosts.size()) {
        m_ghostCards.push_back(new GhostCardItem());
        addItem(m_ghostCards.back());
        ++m_itemsCreated;
    }
    for (std::size_t i = 0; i < ghosts.size(); ++i)
        m_ghostCards[i]->setRecord(ghosts[i]);
    // An edited preview position can move the end of a preview channel, so the channels are set
    // again each time.
    syncPreviewChannels();
}

// Gives the preview layer just the nodes its channels end at. For one channel from working
// position A to preview position G, the ends are {A, G}, the layer gets A and G, and m_previewEnds
// keeps {A}.
void ArchitectureCanvasScene::syncPreviewChannels()
{
    const Records& edges = m_controller->ghostEdges();
    m_previewEnds.clear();
    // Without preview channels the layer is dropped altogether; the null pointer and the emptied
    // m_previewEnds then make the node handlers pass it by.
    if (edges.empty()) {
        delete m_previewChannels;
        m_previewChannels = nullptr;
        return;
    }
    QSet<QString> ends;
    for (const JsonObject& edge : edges) {
        ends.insert(textOf(edge, "sourceNodeId"));
        ends.insert(textOf(edge, "targetNodeId"));
    }
    QSet<QString> ghostIds;
    for (const JsonObject& node : m_controller->ghostNodes())
        ghostIds.insert(idOf(node));
    // The ends of the preview channels, preview positions after those of the working copy (a
    // later record of an id wins).
    Records nodes;
    // A working position with the same id as a preview one is left out, so the channel ends at the
    // preview position.
    for (const JsonObject& node : m_controller->nodes()) {
        const QString id = idOf(node);
        if (ends.contains(id) && !ghostIds.contains(id))
            nodes.push_back(node);
    }
    for (const JsonObject& node : m_controller->ghostNodes()) {
        if (ends.contains(idOf(node)))
            nodes.push_back(node);
    }
    // Keeps the ends that depend on the working copy. An id found in neither list stays in the set
    // too, so when such a node is inserted previewEndChanged notices it and the channel can be
    // drawn to it.
    m_previewEnds = ends - ghostIds;
    if (!m_previewChannels) {
        m_previewChannels = new ChannelLayerItem();
        m_previewChannels->setZValue(layer::kGhostChannels);
        addItem(m_previewChannels);
        ++m_itemsCreated;
    }
    m_previewChannels->setChannels(nodes, edges, m_world);
}

// Called when a node appears or goes, which changes the set of nodes the layer was given and so
// needs a full set-up. A mere move goes through nodeMoved instead.
void ArchitectureCanvasScene::previewEndChanged(const QString& nodeId)
{
    if (m_previewChannels && m_previewEnds.contains(nodeId))
        syncPreviewChannels();
}

// Renews the id index, then matches an area, a resize handle and a fit button to each record by
// index.
void ArchitectureCanvasScene::syncDepartments()
{
    const Records& records = m_controller->departments();
    m_departmentIndex.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QString id = idOf(records[i]);
        // The first record of a repeated id wins: ids a, b, a give a = 0 and b = 1. recountMembers
        // and departmentNameOf therefore both go to the first a.
        if (!m_departmentIndex.contains(id))
            m_departmentIndex.insert(id, static_cast<int>(i));
    }
    const std::size_t n = records.size();
    trim(m_departments, n);
    trim(m_fitButtons, n);
    trim(m_resizeHandles, n);
    // Testing one list is enough, because all three are trimmed to n above and gain one item each
    // per round.
    while (m_departments.size() < n) {
        m_departments.push_back(new DepartmentAreaItem());
        m_resizeHandles.push_back(
            new DepartmentControlItem(m_controller, DepartmentControlItem::Kind::resize));
        m_fitButtons.push_back(
            new DepartmentControlItem(m_controller, DepartmentControlItem::Kind::fit));
        m_chunks[kDepartmentItems].add(m_departments.back());
        m_chunks[kResizeItems].add(m_resizeHandles.back());
        m_chunks[kFitItems].add(m_fitButtons.back());
        m_itemsCreated += 3;
    }
    for (std::size_t i = 0; i < n; ++i) {
        m_departments[i]->setRecord(records[i], m_controller->memberCount(idOf(records[i])), false);
        m_resizeHandles[i]->setRecord(static_cast<int>(i), records[i]);
        m_fitButtons[i]->setRecord(static_cast<int>(i), records[i]);
    }
}

// An unknown key looks up as null, which the other overload ignores.
void ArchitectureCanvasScene::placeBadge(const QString& key)
{
    placeBadge(key, m_badges.value(key));
}

// Moves a badge after an end has moved and leaves its label and colors alone. It needs the key in
// m_badgeEnds; without that entry, or with an end missing from the nodes, the badge stays where it
// is.
void ArchitectureCanvasScene::placeBadge(const QString& key, BundleBadgeItem* item)
{
    const auto ends = m_badgeEnds.constFind(key);
    if (!item || ends == m_badgeEnds.cend())
        return;
    const int source = m_controller->nodeIndex(ends->source);
    const int target = m_controller->nodeIndex(ends->target);
    if (source < 0 || target < 0)
        return;
    const QPointF place
        = badgePlace(ends->sourcePort, m_controller->nodes()[static_cast<std::size_t>(source)],
                     ends->targetPort, m_controller->nodes()[static_cast<std::size_t>(target)]);
    if (item->pos() != place)
        item->setPos(place);
}

// The badge goes to the middle of its curve, at parameter 0.5. An item is positioned by its
// corner, hence the top left of the rectangle.
QPointF ArchitectureCanvasScene::badgePlace(const QString& sourcePort, const JsonObject& source,
                                            const QString& targetPort, const JsonObject& target)
{
    const CubicCurve curve = badgeCurve(portPoint(source, sourcePort), sourcePort,
                                        portPoint(target, targetPort), targetPort);
    return badgeRect(curve.point(0.5)).topLeft();
}

void ArchitectureCanvasScene::syncBadges()
{
    syncBadges(groupBundles(m_controller->edges()));
}

// Rebuilds the badge indexes and reuses items by key. With badges k1 and k2 and bundles k2 and k3,
// k2 moves into `kept`, k3 is made, and k1 is left behind in m_badges and deleted at the end.
void ArchitectureCanvasScene::syncBadges(const std::vector<ChannelBundle>& bundles)
{
    const Records& nodes = m_controller->nodes();
    const Records& edges = m_controller->edges();
    const std::optional<QString>& selected = m_controller->selectedEdgeId();
    const auto count = static_cast<qsizetype>(bundles.size());
    QHash<QString, BundleBadgeItem*> kept;
    kept.reserve(count);
    m_badgesOfNode.clear();
    m_badgeEnds.clear();
    m_bundleEdges.clear();
    m_bundlesOfNode.clear();
    m_badgeEnds.reserve(count);
    m_bundleEdges.reserve(count);
    m_badgesOfNode.reserve(static_cast<qsizetype>(nodes.size()));
    m_bundlesOfNode.reserve(static_cast<qsizetype>(nodes.size()));
    // In passes, each touching few tables at a time (a large document's tables do not fit the
    // caches together): the bundle indexes and each bundle's ends, what each badge shows, the
    // badge items, then the badges' indexes.
    std::vector<std::pair<int, int>> ends(bundles.size());
    for (std::size_t b = 0; b < bundles.size(); ++b) {
        const ChannelBundle& bundle = bundles[b];
        // Done for all bundles, even those with an end that does not exist. They get no badge now,
        // but onNodeInserted finds them through m_bundlesOfNode once the missing node arrives.
        m_bundleEdges.insert(bundle.key, edgeKeysOf(bundle.edges));
        m_bundlesOfNode[bundle.source].push_back(bundle.key);
        // A channel from a position to itself lists its key once, so that node's updates do not
        // handle the bundle twice.
        if (bundle.target != bundle.source)
            m_bundlesOfNode[bundle.target].push_back(bundle.key);
        ends[b] = {m_controller->nodeIndex(bundle.source), m_controller->nodeIndex(bundle.target)};
    }
    // What each badge shows, read from the records.
    struct Look
    {
        QString firstEdgeId, label;
        std::vector<quint32> colors;
        bool selected = false;
        QPointF place;
    };
    std::vector<Look> looks(bundles.size());
    for (std::size_t b = 0; b < bundles.size(); ++b) {
        // A negative index means that the end has no node; such a bundle keeps an empty Look, and
        // the later passes skip it by the same test.
        const auto [source, target] = ends[b];
        if (source < 0 || target < 0)
            continue;
        const ChannelBundle& bundle = bundles[b];
        Look& look = looks[b];
        look.colors.reserve(bundle.edges.size());
        for (const int i : bundle.edges) {
            const JsonObject& edge = edges[static_cast<std::size_t>(i)];
            look.colors.push_back(channelColor(edge));
            // One selected channel is enough to show the whole bundle as selected.
            look.selected = look.selected || (selected && idOf(edge) == *selected);
        }
        look.firstEdgeId = idOf(edges[static_cast<std::size_t>(bundle.edges.front())]);
        look.label = badgeLabel(edges, bundle);
        look.place = badgePlace(bundle.sourcePort, nodes[static_cast<std::size_t>(source)],
                                bundle.targetPort, nodes[static_cast<std::size_t>(target)]);
    }
    for (std::size_t b = 0; b < bundles.size(); ++b) {
        if (ends[b].first < 0 || ends[b].second < 0)
            continue;
        const ChannelBundle& bundle = bundles[b];
        // take() also removes the entry, so what is still in m_badges after this pass belongs to
        // bundles that are gone.
        BundleBadgeItem* item = m_badges.take(bundle.key);
        if (!item) {
            item = new BundleBadgeItem(m_controller);
            m_chunks[kBadgeItems].add(item);
            ++m_itemsCreated;
        }
        const Look& look = looks[b];
        item->setBundle(bundle.key, look.firstEdgeId, look.label, look.colors, look.selected);
        if (item->pos() != look.place)
            item->setPos(look.place);
        kept.insert(bundle.key, item);
    }
    for (std::size_t b = 0; b < bundles.size(); ++b) {
        if (ends[b].first < 0 || ends[b].second < 0)
            continue;
        const ChannelBundle& bundle = bundles[b];
        // Unlike m_bundlesOfNode, this index names only bundles that have a badge; onNodeChanged
        // uses it to find what to move.
        m_badgesOfNode[bundle.source].push_back(bundle.key);
        if (bundle.target != bundle.source)
            m_badgesOfNode[bundle.target].push_back(bundle.key);
        m_badgeEnds.insert(
            bundle.key,
            BadgeEnds{bundle.source, bundle.target, bundle.sourcePort, bundle.targetPort});
    }
    // Deletes the badges no bundle claimed. It must come before the assignment, which would lose
    // their pointers.
    qDeleteAll(m_badges);
    m_badges = std::move(kept);
}

// Card i shows node i, whatever id it showed before, so a changed order of nodes gives the cards
// new records rather than new places in the list.
void ArchitectureCanvasScene::syncCards()
{
    if (!m_controller)
        return;
    const Records& nodes = m_controller->nodes();
    trim(m_cards, nodes.size());
    while (m_cards.size() < nodes.size()) {
        m_cards.push_back(new PositionCardItem(m_controller, static_cast<int>(m_cards.size())));
        m_chunks[kCardItems].add(m_cards.back());
        ++m_itemsCreated;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i)
        m_cards[i]->setRecord(static_cast<int>(i), nodes[i], lookOf(nodes[i]));
}

// Sets only the cards whose look can differ: those now showing a selection or a pending port, and
// those that should. When the selection goes from A to B among 20,000 cards, A qualifies by its
// shown look and B by its id; the rest are only compared.
void ArchitectureCanvasScene::syncCardLooks()
{
    if (!m_controller)
        return;
    const Records& nodes = m_controller->nodes();
    const std::optional<QString>& selected = m_controller->selectedNodeId();
    const std::optional<PortSelection>& pending = m_controller->pendingPort();
    // Bounded by both lists, so a card without a node, or a node without a card, is left alone.
    for (std::size_t i = 0; i < m_cards.size() && i < nodes.size(); ++i) {
        PositionCardItem* card = m_cards[i];
        const CardLook& shown = card->look();
        const QString id = card->nodeId();
        if (shown.selected || !shown.pendingPort.isEmpty() || (selected && *selected == id)
            || (pending && pending->nodeId == id))
            card->setRecord(static_cast<int>(i), nodes[i], lookOf(nodes[i]));
    }
}

// Refreshes the badges that show a selection and those holding the selected channel. The keys are
// gathered first because refreshBadge can remove entries from m_badges, which must not happen
// while it is being iterated.
void ArchitectureCanvasScene::syncBadgeSelection()
{
    QStringList keys;
    for (auto badge = m_badges.cbegin(); badge != m_badges.cend(); ++badge) {
        if (badge.value()->isSelected())
            keys.push_back(badge.key());
    }
    if (const std::optional<QString>& selected = m_controller->selectedEdgeId()) {
        // Text ids are compared as stored, without a conversion per channel.
        const std::string wanted = selected->toStdString();
        for (const JsonObject& edge : m_controller->edges()) {
            const JsonValue* id = edge.if_contains("id");
            const bool match
                = id && id->is_string() ? id->get_string() == wanted : idOf(edge) == *selected;
            // The loop goes on after a match, so if several channels share the selected id, the
            // bundle of each is refreshed.
            if (!match)
                continue;
            const QString key = bundleKey(edge);
            // The selected channel may sit in a badge that is already marked, as when the
            // selection moves within one bundle; that badge is refreshed once.
            if (!keys.contains(key))
                keys.push_back(key);
        }
    }
    for (const QString& key : std::as_const(keys))
        refreshBadge(key);
}

// Works out what a card shows beyond its own record. An empty pendingPort stands for none, and
// syncCardLooks tests for exactly that to find the card to clear.
CardLook ArchitectureCanvasScene::lookOf(const JsonObject& node) const
{
    const QString id = idOf(node);
    CardLook look;
    look.departmentName = departmentNameOf(node);
    const std::optional<QString>& selected = m_controller->selectedNodeId();
    look.selected = selected && *selected == id;
    const std::optional<PortSelection>& pending = m_controller->pendingPort();
    look.pendingPort = pending && pending->nodeId == id ? pending->port : QString();
    return look;
}

// Sets the department's record again with a fresh member count. An id without a department, such
// as the empty one of a position that has none, changes nothing.
void ArchitectureCanvasScene::recountMembers(const QString& departmentId)
{
    // A preview department with the same id counts the same positions.
    const Records& ghosts = m_controller->ghostDepartments();
    for (std::size_t i = 0; i < ghosts.size() && i < m_ghostDepartments.size(); ++i) {
        if (idOf(ghosts[i]) == departmentId)
            m_ghostDepartments[i]->setRecord(ghosts[i], m_controller->memberCount(departmentId),
                                             true);
    }
    const auto found = m_departmentIndex.constFind(departmentId);
    if (found == m_departmentIndex.cend() || *found >= static_cast<int>(m_departments.size()))
        return;
    m_departments[static_cast<std::size_t>(*found)]->setRecord(
        m_controller->departments()[static_cast<std::size_t>(*found)],
        m_controller->memberCount(departmentId), false);
}

// Updates one position in place: its card, the channels ending at it and its badges' positions.
void ArchitectureCanvasScene::onNodeChanged(int index)
{
    if (!m_controller || index < 0 || index >= static_cast<int>(m_controller->nodes().size()))
        return;
    const JsonObject& node = m_controller->nodes()[static_cast<std::size_t>(index)];
    updateWorld();
    if (PositionCardItem* item = card(index)) {
        // The card still holds the record from before the change, so the old department has to be
        // read before setRecord replaces it.
        const QString before = textOf(item->record(), "departmentId");
        const QString after = textOf(node, "departmentId");
        item->setRecord(index, node, lookOf(node));
        // Member counts follow a card that changed its department.
        if (before != after) {
            recountMembers(before);
            recountMembers(after);
        }
    }
    m_channels->nodeMoved(node);
    // Only positions of the working copy are in m_previewEnds, so the preview layer is told just
    // when a channel of it ends at this node.
    if (m_previewChannels && m_previewEnds.contains(idOf(node)))
        m_previewChannels->nodeMoved(node);
    // Moving the badges is enough: their labels and colors are made from the channels, which have
    // not changed.
    for (const QString& key : m_badgesOfNode.value(idOf(node)))
        placeBadge(key);
}

// Binary search for the place of a channel within its bundle. The keys must stand in ascending
// order of list index. For keys now at 2, 5 and 9, index 5 gives 1, 7 gives 2 and 12 gives 3, so
// the result is also where a new channel belongs.
int ArchitectureCanvasScene::positionIn(const std::vector<RecordKey>& bundleEdges,
                                        int edgeIndex) const
{
    const auto at
        = std::partition_point(bundleEdges.begin(), bundleEdges.end(), [&](RecordKey key) {
              return m_controller->edgeIndexOfKey(key) < edgeIndex;
          });
    return static_cast<int>(at - bundleEdges.begin());
}

// Bundles store keys because list indexes shift when a channel before them is inserted or removed.
// The order of the indexes is kept, as positionIn needs it.
std::vector<RecordKey>
ArchitectureCanvasScene::edgeKeysOf(const std::vector<int>& edgeIndices) const
{
    std::vector<RecordKey> keys;
    keys.reserve(edgeIndices.size());
    for (const int i : edgeIndices)
        keys.push_back(m_controller->edgeKey(i));
    return keys;
}

// The reverse of edgeKeysOf, for the moment of use only. A key the controller no longer has gives
// a negative index, so removed channels must be out of the bundle before this is called.
std::vector<int>
ArchitectureCanvasScene::edgeIndicesOf(const std::vector<RecordKey>& edgeKeys) const
{
    std::vector<int> indices;
    indices.reserve(edgeKeys.size());
    for (const RecordKey key : edgeKeys)
        indices.push_back(m_controller->edgeIndexOfKey(key));
    return indices;
}

// Deletes the badge and its index entries but leaves m_bundleEdges and m_bundlesOfNode, so the
// badge can return if its bundle still has channels. A key without a badge does no harm, as
// deleting null does nothing.
void ArchitectureCanvasScene::dropBadge(const QString& key)
{
    delete m_badges.take(key);
    const auto ends = m_badgeEnds.constFind(key);
    if (ends == m_badgeEnds.cend())
        return;
    // If both ends are the same node, the second round finds the key already gone, or no list at
    // all, and changes nothing.
    for (const QString& end : {ends->source, ends->target}) {
        const auto list = m_badgesOfNode.find(end);
        if (list != m_badgesOfNode.end()) {
            list->removeAll(key);
            if (list->isEmpty())
                m_badgesOfNode.erase(list);
        }
    }
    m_badgeEnds.erase(ends);
}

// Makes, updates or drops one badge according to m_bundleEdges and the controller, so both must be
// current before the call. An unknown or empty bundle loses its badge.
void ArchitectureCanvasScene::refreshBadge(const QString& key)
{
    const auto found = m_bundleEdges.constFind(key);
    const Records& edges = m_controller->edges();
    if (found == m_bundleEdges.cend() || found->empty()) {
        dropBadge(key);
        return;
    }
    const std::vector<int> bundleEdges = edgeIndicesOf(*found);
    const JsonObject& first = edges[static_cast<std::size_t>(bundleEdges.front())];
    // The first channel speaks for the whole bundle: channels of one key are taken to share their
    // ends and ports.
    const BadgeEnds ends{textOf(first, "sourceNodeId"), textOf(first, "targetNodeId"),
                         sourcePortOf(first), targetPortOf(first)};
    // The bundle itself stays known, so inserting the missing node calls this again and the badge
    // comes back.
    if (m_controller->nodeIndex(ends.source) < 0 || m_controller->nodeIndex(ends.target) < 0) {
        dropBadge(key);
        return;
    }
    BundleBadgeItem* item = m_badges.value(key);
    if (!item) {
        item = new BundleBadgeItem(m_controller);
        m_chunks[kBadgeItems].add(item);
        ++m_itemsCreated;
        m_badges.insert(key, item);
        // Has to be in place before placeBadge at the end, which does nothing for a key without
        // ends. An existing badge needs no new entry, since its ends belong to its key.
        m_badgeEnds.insert(key, ends);
        m_badgesOfNode[ends.source].push_back(key);
        if (ends.target != ends.source)
            m_badgesOfNode[ends.target].push_back(key);
    }
    const std::optional<QString>& selected = m_controller->selectedEdgeId();
    std::vector<quint32> colors;
    bool isSelected = false;
    for (const int i : bundleEdges) {
        const JsonObject& edge = edges[static_cast<std::size_t>(i)];
        colors.push_back(channelColor(edge));
        isSelected = isSelected || (selected && idOf(edge) == *selected);
    }
    item->setBundle(key, idOf(first), badgeLabel(edges, ChannelBundle{key, bundleEdges}), colors,
                    isSelected);
    placeBadge(key, item);
}

// Takes in a node that is already in the controller's list. For a repeated id, the channel layer
// gets the new record only if it is the last one: inserting a second a at 0 into a, b leaves the
// channels at the a now at 1.
void ArchitectureCanvasScene::onNodeInserted(int index)
{
    if (!m_controller || index < 0 || index >= static_cast<int>(m_controller->nodes().size()))
        return;
    const JsonObject& node = m_controller->nodes()[static_cast<std::size_t>(index)];
    updateWorld();
    auto* item = new PositionCardItem(m_controller, index);
    // Inserted at the node's own index, so that m_cards keeps matching the node list place by
    // place.
    m_cards.insert(m_cards.begin() + index, item);
    m_chunks[kCardItems].add(item);
    ++m_itemsCreated;
    item->setRecord(index, node, lookOf(node));
    const QString id = idOf(node);
    // Channels are drawn to the last record of an id, badges placed by the first.
    if (index == static_cast<int>(m_controller->nodes().size()) - 1 || !m_channels->hasNode(id)
        || lastIndexOfId(id) == index)
        m_channels->nodeAdded(node);
    // Covers bundles that had no badge for want of this node, as well as badges that may now be
    // placed by an earlier record of the same id.
    for (const QString& key : m_bundlesOfNode.value(id))
        refreshBadge(key);
    recountMembers(textOf(node, "departmentId"));
    previewEndChanged(id);
}

// Runs after the node has left the controller's list, so the index is checked against the cards,
// which still include it.
void ArchitectureCanvasScene::onNodeRemoved(int index, const QString& id)
{
    if (!m_controller || index < 0 || index >= cardCount())
        return;
    updateWorld();
    PositionCardItem* item = m_cards[static_cast<std::size_t>(index)];
    // The controller can no longer tell the removed node's department; the card's record is the
    // last source, and it goes with the card below.
    const QString departmentId = textOf(item->record(), "departmentId");
    m_cards.erase(m_cards.begin() + index);
    delete item;
    // The channels go to the last record of the id still there, if any.
    const int remaining = m_controller->nodeIndex(id) < 0 ? -1 : lastIndexOfId(id);
    // Null tells the layer that no record of the id is left; otherwise it gets the one its
    // channels should go to now.
    m_channels->nodeRemoved(
        id, remaining < 0 ? nullptr : &m_controller->nodes()[static_cast<std::size_t>(remaining)]);
    // If the id is gone, this drops the badges; if another record has it, they move there.
    for (const QString& key : m_bundlesOfNode.value(id))
        refreshBadge(key);
    recountMembers(departmentId);
    previewEndChanged(id);
}

// Counts down with an unsigned index: the test reads i before lowering it, so 3 nodes are visited
// as 2, 1, 0 and an empty list not at all. Gives -1 if no node has the id.
int ArchitectureCanvasScene::lastIndexOfId(const QString& id) const
{
    const Records& nodes = m_controller->nodes();
    for (std::size_t i = nodes.size(); i-- > 0;) {
        if (idOf(nodes[i]) == id)
            return static_cast<int>(i);
    }
    return -1;
}

// Files a channel that is already in the controller at `index`, since its key is looked up there.
// The badge is left to the caller, who refreshes it afterwards.
void ArchitectureCanvasScene::putIntoBundle(const JsonObject& edge, int index)
{
    const QString key = bundleKey(edge);
    auto found = m_bundleEdges.find(key);
    if (found == m_bundleEdges.end()) {
        // The first channel of a bundle also enters the bundle at its end nodes, and does so even
        // if those nodes do not exist yet.
        found = m_bundleEdges.insert(key, {});
        const QString source = textOf(edge, "sourceNodeId"), target = textOf(edge, "targetNodeId");
        m_bundlesOfNode[source].push_back(key);
        if (target != source)
            m_bundlesOfNode[target].push_back(key);
    }
    // Places the channel by list order: in a bundle whose others are now at 2 and 9, a channel at
    // 5 gets position 1. The layer is given the same position, so both orders stay equal.
    const int position = positionIn(*found, index);
    found->insert(found->begin() + position, m_controller->edgeKey(index));
    m_channels->channelInserted(edge, position);
}

// For a channel replaced in place: `edge` is its old record, which names the old bundle, while the
// key at `index` must still be the one filed there. Removed channels have no such key, so
// onEdgesRemoved works differently.
void ArchitectureCanvasScene::takeFromBundle(const JsonObject& edge, int index)
{
    const auto found = m_bundleEdges.find(bundleKey(edge));
    if (found == m_bundleEdges.end())
        return;
    const int position = positionIn(*found, index);
    // positionIn gives a place even for a channel that is not in the bundle, so the key found
    // there is compared before anything is dropped.
    if (position < static_cast<int>(found->size())
        && (*found)[static_cast<std::size_t>(position)] == m_controller->edgeKey(index))
        dropFromBundle(found, position, edge);
}

// Takes one channel out of the layer and the bundle, and forgets the bundle once it is empty. In
// that case `found` is no longer valid after the call, and callers must not use it again. `edge`
// only supplies the end nodes.
void ArchitectureCanvasScene::dropFromBundle(QHash<QString, std::vector<RecordKey>>::iterator found,
                                             int position, const JsonObject& edge)
{
    m_channels->channelRemoved(found.key(), position);
    found->erase(found->begin() + position);
    if (!found->empty())
        return;
    // Copied, because erasing the entry takes the key that `found` refers to with it.
    const QString key = found.key();
    m_bundleEdges.erase(found);
    const QString source = textOf(edge, "sourceNodeId"), target = textOf(edge, "targetNodeId");
    for (const QString& end : {source, target}) {
        const auto list = m_bundlesOfNode.find(end);
        if (list != m_bundlesOfNode.end()) {
            list->removeAll(key);
            if (list->isEmpty())
                m_bundlesOfNode.erase(list);
        }
    }
}

// The bundle is updated before the badge, which is drawn from the bundle.
void ArchitectureCanvasScene::onEdgeInserted(int index)
{
    if (!m_controller || index < 0 || index >= static_cast<int>(m_controller->edges().size()))
        return;
    const JsonObject& edge = m_controller->edges()[static_cast<std::size_t>(index)];
    putIntoBundle(edge, index);
    refreshBadge(bundleKey(edge));
}

// The controller already holds the new record; `before` is needed to find the bundle the channel
// was in. If the bundle key is unchanged, the channel keeps its position and only its drawing and
// badge are renewed.
void ArchitectureCanvasScene::onEdgeReplaced(int index, const JsonObject& before)
{
    if (!m_controller || index < 0 || index >= static_cast<int>(m_controller->edges().size()))
        return;
    const JsonObject& edge = m_controller->edges()[static_cast<std::size_t>(index)];
    const QString key = bundleKey(edge);
    if (bundleKey(before) != key) {
        // Out of the old bundle, into the new one, at the same list index.
        takeFromBundle(before, index);
        // Comes after the channel is out, so the old badge is drawn without it, or dropped if it
        // was the only one.
        refreshBadge(bundleKey(before));
        putIntoBundle(edge, index);
        refreshBadge(key);
        return;
    }
    const auto found = m_bundleEdges.constFind(key);
    if (found != m_bundleEdges.cend())
        m_channels->channelReplaced(edge, positionIn(*found, index));
    refreshBadge(key);
}

// Handles channels removed together. If two of a bundle's three are gone, the first of them clears
// both keys and the second is passed over as touched.
void ArchitectureCanvasScene::onEdgesRemoved(const std::vector<int>& indices,
                                             const Records& removed)
{
    // The indexes serve only for this check; they belong to the list before the removal and cannot
    // be looked up any more.
    if (!m_controller || indices.size() != removed.size())
        return;
    // The removed channels' keys are gone from the controller: each bundle they were in drops
    // the keys that find nothing, last to first (the places of those before stay).
    QStringList touched;
    for (const JsonObject& edge : removed) {
        const QString key = bundleKey(edge);
        if (touched.contains(key))
            continue;
        auto found = m_bundleEdges.find(key);
        if (found == m_bundleEdges.end())
            continue;
        touched.push_back(key);
        for (std::size_t position = found->size(); position-- > 0;) {
            if (m_controller->edgeIndexOfKey((*found)[position]) < 0) {
                // Read before the drop: taking out the only key left erases the bundle, and
                // `found` may not be touched after that.
                const bool last = found->size() == 1;
                dropFromBundle(found, static_cast<int>(position), edge);
                if (last)
                    break;
            }
        }
    }
    // By now the bundles hold only keys the controller knows, which refreshBadge needs to turn
    // them into indexes. Bundles that became empty lose their badge here.
    for (const QString& key : touched)
        refreshBadge(key);
}

// Sets the area and both controls from the same record, so the handle and the button stay with the
// area when it is moved or resized. One range test serves all three lists, which have equal
// length.
void ArchitectureCanvasScene::onDepartmentChanged(int index)
{
    if (!m_controller || index < 0 || index >= static_cast<int>(m_departments.size()))
        return;
    updateWorld();
    const JsonObject& record = m_controller->departments()[static_cast<std::size_t>(index)];
    const int members = m_controller->memberCount(idOf(record));
    m_departments[static_cast<std::size_t>(index)]->setRecord(record, members, false);
    m_fitButtons[static_cast<std::size_t>(index)]->setRecord(index, record);
    m_resizeHandles[static_cast<std::size_t>(index)]->setRecord(index, record);
}

void ArchitectureCanvasScene::onSelectionChanged()
{
    if (!m_controller)
        return;
    // A tree has no partial update for the selection and is set up again; its items are reused.
    if (m_kind == Kind::tree) {
        rebuildTree();
        return;
    }
    // Only what showed the old selection or shows the new one is drawn again.
    syncCardLooks();
    // Draws the badges of the old and the new selected channel again.
    syncBadgeSelection();
}

// Lays out the tree from the current records and matches channels and cards to the result. The
// caller has checked the controller.
void ArchitectureCanvasScene::rebuildTree()
{
    const TreeScene tree = buildTreeScene(m_controller->nodes(), m_controller->edges());
    // The tree has a size of its own, taken from its layout and not from the controller's
    // worldSize(). It is stored before setChannels, which gets m_world.
    if (tree.size != m_world) {
        m_world = tree.size;
        setSceneRect(QRectF(QPointF(), m_world));
    }
    Records edges;
    edges.reserve(tree.edges.size());
    // The tree names its channels by their index in the controller's list; their records are
    // copied in that order for the layer.
    for (const int i : tree.edges)
        edges.push_back(m_controller->edges()[static_cast<std::size_t>(i)]);
    m_channels->setChannels(tree.nodes, edges, m_world);
    trim(m_treeCards, tree.nodes.size());
    while (m_treeCards.size() < tree.nodes.size()) {
        m_treeCards.push_back(new TreeCardItem(m_controller));
        m_chunks[kCardItems].add(m_treeCards.back());
        ++m_itemsCreated;
    }
    // Unlike the cards of the canvas, tree cards get their selected state with each record, so the
    // old selection is cleared in the same pass.
    const std::optional<QString>& selected = m_controller->selectedNodeId();
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        m_treeCards[i]->setRecord(tree.nodes[i], selected && *selected == idOf(tree.nodes[i]));
}

}  // namespace taliro::enterprise
