#include "features/enterprise/architecture_canvas_scene.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_ghost_card_item.h"
#include "features/enterprise/architecture_scene_items.h"

namespace taliro::enterprise {

using namespace canvas;

namespace {

template <typename Item>
void trim(std::vector<Item*>& items, std::size_t size)
{
    while (items.size() > size) {
        delete items.back();
        items.pop_back();
    }
}

}  // namespace

ArchitectureCanvasScene::ArchitectureCanvasScene(EnterpriseCanvasController* controller, Kind kind, QObject* parent)
    : QGraphicsScene(parent), m_controller(controller), m_kind(kind), m_channels(new ChannelLayerItem())
{
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    addItem(m_channels);
    if (kind == Kind::canvas) {
        connect(controller, &EnterpriseCanvasController::nodeChanged, this, &ArchitectureCanvasScene::onNodeChanged);
        connect(controller, &EnterpriseCanvasController::departmentChanged, this,
                &ArchitectureCanvasScene::onDepartmentChanged);
        connect(controller, &EnterpriseCanvasController::pendingPortChanged, this, &ArchitectureCanvasScene::syncCards);
    }
    connect(controller, &EnterpriseCanvasController::selectionChanged, this, &ArchitectureCanvasScene::onSelectionChanged);
}

ArchitectureCanvasScene::~ArchitectureCanvasScene() = default;

PositionCardItem* ArchitectureCanvasScene::card(int index) const
{
    return index >= 0 && index < cardCount() ? m_cards[static_cast<std::size_t>(index)] : nullptr;
}

PositionCardItem* ArchitectureCanvasScene::cardById(const QString& id) const
{
    for (PositionCardItem* item : m_cards) {
        if (item->nodeId() == id)
            return item;
    }
    return nullptr;
}

GhostCardItem* ArchitectureCanvasScene::ghostCard(int index) const
{
    return index >= 0 && index < ghostCardCount() ? m_ghostCards[static_cast<std::size_t>(index)] : nullptr;
}

TreeCardItem* ArchitectureCanvasScene::treeCard(int index) const
{
    return index >= 0 && index < treeCardCount() ? m_treeCards[static_cast<std::size_t>(index)] : nullptr;
}

DepartmentAreaItem* ArchitectureCanvasScene::department(int index) const
{
    return index >= 0 && index < static_cast<int>(m_departments.size()) ? m_departments[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

DepartmentControlItem* ArchitectureCanvasScene::fitButton(int index) const
{
    return index >= 0 && index < static_cast<int>(m_fitButtons.size()) ? m_fitButtons[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

DepartmentControlItem* ArchitectureCanvasScene::resizeHandle(int index) const
{
    return index >= 0 && index < static_cast<int>(m_resizeHandles.size())
               ? m_resizeHandles[static_cast<std::size_t>(index)]
               : nullptr;
}

void ArchitectureCanvasScene::rebuild()
{
    if (!m_controller)
        return;
    if (m_kind == Kind::canvas)
        rebuildCanvas();
    else
        rebuildTree();
}

void ArchitectureCanvasScene::updateWorld()
{
    const QSizeF world = m_controller->worldSize();
    if (world != m_world) {
        m_world = world;
        setSceneRect(QRectF(QPointF(), world));
    }
}

QString ArchitectureCanvasScene::departmentNameOf(const JsonObject& node) const
{
    const QString departmentId = textOf(node, "departmentId");
    for (const JsonObject& department : m_controller->departments()) {
        if (idOf(department) == departmentId)
            return textOf(department, "name");
    }
    return textOf(node, "departmentName", QStringLiteral("总部"));
}

void ArchitectureCanvasScene::rebuildCanvas()
{
    updateWorld();
    syncDepartments();
    Records nodes = m_controller->nodes();
    nodes.insert(nodes.end(), m_controller->ghostNodes().begin(), m_controller->ghostNodes().end());
    Records edges = m_controller->edges();
    edges.insert(edges.end(), m_controller->ghostEdges().begin(), m_controller->ghostEdges().end());
    m_channels->setChannels(nodes, edges, m_world);
    syncBadges();
    syncCards();
}

void ArchitectureCanvasScene::syncDepartments()
{
    const Records& records = m_controller->departments();
    QHash<QString, int> members;
    for (const JsonObject& node : m_controller->nodes())
        members[textOf(node, "departmentId")] += 1;
    const std::size_t n = records.size();
    trim(m_departments, n);
    trim(m_fitButtons, n);
    trim(m_resizeHandles, n);
    while (m_departments.size() < n) {
        m_departments.push_back(new DepartmentAreaItem());
        m_resizeHandles.push_back(new DepartmentControlItem(m_controller, DepartmentControlItem::Kind::resize));
        m_fitButtons.push_back(new DepartmentControlItem(m_controller, DepartmentControlItem::Kind::fit));
        addItem(m_departments.back());
        addItem(m_resizeHandles.back());
        addItem(m_fitButtons.back());
        m_itemsCreated += 3;
    }
    for (std::size_t i = 0; i < n; ++i) {
        m_departments[i]->setRecord(records[i], members.value(idOf(records[i])), false);
        m_resizeHandles[i]->setRecord(static_cast<int>(i), records[i]);
        m_fitButtons[i]->setRecord(static_cast<int>(i), records[i]);
    }
    const Records& ghosts = m_controller->ghostDepartments();
    // A preview department counts the preview positions it holds.
    for (const JsonObject& node : m_controller->ghostNodes())
        members[textOf(node, "departmentId")] += 1;
    trim(m_ghostDepartments, ghosts.size());
    while (m_ghostDepartments.size() < ghosts.size()) {
        m_ghostDepartments.push_back(new DepartmentAreaItem());
        addItem(m_ghostDepartments.back());
        ++m_itemsCreated;
    }
    for (std::size_t i = 0; i < ghosts.size(); ++i)
        m_ghostDepartments[i]->setRecord(ghosts[i], members.value(idOf(ghosts[i])), true);
}

void ArchitectureCanvasScene::placeBadge(const QString& key)
{
    placeBadge(key, m_badges.value(key));
}

void ArchitectureCanvasScene::placeBadge(const QString& key, BundleBadgeItem* item)
{
    const auto ends = m_badgeEnds.constFind(key);
    if (!item || ends == m_badgeEnds.cend())
        return;
    const int source = m_controller->nodeIndex(ends->source);
    const int target = m_controller->nodeIndex(ends->target);
    if (source < 0 || target < 0)
        return;
    const JsonObject& a = m_controller->nodes()[static_cast<std::size_t>(source)];
    const JsonObject& b = m_controller->nodes()[static_cast<std::size_t>(target)];
    const CubicCurve curve =
        badgeCurve(portPoint(a, ends->sourcePort), ends->sourcePort, portPoint(b, ends->targetPort), ends->targetPort);
    const QPointF place = badgeRect(curve.point(0.5)).topLeft();
    if (item->pos() != place)
        item->setPos(place);
}

void ArchitectureCanvasScene::syncBadges()
{
    const Records& edges = m_controller->edges();
    const std::optional<QString>& selected = m_controller->selectedEdgeId();
    QHash<QString, BundleBadgeItem*> kept;
    m_badgesOfNode.clear();
    m_badgeEnds.clear();
    for (const ChannelBundle& bundle : groupBundles(edges)) {
        const JsonObject& first = edges[static_cast<std::size_t>(bundle.edges.front())];
        const BadgeEnds ends{textOf(first, "sourceNodeId"), textOf(first, "targetNodeId"), sourcePortOf(first),
                             targetPortOf(first)};
        if (m_controller->nodeIndex(ends.source) < 0 || m_controller->nodeIndex(ends.target) < 0)
            continue;
        BundleBadgeItem* item = m_badges.take(bundle.key);
        if (!item) {
            item = new BundleBadgeItem(m_controller);
            addItem(item);
            ++m_itemsCreated;
        }
        std::vector<quint32> colors;
        bool isSelected = false;
        for (const int i : bundle.edges) {
            const JsonObject& edge = edges[static_cast<std::size_t>(i)];
            colors.push_back(channelColor(edge));
            isSelected = isSelected || (selected && idOf(edge) == *selected);
        }
        item->setBundle(bundle.key, idOf(first), badgeLabel(edges, bundle), colors, isSelected);
        kept.insert(bundle.key, item);
        m_badgeEnds.insert(bundle.key, ends);
        m_badgesOfNode[ends.source].push_back(bundle.key);
        if (ends.target != ends.source)
            m_badgesOfNode[ends.target].push_back(bundle.key);
        placeBadge(bundle.key, item);
    }
    qDeleteAll(m_badges);
    m_badges = std::move(kept);
}

void ArchitectureCanvasScene::syncCards()
{
    if (!m_controller)
        return;
    const Records& nodes = m_controller->nodes();
    const std::optional<QString>& selected = m_controller->selectedNodeId();
    const std::optional<PortSelection>& pending = m_controller->pendingPort();
    trim(m_cards, nodes.size());
    while (m_cards.size() < nodes.size()) {
        m_cards.push_back(new PositionCardItem(m_controller, static_cast<int>(m_cards.size())));
        addItem(m_cards.back());
        ++m_itemsCreated;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const QString id = idOf(nodes[i]);
        CardLook look;
        look.departmentName = departmentNameOf(nodes[i]);
        look.selected = selected && *selected == id;
        look.pendingPort = pending && pending->nodeId == id ? pending->port : QString();
        m_cards[i]->setRecord(static_cast<int>(i), nodes[i], look);
    }
    const Records& ghosts = m_controller->ghostNodes();
    trim(m_ghostCards, ghosts.size());
    while (m_ghostCards.size() < ghosts.size()) {
        m_ghostCards.push_back(new GhostCardItem());
        addItem(m_ghostCards.back());
        ++m_itemsCreated;
    }
    for (std::size_t i = 0; i < ghosts.size(); ++i)
        m_ghostCards[i]->setRecord(ghosts[i]);
}

void ArchitectureCanvasScene::onNodeChanged(int index)
{
    if (!m_controller || index < 0 || index >= static_cast<int>(m_controller->nodes().size()))
        return;
    const JsonObject& node = m_controller->nodes()[static_cast<std::size_t>(index)];
    updateWorld();
    bool departmentChanged = true;
    if (PositionCardItem* item = card(index)) {
        departmentChanged = textOf(item->record(), "departmentId") != textOf(node, "departmentId");
        CardLook look;
        look.departmentName = departmentNameOf(node);
        const std::optional<QString>& selected = m_controller->selectedNodeId();
        look.selected = selected && *selected == idOf(node);
        const std::optional<PortSelection>& pending = m_controller->pendingPort();
        look.pendingPort = pending && pending->nodeId == idOf(node) ? pending->port : QString();
        item->setRecord(index, node, look);
    }
    m_channels->nodeMoved(node);
    for (const QString& key : m_badgesOfNode.value(idOf(node)))
        placeBadge(key);
    // Member counts follow a card that changed its department.
    if (!departmentChanged)
        return;
    QHash<QString, int> members;
    for (const JsonObject& n : m_controller->nodes())
        members[textOf(n, "departmentId")] += 1;
    const Records& departments = m_controller->departments();
    for (std::size_t i = 0; i < departments.size() && i < m_departments.size(); ++i)
        m_departments[i]->setRecord(departments[i], members.value(idOf(departments[i])), false);
}

void ArchitectureCanvasScene::onDepartmentChanged(int index)
{
    if (!m_controller || index < 0 || index >= static_cast<int>(m_departments.size()))
        return;
    updateWorld();
    const JsonObject& record = m_controller->departments()[static_cast<std::size_t>(index)];
    int members = 0;
    for (const JsonObject& n : m_controller->nodes())
        members += textOf(n, "departmentId") == idOf(record) ? 1 : 0;
    m_departments[static_cast<std::size_t>(index)]->setRecord(record, members, false);
    m_fitButtons[static_cast<std::size_t>(index)]->setRecord(index, record);
    m_resizeHandles[static_cast<std::size_t>(index)]->setRecord(index, record);
}

void ArchitectureCanvasScene::onSelectionChanged()
{
    if (!m_controller)
        return;
    if (m_kind == Kind::tree) {
        rebuildTree();
        return;
    }
    syncCards();
    syncBadges();
}

void ArchitectureCanvasScene::rebuildTree()
{
    const TreeScene tree = buildTreeScene(m_controller->nodes(), m_controller->edges());
    if (tree.size != m_world) {
        m_world = tree.size;
        setSceneRect(QRectF(QPointF(), m_world));
    }
    Records edges;
    edges.reserve(tree.edges.size());
    for (const int i : tree.edges)
        edges.push_back(m_controller->edges()[static_cast<std::size_t>(i)]);
    m_channels->setChannels(tree.nodes, edges, m_world);
    trim(m_treeCards, tree.nodes.size());
    while (m_treeCards.size() < tree.nodes.size()) {
        m_treeCards.push_back(new TreeCardItem(m_controller));
        addItem(m_treeCards.back());
        ++m_itemsCreated;
    }
    const std::optional<QString>& selected = m_controller->selectedNodeId();
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        m_treeCards[i]->setRecord(tree.nodes[i], selected && *selected == idOf(tree.nodes[i]));
}

}  // namespace taliro::enterprise
