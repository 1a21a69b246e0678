/*
 * Holds the working copy of an enterprise architecture (departments, nodes, edges, audit trail)
 * and carries out canvas edits, view changes, saving and rollback on it. A document arriving
 * through setDocument fills the copy only while there are no unsaved edits. Edits change the
 * records in place, keep the lookup indexes and the cached world size in step or mark them stale,
 * raise the revision and then signal the views. Indexes hold record keys instead of positions, so
 * an insert or removal does not force them to be rewritten. save and rollback send the expected
 * version and share one saving flag, and code that resumes after an await first checks that the
 * controller still exists.
 */
#include "core/enterprise_canvas/enterprise_canvas_controller.h"

#include "core/api/path_segment.h"
#include "core/app_exception.h"
#include "core/enterprise_architect/enterprise_architecture_snapshot.h"
#include "core/enterprise_catalog/enterprise_catalog_repository.h"
#include "core/json/lenient.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <type_traits>
#include <utility>

namespace taliro {

using namespace canvas;

namespace {

// Where the record at `index` belongs in a list of keys kept in list order (every key in it
// that of a record still in the list).
std::vector<RecordKey>::iterator placeIn(std::vector<RecordKey>& list, const RecordKeys& keys,
                                         int index)
{
    // A binary search, which works only because the list is kept in record order. For keys at
    // positions 2, 5 and 9, index 5 finds the second entry, index 6 finds the third, and index 10
    // gives end.
    return std::partition_point(list.begin(), list.end(),
                                [&](RecordKey key) { return keys.indexOf(key) < index; });
}

// The record at `index`, already in the list and its keys, joins a key list.
void addKey(std::vector<RecordKey>& list, const RecordKeys& keys, int index)
{
    // Keys must already include the new record, otherwise the positions compared here would be
    // those from before the insert.
    list.insert(placeIn(list, keys, index), keys.keyAt(static_cast<std::size_t>(index)));
}

// The record at `index`, still in the list and its keys, leaves a key list.
void dropKey(std::vector<RecordKey>& list, const RecordKeys& keys, int index)
{
    const auto at = placeIn(list, keys, index);
    // placeIn gives the first entry at or after the position, which may belong to another record.
    // The comparison leaves the list alone when the key is not in it.
    if (at != list.end() && *at == keys.keyAt(static_cast<std::size_t>(index)))
        list.erase(at);
}

// The result is ascending because the key lists are kept in record order. The positions hold only
// until the next insert or removal, so callers should use them at once.
std::vector<int> indicesOf(const std::vector<RecordKey>& list, const RecordKeys& keys)
{
    std::vector<int> out;
    out.reserve(list.size());
    for (const RecordKey key : list)
        out.push_back(keys.indexOf(key));
    return out;
}

// Takes the records at `indices` (ascending, without repeats) out of the list; the others keep
// their order.
Records takeRecords(Records& records, const std::vector<int>& indices)
{
    Records taken;
    taken.reserve(indices.size());
    // The callback receives each removed record as an rvalue, so its contents are moved out
    // instead of copied.
    records.erase(indices, [&taken](JsonObject&& record) { taken.push_back(std::move(record)); });
    return taken;
}

Records recordsOf(JsonObjectList list)
{
    return Records(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}

// Copies the records, so the request body does not change when the canvas is edited during the
// request.
JsonArray arrayOf(const Records& records)
{
    JsonArray out;
    out.reserve(records.size());
    for (const JsonObject& record : records)
        out.emplace_back(record);
    return out;
}

QCoro::Task<EnterpriseCatalogSnapshot> loadPackagedCatalog()
{
    co_return co_await EnterpriseCatalogRepository::instance().load();
}

}  // namespace

// Both parts are optional. A missing trail stays unset, which tells save to keep its own trail,
// while a trail that is present replaces it.
SaveReply readSaveReply(const JsonObject& reply)
{
    SaveReply out;
    out.version = versionOf(field(reply, "version"));
    const JsonValue& trail = field(reply, "auditTrail");
    if (!trail.is_null())
        out.auditTrail = mapsOf(trail);
    return out;
}

// Sends the whole architecture, not a difference. The expected version is the one the working copy
// is based on.
JsonObject saveBody(qint64 version, const Records& departments, const Records& nodes,
                    const Records& edges, const Records& auditTrail)
{
    JsonObject body;
    body.reserve(5);
    body["expectedVersion"] = version;
    body["departments"] = arrayOf(departments);
    body["nodes"] = arrayOf(nodes);
    body["edges"] = arrayOf(edges);
    body["auditTrail"] = arrayOf(auditTrail);
    return body;
}

// The id is encoded as a single path segment, so its characters cannot add further segments to the
// path. " abc " gives /api/architecture-versions/abc/rollback, and an id that cannot be encoded
// gives nullopt, which rollback reports without sending a request.
std::optional<QString> rollbackPath(const QString& id)
{
    const auto segment = encodePathSegment(id.trimmed());
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/architecture-versions/") + *segment + QStringLiteral("/rollback");
}

std::vector<ArchitectureVersionEntry> versionEntries(const SectionedDocument& document)
{
    std::vector<ArchitectureVersionEntry> out;
    for (JsonObject& record : mapsOf(field(document, "architectureVersions"))) {
        ArchitectureVersionEntry entry;
        entry.id = canvas::textOf(record, "id").trimmed();
        entry.version = versionOf(field(record, "version")).value_or(0);
        // The fallback to "reason" depends on the key being absent: a summary that is present but
        // empty stays empty.
        entry.summary = record.contains("summary") ? canvas::textOf(record, "summary")
                                                   : canvas::textOf(record, "reason");
        entry.createdAt = canvas::textOf(record, "createdAt");
        // Moved last, because the fields above are read from the same record.
        entry.record = std::move(record);
        out.push_back(std::move(entry));
    }
    return out;
}

EnterpriseCanvasController::EnterpriseCanvasController(CanvasServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // Ensures that loadCatalog has something to call when the caller supplied no loader of its
    // own.
    if (!m_services.loadCatalog)
        m_services.loadCatalog = loadPackagedCatalog;
}

EnterpriseCanvasController::~EnterpriseCanvasController() = default;

// May be called while a save or rollback is running: those copy their operations into locals
// before the first await, so the running write finishes with the ones it started with.
void EnterpriseCanvasController::setOperations(PostOp post, PutOp put, RefreshOp refresh)
{
    m_services.post = std::move(post);
    m_services.put = std::move(put);
    m_services.refresh = std::move(refresh);
}

void EnterpriseCanvasController::setDocument(WorkspaceDocument document)
{
    // The loaded check lets the first call through even when its document equals the initial one,
    // as a null document can. Without it the first records and the catalog would not be loaded.
    if (document == m_document && m_loaded)
        return;
    m_document = std::move(document);
    const bool first = !m_loaded;
    m_loaded = true;
    // With unsaved edits the new document is kept, and versions() reads from it, but the records
    // and m_version stay. The next save therefore still names the version that the edits were
    // based on.
    if (!m_dirty) {
        loadArchitecture();
        Q_EMIT recordsReset();
        Q_EMIT statusChanged();
    }
    // Started once, and after m_document is set, because the choice of industry pack reads the
    // tenant settings from it. The task is not awaited; it runs on by itself.
    if (first)
        loadCatalog();
}

void EnterpriseCanvasController::loadArchitecture()
{
    // Static, so that references into it stay valid. A null document thus loads as empty lists at
    // version 1.
    static const SectionedDocument kEmpty;
    const SectionedDocument& root = m_document ? *m_document : kEmpty;
    const JsonObject& architecture = mapOf(field(root, "enterpriseArchitecture"));
    m_departments = mapsOf(field(architecture, "departments"));
    m_nodes = mapsOf(field(architecture, "nodes"));
    m_edges = mapsOf(field(architecture, "edges"));
    m_auditTrail = mapsOf(field(architecture, "auditTrail"));
    m_channelRuns = mapsOf(field(root, "architectureChannelRuns"));
    m_version = versionOf(field(architecture, "version")).value_or(1);
    // Must come after the lists are filled, since keys and indexes are built from their present
    // contents.
    recordsReplaced();
}

QCoro::Task<void> EnterpriseCanvasController::loadCatalog()
{
    QPointer<EnterpriseCanvasController> self(this);
    // A local copy keeps the loader, and whatever it captured, alive while its coroutine is
    // suspended, even if the controller is destroyed meanwhile.
    const CatalogLoader loader = m_services.loadCatalog;
    try {
        EnterpriseCatalogSnapshot catalog = co_await loader();
        if (!self)
            co_return;
        QStringList packs;
        for (const EnterpriseIndustryPack& pack : catalog.industryPacks.values())
            packs.push_back(pack.id);
        // Read after the await, so a document that arrived during the load is the one whose tenant
        // type counts.
        const JsonObject& settings
            = mapOf(m_document ? field(*m_document, "tenantSettings") : jsonNull());
        m_industryPackId
            = chooseIndustryPack(packs, canvas::textOf(settings, "tenantType"), m_industryPackId);
        // Assigned only after a successful load, so a failed one leaves an earlier catalog in
        // place.
        m_catalog = std::move(catalog);
        m_catalogError.clear();
        Q_EMIT catalogLoaded();
    } catch (...) {
        // The failure is stored and not rethrown. Awaiting callers tell the outcome from
        // m_catalog, as ensureCatalog does.
        if (self)
            m_catalogError = failureText(std::current_exception());
    }
}

// Resolves to true at once when the catalog is there. Otherwise each call tries the load again, so
// one failure is not final, and the user is told only when this attempt fails as well.
QCoro::Task<bool> EnterpriseCanvasController::ensureCatalog()
{
    if (m_catalog)
        co_return true;
    QPointer<EnterpriseCanvasController> self(this);
    co_await loadCatalog();
    if (!self)
        co_return false;
    if (m_catalog)
        co_return true;
    notify(QStringLiteral("工业级岗位与通道词典加载失败：") + m_catalogError);
    co_return false;
}

void EnterpriseCanvasController::setPreview(Records departments, Records nodes, Records edges)
{
    m_ghostDepartments = std::move(departments);
    m_ghostNodes = std::move(nodes);
    m_ghostEdges = std::move(edges);
    // Preview records count towards the world size, so the cached size is stale now. They are not
    // part of the saved records, so neither the revision nor the dirty flag changes.
    m_world.reset();
    Q_EMIT previewChanged();
}

// Takes the same flag that save and rollback use. A caller that gets true must call endServerWrite
// afterwards, or later saves will return without doing anything. A caller that gets false must not
// call it.
bool EnterpriseCanvasController::beginServerWrite()
{
    if (m_saving)
        return false;
    setSaving(true);
    return true;
}

void EnterpriseCanvasController::endServerWrite()
{
    setSaving(false);
}

void EnterpriseCanvasController::adoptArchitecture(EnterpriseArchitectureSnapshot snapshot)
{
    m_version = snapshot.version;
    m_departments = recordsOf(std::move(snapshot.departments));
    m_nodes = recordsOf(std::move(snapshot.nodes));
    m_edges = recordsOf(std::move(snapshot.edges));
    // Needs the new nodes and edges in place, because it numbers and indexes them.
    recordsReplaced();
    m_auditTrail = recordsOf(std::move(snapshot.auditTrail));
    // Cleared before the signals and before any refresh the caller awaits, so that a document
    // arriving next is loaded instead of being held back as if there were edits.
    m_dirty = false;
    ++m_revision;
    Q_EMIT recordsReset();
    Q_EMIT statusChanged();
}

void EnterpriseCanvasController::setIndustryPackId(const QString& id)
{
    m_industryPackId = id;
}

QSizeF EnterpriseCanvasController::worldSize() const
{
    // Measured on first use and then cached. Code that changes a card or department must call
    // extentChanged or reset m_world, or drags and views will work with an old size.
    if (!m_world)
        m_world = canvas::worldSize(m_departments, m_ghostDepartments, m_nodes, m_ghostNodes);
    return *m_world;
}

// Keeps the cached world size right after one record changed, without measuring all of them. With
// a world of 2000 by 1200, an extent going from 1500 to 2100 wide just widens the world to 2100,
// while one going from 2000 to 1900 drops the cache. Inserts pass a default QSizeF, -1 by -1, as
// the earlier extent and removals pass it as the later one, so an insert cannot look like a
// shrink.
void EnterpriseCanvasController::extentChanged(QSizeF before, QSizeF after) const
{
    if (!m_world)
        return;
    // A record that held the world's edge and moved in may shrink it: measured again on demand.
    if ((before.width() >= m_world->width() && after.width() < before.width())
        || (before.height() >= m_world->height() && after.height() < before.height())) {
        m_world.reset();
        return;
    }
    m_world = m_world->expandedTo(after);
}

void EnterpriseCanvasController::recordsReplaced()
{
    // Keys come first: the index functions below ask them for the key of each position.
    m_nodeKeys.reset(m_nodes.size());
    m_edgeKeys.reset(m_edges.size());
    // Built now, with the lists: the first edit after a load stays as quick as the others.
    indexNodes();
    indexEdges();
    indexMembers();
    m_world.reset();
}

// Maps each id to the first node that has it. For ids a, b, a the entry for a points at position 0
// and m_duplicateIds becomes true, which removeNode needs to know. It is const because lookups
// rebuild a stale index on demand.
void EnterpriseCanvasController::indexNodes() const
{
    m_nodeIndex.clear();
    m_nodeIndex.reserve(static_cast<qsizetype>(m_nodes.size()));
    m_duplicateIds = false;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        QString id = idOf(m_nodes[i]);
        if (!m_nodeIndex.contains(id))
            m_nodeIndex.insert(std::move(id), m_nodeKeys.keyAt(i));
        else
            m_duplicateIds = true;
    }
    m_nodeIndexValid = true;
}

void EnterpriseCanvasController::indexEdges() const
{
    m_edgesOfNode.clear();
    for (std::size_t i = 0; i < m_edges.size(); ++i) {
        const QString source = textOf(m_edges[i], "sourceNodeId");
        const QString target = textOf(m_edges[i], "targetNodeId");
        // Walking the edges in order leaves each key list sorted by position, as placeIn requires.
        // An edge from a node to itself is listed once, not twice.
        m_edgesOfNode[source].push_back(m_edgeKeys.keyAt(i));
        if (target != source)
            m_edgesOfNode[target].push_back(m_edgeKeys.keyAt(i));
    }
    m_edgeIndexValid = true;
}

void EnterpriseCanvasController::indexMembers() const
{
    m_members.clear();
    // Appending in node order keeps each member list sorted by position, so addKey and dropKey can
    // search it.
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        m_members[textOf(m_nodes[i], "departmentId")].push_back(m_nodeKeys.keyAt(i));
    m_membersValid = true;
}

// Gives the positions of incoming and outgoing edges alike, ascending, and an empty list for an id
// without edges. A stale index is rebuilt first.
std::vector<int> EnterpriseCanvasController::edgesOfNode(const QString& nodeId) const
{
    if (!m_edgeIndexValid)
        indexEdges();
    const auto found = m_edgesOfNode.constFind(nodeId);
    return found == m_edgesOfNode.cend() ? std::vector<int>{} : indicesOf(*found, m_edgeKeys);
}

std::vector<int> EnterpriseCanvasController::membersOf(const QString& departmentId) const
{
    if (!m_membersValid)
        indexMembers();
    const auto found = m_members.constFind(departmentId);
    return found == m_members.cend() ? std::vector<int>{} : indicesOf(*found, m_nodeKeys);
}

int EnterpriseCanvasController::memberCount(const QString& departmentId) const
{
    if (!m_membersValid)
        indexMembers();
    const auto found = m_members.constFind(departmentId);
    // Takes the size of the key list directly, which avoids turning every key into a position just
    // to count them.
    return found == m_members.cend() ? 0 : static_cast<int>(found->size());
}

int EnterpriseCanvasController::nodeIndex(const QString& id) const
{
    if (!m_nodeIndexValid)
        indexNodes();
    const auto found = m_nodeIndex.constFind(id);
    // The key is turned into its present position on each call, so the index survives inserts and
    // removals elsewhere in the list. An unknown id gives -1, and a repeated id gives its first
    // node.
    return found == m_nodeIndex.cend() ? -1 : m_nodeKeys.indexOf(*found);
}

void EnterpriseCanvasController::notify(const QString& text) const
{
    if (m_services.notify)
        m_services.notify(text);
}

void EnterpriseCanvasController::markEdited()
{
    // Counts every edit, even when already dirty, because save compares revisions to detect edits
    // made during its request. The signal goes out only on the change from clean to dirty, so a
    // long drag does not repeat it.
    ++m_revision;
    if (!m_dirty) {
        m_dirty = true;
        Q_EMIT statusChanged();
    }
}

void EnterpriseCanvasController::setSaving(bool saving)
{
    m_saving = saving;
    Q_EMIT statusChanged();
}

// ---- selection and ports -------------------------------------------------------------------

void EnterpriseCanvasController::selectNode(const QString& id)
{
    // Nothing is signalled when this node is already the sole selection. Selecting a node drops a
    // selected edge, and selectEdge does the reverse.
    if (m_selectedNodeId == id && !m_selectedEdgeId)
        return;
    m_selectedNodeId = id;
    m_selectedEdgeId.reset();
    Q_EMIT selectionChanged();
}

void EnterpriseCanvasController::selectEdge(const QString& id)
{
    if (m_selectedEdgeId == id && !m_selectedNodeId)
        return;
    m_selectedEdgeId = id;
    m_selectedNodeId.reset();
    Q_EMIT selectionChanged();
}

void EnterpriseCanvasController::tapPort(const QString& nodeId, const QString& port)
{
    // The first tap only remembers the port and selects its node; the second completes the pair or
    // gives it up.
    if (!m_pendingPort) {
        m_pendingPort = PortSelection{nodeId, port};
        selectNode(nodeId);
        Q_EMIT pendingPortChanged();
        return;
    }
    // Copied and cleared before anything is signalled, so handlers see no pending port and can
    // start a new connection. A second tap on the same node, whichever port it hits, ends the
    // attempt with a notice.
    const PortSelection source = *m_pendingPort;
    m_pendingPort.reset();
    Q_EMIT pendingPortChanged();
    if (source.nodeId == nodeId) {
        notify(QStringLiteral("连接不能指向同一个岗位"));
        return;
    }
    Q_EMIT connectionRequested(source, PortSelection{nodeId, port});
}

void EnterpriseCanvasController::clearPendingPort()
{
    if (!m_pendingPort)
        return;
    m_pendingPort.reset();
    Q_EMIT pendingPortChanged();
}

// ---- view ----------------------------------------------------------------------------------

void EnterpriseCanvasController::setTreeMode(bool tree)
{
    if (m_treeMode != tree) {
        m_treeMode = tree;
        Q_EMIT treeModeChanged();
    }
    // These run even when the mode did not change, so choosing the current mode again resets the
    // view and drops a half-made connection.
    clearPendingPort();
    setTransform(ViewTransform{});
}

void EnterpriseCanvasController::setTransform(const ViewTransform& transform)
{
    // Written as a negated comparison so that NaN is refused too, along with zero and negative
    // scales. A bad value leaves the present transform in place.
    if (!(transform.scale > 0) || !std::isfinite(transform.scale) || !std::isfinite(transform.dx)
        || !std::isfinite(transform.dy))
        return;
    if (transform == m_transform)
        return;
    m_transform = transform;
    Q_EMIT transformChanged();
}

void EnterpriseCanvasController::zoom(double factor)
{
    setTransform(zoomed(m_transform, factor));
}

void EnterpriseCanvasController::zoomAt(double factor, QPointF anchor)
{
    // The tree and the canvas have different zoom limits, and the active mode selects the pair.
    setTransform(m_treeMode
                     ? zoomedAt(m_transform, factor, anchor, kTreeMinZoom, kTreeMaxZoom)
                     : zoomedAt(m_transform, factor, anchor, kCanvasMinZoom, kCanvasMaxZoom));
}

void EnterpriseCanvasController::panBy(QPointF delta, QSizeF viewport, QSizeF world)
{
    if (!panningEnabled())
        return;
    setTransform(
        panned(m_transform, delta, viewport, world, m_treeMode ? kTreeMargin : kCanvasMargin));
}

Records EnterpriseCanvasController::fitRecords() const
{
    // The tree has its own layout, so its node positions come from the built scene and departments
    // are left out. The canvas uses the stored positions of departments and nodes together.
    if (m_treeMode)
        return buildTreeScene(m_nodes, m_edges).nodes;
    Records records = m_departments;
    records.insert(records.end(), m_nodes.begin(), m_nodes.end());
    return records;
}

// ---- card drag -----------------------------------------------------------------------------

void EnterpriseCanvasController::beginDrag(int index, int pointerId)
{
    // The first pointer owns the drag until the drag state is cleared; a second one pressed
    // meanwhile is ignored.
    if (m_dragPointer || index < 0 || index >= static_cast<int>(m_nodes.size()))
        return;
    const JsonObject& node = m_nodes[static_cast<std::size_t>(index)];
    m_dragPointer = pointerId;
    m_draggingNodeId = idOf(node);
    // The stored numbers are kept as they are, without the drawnCoordinate step that dragBy
    // applies, so a declined move puts back exactly these values.
    m_dragStartPosition = QPointF(numberOf(field(node, "x")), numberOf(field(node, "y")));
    m_dragStartDepartmentId = canvas::textOf(node, "departmentId");
}

void EnterpriseCanvasController::dragBy(QPointF delta)
{
    if (!m_draggingNodeId)
        return;
    // Looked up by id for every move, since a reload, insert or removal during the drag can shift
    // the position or take the node away.
    const int index = nodeIndex(*m_draggingNodeId);
    if (index < 0)
        return;
    JsonObject& node = m_nodes[static_cast<std::size_t>(index)];
    // Must be measured before x and y are written; extentChanged needs both extents to tell growth
    // from shrinking.
    const QSizeF before = nodeExtent(node);
    // The delta is a step from the current position, not from the start of the drag, so successive
    // calls add up: steps of 10 and 5 move the card by 15 unless the clamp to the world stops it.
    const QPointF moved
        = clampCardPosition(QPointF(drawnCoordinate(numberOf(field(node, "x"))) + delta.x(),
                                    drawnCoordinate(numberOf(field(node, "y"))) + delta.y()),
                            worldSize());
    node["x"] = moved.x();
    node["y"] = moved.y();
    extentChanged(before, nodeExtent(node));
    selectNode(*m_draggingNodeId);
    markEdited();
    Q_EMIT nodeChanged(index);
}

void EnterpriseCanvasController::endDrag()
{
    if (m_draggingNodeId)
        settle(*m_draggingNodeId);
}

void EnterpriseCanvasController::cancelDrag()
{
    clearDragState();
}

void EnterpriseCanvasController::clearDragState()
{
    m_dragPointer.reset();
    m_draggingNodeId.reset();
    m_dragStartPosition = {};
    m_dragStartDepartmentId.clear();
}

// The id is taken by value because endDrag passes the content of m_draggingNodeId, which
// clearDragState resets here, and because the answer may come much later.
void EnterpriseCanvasController::settle(QString nodeId)
{
    const int index = nodeIndex(nodeId);
    if (index < 0) {
        clearDragState();
        return;
    }
    const JsonObject& node = m_nodes[static_cast<std::size_t>(index)];
    // The centre of the card decides its department, so a card that only overlaps an edge of one
    // does not join it.
    const QPointF centre = nodePosition(node) + QPointF(kCardWidth / 2, kCardHeight / 2);
    const int target = departmentAt(m_departments, centre);
    const QString targetId
        = target < 0 ? QString() : idOf(m_departments[static_cast<std::size_t>(target)]);
    // Nothing to ask when the card stayed in its department, or was outside all of them and still
    // is, where both ids are empty. The new position stands.
    if (targetId == m_dragStartDepartmentId) {
        clearDragState();
        return;
    }
    // Stays null when the node had no department or names one that is not in the list.
    const JsonObject* previous = nullptr;
    for (const JsonObject& department : m_departments) {
        if (idOf(department) == m_dragStartDepartmentId) {
            previous = &department;
            break;
        }
    }
    const QString question = settleQuestion(
        node, previous, target < 0 ? nullptr : &m_departments[static_cast<std::size_t>(target)]);
    // Copied into the answer, because the drag fields may be cleared or belong to another drag by
    // the time the user replies.
    const QPointF start = m_dragStartPosition;
    QPointer<EnterpriseCanvasController> self(this);
    auto answer = [self, nodeId, targetId, start](bool yes) {
        if (!self)
            return;
        EnterpriseCanvasController& c = *self;
        // A reload may have replaced the records while the question was open.
        const int at = c.nodeIndex(nodeId);
        if (at >= 0) {
            JsonObject& moved = c.m_nodes[static_cast<std::size_t>(at)];
            // The node is changed directly here and not through editNode, so the member index and
            // the world size have to be marked stale by hand.
            c.m_membersValid = false;
            c.m_world.reset();
            if (yes) {
                // Searched again by id, since the departments may have changed while the question
                // was open. A target that is gone, or none at all, leaves an empty department id
                // and the name used for nodes outside departments.
                int departmentIndex = -1;
                for (std::size_t i = 0; i < c.m_departments.size(); ++i) {
                    if (!targetId.isEmpty() && idOf(c.m_departments[i]) == targetId) {
                        departmentIndex = static_cast<int>(i);
                        break;
                    }
                }
                moved["departmentId"] = fromQString(departmentIndex < 0 ? QString() : targetId);
                moved["departmentName"] = departmentIndex < 0
                    ? JsonValue("总部")
                    : JsonValue(fromQString(canvas::textOf(
                        c.m_departments[static_cast<std::size_t>(departmentIndex)], "name")));
                if (departmentIndex >= 0) {
                    fitDepartmentToMembers(
                        c.m_departments[static_cast<std::size_t>(departmentIndex)], c.m_nodes,
                        false);
                    Q_EMIT c.departmentChanged(departmentIndex);
                }
                c.markEdited();
            } else {
                // Declined: the card returns to where the drag began. The edit is not counted
                // again, as dragBy already marked it.
                moved["x"] = start.x();
                moved["y"] = start.y();
            }
            Q_EMIT c.nodeChanged(at);
        }
        // Runs for both answers and also when the node has vanished, so that a new drag can begin.
        c.clearDragState();
    };
    // With nobody to ask, the move counts as declined and the card goes back.
    if (!m_services.ask) {
        answer(false);
        return;
    }
    m_services.ask(CanvasQuestion{QStringLiteral("确认岗位归属"), question, QStringLiteral("取消"),
                                  QStringLiteral("确认")},
                   std::move(answer));
}

// ---- departments ---------------------------------------------------------------------------

void EnterpriseCanvasController::beginResize(int index)
{
    if (index < 0 || index >= static_cast<int>(m_departments.size()))
        return;
    const QRectF r = departmentRect(m_departments[static_cast<std::size_t>(index)]);
    // Taken once at the start, so that rounding or limits during the resize do not make the ratio
    // drift. A department of 600 by 400 gives 1.5.
    m_resizeAspectRatio = r.width() / r.height();
    m_resizingDepartment = true;
}

void EnterpriseCanvasController::resizeBy(int index, QPointF delta)
{
    // Moves that arrive before beginResize or after endResize are ignored.
    if (!m_resizingDepartment || index < 0 || index >= static_cast<int>(m_departments.size()))
        return;
    JsonObject& department = m_departments[static_cast<std::size_t>(index)];
    const QSizeF before = departmentExtent(department);
    resizeDepartment(department, delta.x(), delta.y(), m_resizeAspectRatio);
    extentChanged(before, departmentExtent(department));
    markEdited();
    Q_EMIT departmentChanged(index);
}

void EnterpriseCanvasController::endResize()
{
    m_resizingDepartment = false;
}

void EnterpriseCanvasController::fitDepartment(int index)
{
    if (index < 0 || index >= static_cast<int>(m_departments.size()))
        return;
    JsonObject& department = m_departments[static_cast<std::size_t>(index)];
    const QSizeF before = departmentExtent(department);
    // Members are found through the index by department id, so only the cards of this department
    // are passed on as positions.
    fitDepartmentToMembers(department, m_nodes, membersOf(idOf(department)), true);
    extentChanged(before, departmentExtent(department));
    markEdited();
    Q_EMIT departmentChanged(index);
}

// ---- save, clear, rollback -----------------------------------------------------------------

QCoro::Task<void> EnterpriseCanvasController::save()
{
    // One write at a time: a second PUT would carry the same expected version.
    if (m_saving || !m_services.put)
        co_return;
    QPointer<EnterpriseCanvasController> self(this);
    // Set before the first await, so a second save or a rollback started meanwhile returns early.
    setSaving(true);
    const PutOp put = m_services.put;
    const RefreshOp refresh = m_services.refresh;
    // Taken together with the body below, with no await in between, so it names exactly the state
    // being sent. If it is 7 here and 9 when the reply comes, two edits are not on the server and
    // the copy stays dirty.
    const quint64 revision = m_revision;
    const JsonObject body = saveBody(m_version, m_departments, m_nodes, m_edges, m_auditTrail);
    const QString path = QStringLiteral("/api/architecture");
    std::exception_ptr failure;
    try {
        const JsonObject reply = co_await put(path, body);
        if (!self)
            co_return;
        const SaveReply read = readSaveReply(reply);
        // A reply without a version counts as one step up: a save sent with version 4 continues at
        // 5. The next save uses this as its expected version.
        m_version = read.version.value_or(m_version + 1);
        if (read.auditTrail)
            m_auditTrail = *read.auditTrail;
        // Edits made while the request ran stay unsaved, so the refresh does not replace them.
        m_dirty = m_revision != revision;
        Q_EMIT statusChanged();
        if (refresh)
            co_await refresh();
        if (!self)
            co_return;
        notify(QStringLiteral("企业架构已保存"));
    } catch (...) {
        // Kept for after the block, so that the check on self below covers failures as well: the
        // controller may have been destroyed while the request was suspended.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        notify(QStringLiteral("保存失败：") + failureText(failure));
    // Reached after success and failure alike; without it no later write could start.
    setSaving(false);
}

void EnterpriseCanvasController::confirmClear()
{
    // Without a way to ask, nothing is cleared, because the user could not confirm it.
    if (m_saving || !m_services.ask)
        return;
    QPointer<EnterpriseCanvasController> self(this);
    m_services.ask(
        CanvasQuestion{
            QStringLiteral("清空独立架构画布？"),
            QStringLiteral(
                "只清空当前企业的架构设计，不会删除员工、客户、课程、聊天或旧业务数据。"),
            QStringLiteral("取消"), QStringLiteral("确认清空")},
        [self](bool yes) {
            // The answer can come after the controller is gone, hence the guarded pointer.
            if (self && yes)
                self->saveAfterClear();
        });
}

QCoro::Task<void> EnterpriseCanvasController::saveAfterClear()
{
    // A save may have started while the question was open: it would carry the same version.
    if (m_saving)
        co_return;
    m_departments.clear();
    m_nodes.clear();
    m_edges.clear();
    recordsReplaced();
    m_selectedNodeId.reset();
    m_pendingPort.reset();
    // Marking the empty canvas as edited keeps a document that arrives before the save completes
    // from filling it again. If the save fails, the empty canvas remains as an unsaved edit.
    markEdited();
    Q_EMIT recordsReset();
    Q_EMIT selectionChanged();
    Q_EMIT pendingPortChanged();
    co_await save();
}

QCoro::Task<void> EnterpriseCanvasController::rollback(ArchitectureVersionEntry entry)
{
    const QString id = entry.id.trimmed();
    if (id.isEmpty() || m_saving)
        co_return;
    // The checks up to here come before setSaving, so their early returns cannot leave the saving
    // flag set.
    const auto path = rollbackPath(id);
    if (!path) {
        notify(QStringLiteral("版本回滚失败：版本编号无效"));
        co_return;
    }
    if (!m_services.post)
        co_return;
    QPointer<EnterpriseCanvasController> self(this);
    setSaving(true);
    const PostOp post = m_services.post;
    const RefreshOp refresh = m_services.refresh;
    JsonObject body;
    body["expectedVersion"] = m_version;
    std::exception_ptr failure;
    try {
        JsonObject reply = co_await post(*path, body);
        if (!self)
            co_return;
        // A version written as digits counts as that number; any other kind as absent.
        if (JsonValue* version = reply.if_contains("version")) {
            if (const auto number = versionOf(*version))
                *version = *number;
            else
                reply.erase("version");
        }
        // A reply without a document ({} or another kind of answer) is a failure: the working
        // copy and its version stay.
        adoptArchitecture(EnterpriseArchitectureSnapshot::fromReply(reply));
        // Remembered before the refresh, which may bring in a newer document and change m_version
        // before the message is built.
        const qint64 version = m_version;
        if (refresh)
            co_await refresh();
        if (!self)
            co_return;
        notify(QStringLiteral("已生成回滚版本 ") + QString::number(version));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        notify(QStringLiteral("版本回滚失败：") + failureText(failure));
    setSaving(false);
}

// Read from the last document received, not from the working copy, so unsaved edits do not affect
// the list.
std::vector<ArchitectureVersionEntry> EnterpriseCanvasController::versions() const
{
    return m_document ? versionEntries(*m_document) : std::vector<ArchitectureVersionEntry>{};
}

// ---- hand edits -----------------------------------------------------------------------------

void EnterpriseCanvasController::editRecords(const RecordsEdit& change, bool markDirty)
{
    // The callback may change anything in the three lists, so the keys and indexes are all rebuilt
    // and the views get one full reset. For a single record the narrower edit methods cost less.
    // With markDirty false the revision stays as it is too.
    change(m_departments, m_nodes, m_edges);
    recordsReplaced();
    if (markDirty)
        markEdited();
    Q_EMIT recordsReset();
}

void EnterpriseCanvasController::editNode(int index,
                                          const std::function<void(JsonObject& node)>& change)
{
    if (index < 0 || index >= static_cast<int>(m_nodes.size()))
        return;
    JsonObject& node = m_nodes[static_cast<std::size_t>(index)];
    // Id and department are copied before the change, as the callback may overwrite them in the
    // record.
    const QString id = idOf(node);
    const QString departmentId = textOf(node, "departmentId");
    const QSizeF before = nodeExtent(node);
    // The callback gets a reference into m_nodes, so it must not insert or remove nodes itself:
    // the vector could move its elements and leave the reference dangling.
    change(node);
    // The indexes stay valid unless the change gave the position another id or department.
    if (idOf(node) != id) {
        m_nodeIndexValid = false;
        m_edgeIndexValid = false;
    }
    if (textOf(node, "departmentId") != departmentId)
        m_membersValid = false;
    extentChanged(before, nodeExtent(node));
    markEdited();
    Q_EMIT nodeChanged(index);
}

namespace {

int clampedInsert(int index, std::size_t size)
{
    // Out-of-range positions become the nearest valid one: with three records, -1 inserts at the
    // front and 9 appends.
    return std::clamp(index, 0, static_cast<int>(size));
}

}  // namespace

void EnterpriseCanvasController::insertNode(int index, JsonObject node)
{
    index = clampedInsert(index, m_nodes.size());
    // Read now, because the record is moved into the list below.
    const QString id = idOf(node);
    const QString departmentId = textOf(node, "departmentId");
    const QSizeF extent = nodeExtent(node);
    m_nodes.insert(m_nodes.begin() + index, std::move(node));
    // The key must exist before the indexes are touched; addKey and indexOf rely on positions that
    // include the new node.
    const RecordKey key = m_nodeKeys.insert(static_cast<std::size_t>(index));
    if (m_nodeIndexValid) {
        const auto found = m_nodeIndex.find(id);
        if (found == m_nodeIndex.end())
            m_nodeIndex.insert(id, key);
        else {
            m_duplicateIds = true;
            // The earliest node keeps a repeated id. If the old holder was at 3 and the new node
            // goes in at 1, the old one is now at 4, so the entry passes to the new node.
            if (index < m_nodeKeys.indexOf(found.value()))
                found.value() = key;
        }
    }
    // A stale index is left alone, since its next lookup rebuilds it with this node included. For
    // the first member of a department, operator[] creates the list.
    if (m_membersValid)
        addKey(m_members[departmentId], m_nodeKeys, index);
    extentChanged({}, extent);
    markEdited();
    Q_EMIT nodeInserted(index);
    Q_EMIT recordsEdited();
}

void EnterpriseCanvasController::removeNode(int index)
{
    if (index < 0 || index >= static_cast<int>(m_nodes.size()))
        return;
    const QString id = idOf(m_nodes[static_cast<std::size_t>(index)]);
    nodeIndex(id);  // knows whether ids repeat
    // The node's edges go first, while the node is still in the list, so handlers of edgesRemoved
    // can still find it at its position.
    std::vector<int> channels = edgesOfNode(id);
    if (!channels.empty())
        removeEdgesSilently(std::move(channels));
    // Done before the record and its key are erased: dropKey finds the entry by the node's current
    // position.
    if (m_membersValid) {
        const auto found
            = m_members.find(textOf(m_nodes[static_cast<std::size_t>(index)], "departmentId"));
        if (found != m_members.end())
            dropKey(found.value(), m_nodeKeys, index);
    }
    const JsonObject removed = std::move(takeRecords(m_nodes, {index}).front());
    m_nodeKeys.erase(static_cast<std::size_t>(index));
    // When ids repeat, another node may have to take over this id, and only a full rebuild finds
    // the first one left. With unique ids, removing one entry is enough.
    if (m_duplicateIds)
        m_nodeIndexValid = false;
    else if (m_nodeIndexValid)
        m_nodeIndex.remove(id);
    extentChanged(nodeExtent(removed), {});
    markEdited();
    Q_EMIT nodeRemoved(index, id);
    Q_EMIT recordsEdited();
}

void EnterpriseCanvasController::insertEdge(int index, JsonObject edge)
{
    index = clampedInsert(index, m_edges.size());
    m_edges.insert(m_edges.begin() + index, std::move(edge));
    m_edgeKeys.insert(static_cast<std::size_t>(index));
    if (m_edgeIndexValid) {
        // Read from the list, since the parameter has been moved from.
        const JsonObject& stored = m_edges[static_cast<std::size_t>(index)];
        const QString source = textOf(stored, "sourceNodeId");
        const QString target = textOf(stored, "targetNodeId");
        addKey(m_edgesOfNode[source], m_edgeKeys, index);
        // An edge that starts and ends at the same node is listed once, as in indexEdges.
        if (target != source)
            addKey(m_edgesOfNode[target], m_edgeKeys, index);
    }
    markEdited();
    Q_EMIT edgeInserted(index);
    Q_EMIT recordsEdited();
}

void EnterpriseCanvasController::replaceEdge(int index, JsonObject edge)
{
    if (index < 0 || index >= static_cast<int>(m_edges.size()))
        return;
    // The new edge takes over the position and therefore the key of the old one. The edge index
    // depends only on the two end ids, so it goes stale only when one of them differs.
    JsonObject before = std::exchange(m_edges[static_cast<std::size_t>(index)], std::move(edge));
    const JsonObject& after = m_edges[static_cast<std::size_t>(index)];
    if (textOf(before, "sourceNodeId") != textOf(after, "sourceNodeId")
        || textOf(before, "targetNodeId") != textOf(after, "targetNodeId"))
        m_edgeIndexValid = false;
    markEdited();
    Q_EMIT edgeReplaced(index, before);
    Q_EMIT recordsEdited();
}

void EnterpriseCanvasController::removeEdges(std::vector<int> indices)
{
    // When no given position is valid, nothing is marked as edited and nothing is signalled.
    if (!removeEdgesSilently(std::move(indices)))
        return;
    markEdited();
    Q_EMIT recordsEdited();
}

// Removes the edges and signals edgesRemoved, but leaves markEdited and recordsEdited to the
// caller. removeNode can thus report a node and its edges as one edit.
bool EnterpriseCanvasController::removeEdgesSilently(std::vector<int> indices)
{
    // takeRecords needs ascending positions without repeats, and sorting first is what lets unique
    // find the repeats. With four edges, 5, 2, 5, -1 becomes -1, 2, 5 and then just 2.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::erase_if(indices,
                  [&](int at) { return at < 0 || at >= static_cast<int>(m_edges.size()); });
    if (indices.empty())
        return false;
    if (m_edgeIndexValid) {
        // All index entries are dropped before any record or key is erased, so that each position
        // still matches its key throughout the loop.
        for (const int at : indices) {
            const JsonObject& edge = m_edges[static_cast<std::size_t>(at)];
            const QString source = textOf(edge, "sourceNodeId");
            const QString target = textOf(edge, "targetNodeId");
            for (const QString& end : {source, target}) {
                const auto found = m_edgesOfNode.find(end);
                if (found != m_edgesOfNode.end())
                    dropKey(found.value(), m_edgeKeys, at);
                // For an edge from a node to itself one pass is enough, as it has a single entry.
                if (target == source)
                    break;
            }
        }
    }
    const Records removed = takeRecords(m_edges, indices);
    m_edgeKeys.erase(indices);
    // The positions are those from before the removal, in ascending order, each matching the
    // record at the same place in the second argument.
    Q_EMIT edgesRemoved(indices, removed);
    return true;
}

void EnterpriseCanvasController::editDepartment(
    int index, const std::function<void(JsonObject& department)>& change)
{
    if (index < 0 || index >= static_cast<int>(m_departments.size()))
        return;
    JsonObject& department = m_departments[static_cast<std::size_t>(index)];
    const QSizeF before = departmentExtent(department);
    // The callback must not add or remove departments, as the reference points into the vector. No
    // index needs marking: members are grouped by the department id stored in the nodes, not by
    // the department record.
    change(department);
    extentChanged(before, departmentExtent(department));
    markEdited();
    Q_EMIT departmentChanged(index);
    Q_EMIT recordsEdited();
}

void EnterpriseCanvasController::editChannelRuns(
    const std::function<void(canvas::Records& runs)>& change)
{
    // Channel runs are not part of the save body, so changing them neither marks the architecture
    // as edited nor raises the revision.
    change(m_channelRuns);
    Q_EMIT channelRunsChanged();
}

void EnterpriseCanvasController::setSelection(std::optional<QString> nodeId,
                                              std::optional<QString> edgeId)
{
    // Sets both parts in one step with one signal. Unlike selectNode and selectEdge it takes the
    // pair as given, and two empty values clear the selection.
    if (m_selectedNodeId == nodeId && m_selectedEdgeId == edgeId)
        return;
    m_selectedNodeId = std::move(nodeId);
    m_selectedEdgeId = std::move(edgeId);
    Q_EMIT selectionChanged();
}

}  // namespace taliro
