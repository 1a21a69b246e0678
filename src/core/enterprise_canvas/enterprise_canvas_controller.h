#pragma once

// The state of the architecture canvas without any widget: the working copy of the tenant's
// architecture document (departments, positions, channels, audit trail, base version), the
// unsaved and saving flags, the selection, the pending port, the view transform, the card drag
// and department resize, and the commands that change them: save with "expectedVersion",
// clear, rollback to a stored version, the settling of a dropped card, fitting and resizing a
// department. The page renders it and forwards input; questions and notices go through the
// functions it is given.
//
// A new workspace document replaces the working copy only while nothing is unsaved, and only
// when it is a new pointer.

#include "core/api/page_operations.h"
#include "core/enterprise_architect/enterprise_architecture_snapshot.h"
#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/enterprise_canvas/record_keys.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace taliro {

// One end of a connection being drawn: a position and one of its four ports.
struct PortSelection
{
    QString nodeId;
    QString port;
    friend bool operator==(const PortSelection&, const PortSelection&) = default;
};

// A yes/no question: title, text, the no and the yes button texts.
struct CanvasQuestion
{
    QString title;
    QString text;
    QString noText;
    QString yesText;
};

// What the page shows the user: a question answered later (closing the dialog answers no) and a
// 4-second notice.
using CanvasAsker = std::function<void(CanvasQuestion question, std::function<void(bool)> answer)>;
using CanvasNotifier = std::function<void(const QString& text)>;
using CatalogLoader = std::function<QCoro::Task<EnterpriseCatalogSnapshot>()>;

struct CanvasServices
{
    PostOp post;
    PutOp put;
    RefreshOp refresh;
    CanvasAsker ask;
    CanvasNotifier notify;
    // Empty: the process's packaged catalog.
    CatalogLoader loadCatalog;
};

// A version entry of the workspace document's "architectureVersions".
struct ArchitectureVersionEntry
{
    QString id;  // trimmed text form of "id"
    qint64 version = 0;  // 0 when absent
    QString summary;  // "summary", else "reason", else empty
    QString createdAt;
    JsonObject record;
};

// The save reply's "version" and "auditTrail", each when present.
struct SaveReply
{
    std::optional<qint64> version;
    std::optional<canvas::Records> auditTrail;
};
SaveReply readSaveReply(const JsonObject& reply);
// The PUT body: "expectedVersion", "departments", "nodes", "edges", "auditTrail".
JsonObject saveBody(qint64 version, const canvas::Records& departments,
                    const canvas::Records& nodes, const canvas::Records& edges,
                    const canvas::Records& auditTrail);
// "/api/architecture-versions/<id>/rollback" with the trimmed id as one encoded segment; nothing
// for an empty, "." or ".." id.
std::optional<QString> rollbackPath(const QString& id);
std::vector<ArchitectureVersionEntry> versionEntries(const SectionedDocument& document);

class EnterpriseCanvasController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kCanvasMinZoom = 0.08;
    static constexpr double kCanvasMaxZoom = 1.8;
    static constexpr double kCanvasMargin = 400;
    static constexpr double kTreeMinZoom = 0.06;
    static constexpr double kTreeMaxZoom = 2;
    static constexpr double kTreeMargin = 700;

    explicit EnterpriseCanvasController(CanvasServices services, QObject* parent = nullptr);
    ~EnterpriseCanvasController() override;

    // The first call loads the working copy and starts the catalog load; later calls reload
    // only for a new pointer while nothing is unsaved.
    void setDocument(WorkspaceDocument document);
    void setOperations(PostOp post, PutOp put, RefreshOp refresh);
    const WorkspaceDocument& document() const { return m_document; }

    const canvas::Records& departments() const { return m_departments; }
    const canvas::Records& nodes() const { return m_nodes; }
    const canvas::Records& edges() const { return m_edges; }
    const canvas::Records& channelRuns() const { return m_channelRuns; }
    const canvas::Records& auditTrail() const { return m_auditTrail; }
    // Preview records of an AI draft; never saved.
    const canvas::Records& ghostDepartments() const { return m_ghostDepartments; }
    const canvas::Records& ghostNodes() const { return m_ghostNodes; }
    const canvas::Records& ghostEdges() const { return m_ghostEdges; }
    qint64 version() const { return m_version; }
    bool isDirty() const { return m_dirty; }
    bool isSaving() const { return m_saving; }
    bool canClear() const { return !m_nodes.empty() || !m_departments.empty(); }
    QString industryPackId() const { return m_industryPackId; }
    const std::optional<EnterpriseCatalogSnapshot>& catalog() const { return m_catalog; }
    // True when the catalog is loaded (loading it again when it is not); false with the notice
    // "工业级岗位与通道词典加载失败：" and the failure otherwise. Editing flows call it first.
    QCoro::Task<bool> ensureCatalog();

    // The preview records of an AI draft (marked "ghost"); shown, never saved.
    void setPreview(canvas::Records departments, canvas::Records nodes, canvas::Records edges);

    // For the AI architect, whose draft confirmation is a write of the document like a save.
    // Raises the saving flag and answers true, or answers false while another write runs.
    bool beginServerWrite();
    void endServerWrite();
    // Replaces the working copy with a document the server stored: nothing is unsaved after it.
    void adoptArchitecture(EnterpriseArchitectureSnapshot snapshot);
    void setIndustryPackId(const QString& id);

    QSizeF worldSize() const;
    int nodeIndex(const QString& id) const;  // first record with that id, -1 for none

    // Selection and the pending port.
    const std::optional<QString>& selectedNodeId() const { return m_selectedNodeId; }
    const std::optional<QString>& selectedEdgeId() const { return m_selectedEdgeId; }
    const std::optional<PortSelection>& pendingPort() const { return m_pendingPort; }
    void selectNode(const QString& id);
    // Selects a bundle through its first channel.
    void selectEdge(const QString& id);
    void tapPort(const QString& nodeId, const QString& port);
    void clearPendingPort();

    // The view.
    bool treeMode() const { return m_treeMode; }
    void setTreeMode(bool tree);
    const canvas::ViewTransform& transform() const { return m_transform; }
    void setTransform(const canvas::ViewTransform& transform);
    void zoom(double factor);
    void zoomAt(double factor, QPointF anchor);
    void panBy(QPointF delta, QSizeF viewport, QSizeF world);
    bool panningEnabled() const { return !m_draggingNodeId && !m_resizingDepartment; }
    // The records the fit button frames: departments then positions (tree view: the laid-out
    // positions).
    canvas::Records fitRecords() const;

    // Card drag (raw screen deltas) and department resize (canvas units).
    void beginDrag(int nodeIndex, int pointerId = 0);
    void dragBy(QPointF screenDelta);
    void endDrag();
    void cancelDrag();
    const std::optional<QString>& draggingNodeId() const { return m_draggingNodeId; }
    void beginResize(int departmentIndex);
    void resizeBy(int departmentIndex, QPointF delta);
    void endResize();
    bool isResizing() const { return m_resizingDepartment; }
    void fitDepartment(int departmentIndex);

    // Top bar and version dialog.
    QCoro::Task<void> save();
    void confirmClear();
    QCoro::Task<void> rollback(ArchitectureVersionEntry entry);
    std::vector<ArchitectureVersionEntry> versions() const;

    // ---- hand edits (ArchitectureEditor) ------------------------------------------------
    const CanvasServices& services() const { return m_services; }
    using RecordsEdit = std::function<void(canvas::Records& departments, canvas::Records& nodes,
                                           canvas::Records& edges)>;
    // One change of the working lists, reported as recordsReset; `markDirty` marks the copy
    // unsaved.
    void editRecords(const RecordsEdit& change, bool markDirty = true);
    // A change of one position in place, reported as nodeChanged.
    void editNode(int index, const std::function<void(JsonObject& node)>& change);
    // In-place edits of single records, each reported by its own signal and then recordsEdited,
    // never recordsReset; each marks the copy unsaved. Indices are clamped to the lists.
    void insertNode(int index, JsonObject node);
    // Removes the position at `index` and every channel that ends at it (edgesRemoved first).
    void removeNode(int index);
    void insertEdge(int index, JsonObject edge);
    void replaceEdge(int index, JsonObject edge);
    // Removes the channels at `indices` (any order, duplicates ignored).
    void removeEdges(std::vector<int> indices);
    void editDepartment(int index, const std::function<void(JsonObject& department)>& change);
    // The channels that start or end at a position, ascending; the positions of a department.
    std::vector<int> edgesOfNode(const QString& nodeId) const;
    std::vector<int> membersOf(const QString& departmentId) const;
    int memberCount(const QString& departmentId) const;
    // Keys that stay with a position or channel while others are inserted or removed, for
    // views that index the lists themselves; a removed record's key answers -1. Loading or
    // replacing the lists hands out new keys.
    canvas::RecordKey nodeKey(int index) const
    {
        return m_nodeKeys.keyAt(static_cast<std::size_t>(index));
    }
    int nodeIndexOfKey(canvas::RecordKey key) const { return m_nodeKeys.indexOf(key); }
    canvas::RecordKey edgeKey(int index) const
    {
        return m_edgeKeys.keyAt(static_cast<std::size_t>(index));
    }
    int edgeIndexOfKey(canvas::RecordKey key) const { return m_edgeKeys.indexOf(key); }
    void editChannelRuns(const std::function<void(canvas::Records& runs)>& change);
    // Both selections at once.
    void setSelection(std::optional<QString> nodeId, std::optional<QString> edgeId);

Q_SIGNALS:
    // The lists were replaced or changed in more than one record: the view compares its items.
    void recordsReset();
    // One position moved or changed (index into nodes()).
    void nodeChanged(int index);
    // In-place edits: a position inserted at `index` (later ones moved up by one), removed from
    // `index` (later ones moved down); channels inserted at `index`, replaced (the record it
    // had), removed from `indices` (ascending, as they were before; the records they had).
    void nodeInserted(int index);
    void nodeRemoved(int index, const QString& id);
    void edgeInserted(int index);
    void edgeReplaced(int index, const taliro::JsonObject& before);
    void edgesRemoved(const std::vector<int>& indices, const taliro::canvas::Records& removed);
    // After every in-place edit above (not after recordsReset): for views that take any change
    // of the lists whole.
    void recordsEdited();
    // The preview records were replaced (setPreview); the working copy is as it was.
    void previewChanged();
    void departmentChanged(int index);
    void selectionChanged();
    void pendingPortChanged();
    void statusChanged();  // dirty, saving, version
    // The catalog finished loading (the industry pack may have changed with it).
    void catalogLoaded();
    void transformChanged();
    void treeModeChanged();
    // Both ends of a new connection: the connection flow takes over from here.
    void connectionRequested(const taliro::PortSelection& source,
                             const taliro::PortSelection& target);
    void channelRunsChanged();

private:
    void loadArchitecture();
    QCoro::Task<void> loadCatalog();
    QCoro::Task<void> saveAfterClear();
    void settle(QString nodeId);
    void clearDragState();
    void markEdited();
    void setSaving(bool saving);
    void notify(const QString& text) const;

    void indexNodes() const;
    // The lists were replaced: every index and cache is dropped.
    void recordsReplaced();
    void resetRecords();
    // Keeps the cached world size: grows it, or drops it when a record at its edge moved in.
    void extentChanged(QSizeF before, QSizeF after) const;
    void indexEdges() const;
    // Removes channels and reports edgesRemoved; false when none of `indices` was a channel.
    bool removeEdgesSilently(std::vector<int> indices);
    void indexMembers() const;

    CanvasServices m_services;
    // The indexes below hold the keys of positions and channels, so an insert or removal
    // touches only the entries of its own records.
    canvas::RecordKeys m_nodeKeys;
    canvas::RecordKeys m_edgeKeys;
    // First record of each position id; rebuilt when the lists are replaced.
    mutable QHash<QString, canvas::RecordKey> m_nodeIndex;
    mutable bool m_nodeIndexValid = false;
    // Set while two positions share an id: removals then rebuild the index of ids.
    mutable bool m_duplicateIds = false;
    // Channels by the positions they start or end at; positions by department id (each in
    // list order).
    mutable QHash<QString, std::vector<canvas::RecordKey>> m_edgesOfNode;
    mutable bool m_edgeIndexValid = false;
    mutable QHash<QString, std::vector<canvas::RecordKey>> m_members;
    mutable bool m_membersValid = false;
    mutable std::optional<QSizeF> m_world;
    WorkspaceDocument m_document;
    bool m_loaded = false;

    canvas::Records m_departments;
    canvas::Records m_nodes;
    canvas::Records m_edges;
    canvas::Records m_channelRuns;
    canvas::Records m_auditTrail;
    canvas::Records m_ghostDepartments;
    canvas::Records m_ghostNodes;
    canvas::Records m_ghostEdges;
    qint64 m_version = 1;
    // Raised by every edit of the working copy: a save reply keeps the copy unsaved when it
    // changed after the body was taken.
    quint64 m_revision = 0;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_treeMode = false;
    QString m_industryPackId = QStringLiteral("general_service");
    std::optional<EnterpriseCatalogSnapshot> m_catalog;
    QString m_catalogError;

    std::optional<QString> m_selectedNodeId;
    std::optional<QString> m_selectedEdgeId;
    std::optional<PortSelection> m_pendingPort;
    canvas::ViewTransform m_transform;

    std::optional<int> m_dragPointer;
    std::optional<QString> m_draggingNodeId;
    QPointF m_dragStartPosition;
    QString m_dragStartDepartmentId;
    bool m_resizingDepartment = false;
    double m_resizeAspectRatio = 1.0;
};

}  // namespace taliro

Q_DECLARE_METATYPE(taliro::PortSelection)
