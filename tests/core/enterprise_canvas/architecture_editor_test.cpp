// The hand-editing flows over the canvas controller with scripted dialogs and a fake backend:
// departments and positions, connections and their deletion, triggering and advancing runs
// (busy guard, encoded paths, refusals), identity names and ending a tenure.

#include "core/api/api_exceptions.h"
#include "core/enterprise_canvas/architecture_editor.h"

#include "scripted_canvas_backend.h"
#include "wait_for.h"

#include <QTest>

using namespace taliro;
using namespace taliro::canvas;
using taliro::testing::waitForTask;

namespace {

// The result is used unchecked, so the text must be valid JSON whose root is an object. Every
// document, reply and record literal in these tests goes through here.
JsonObject parse(const char* text)
{
    return tryParseJson(text)->as_object();
}

// Tests compare objects as serialized text, so member order and number formatting count as well as
// the values: an expected string must list its members in the order the object holds them.
QString jsonText(const JsonObject& object)
{
    return QString::fromStdString(toJsonText(JsonValue(object)));
}

// The tests lean on several details here. The ids "u/9" and "r/1" contain a slash, so any request
// path built from them must be encoded. u1 is the tenant owner. e1 and e2 join the same two
// positions in opposite directions, and both touch n2. Only e1 has a label and a colour, which
// shows the fallbacks for e2. The run r/1 belongs to e1 and stands at version 4. u/9 sits in both
// positions, first of two in n1 and alone in n2.
const char* kDocument = R"({
  "currentUser": {"id": "u1", "role": "enterprise_admin"},
  "tenantSettings": {"ownerUserId": "u1"},
  "users": [{"id": "u1", "name": "林总", "status": "active"}, {"id": "u/9", "name": "张三", "status": "active"}],
  "enterpriseArchitecture": {
    "version": 2,
    "departments": [{"id": "d1", "name": "教学中心", "x": 1000, "y": 500, "width": 760, "height": 500}],
    "nodes": [{"id": "n1", "title": "校长", "x": 100, "y": 100, "employeeIds": ["u/9", "u1"]},
              {"id": "n2", "title": "教学主管", "departmentId": "d1", "x": 1070, "y": 600, "employeeIds": ["u/9"]}],
    "edges": [{"id": "e1", "sourceNodeId": "n1", "targetNodeId": "n2", "label": "管理", "color": "#52DDFF"},
              {"id": "e2", "sourceNodeId": "n2", "targetNodeId": "n1"}]
  },
  "architectureChannelRuns": [{"id": "r/1", "channelInstanceId": "e1", "status": "waiting_acknowledgment", "version": 4}]
})";

// Builds a channel that joins positions to positions, so within these tests only the port lists
// decide whether it fits a connection. The two-hour SLA text is what the connection dialog later
// shows as 120.
EnterpriseChannelDefinition channelDefinition(const char* id, const char* category,
                                              QStringList sourcePorts, QStringList targetPorts)
{
    EnterpriseChannelDefinition c;
    c.id = QString::fromUtf8(id);
    c.category_id = QString::fromUtf8(category);
    c.display_name = QStringLiteral("通道 ") + c.id;
    c.source_entity_types = {QStringLiteral("position")};
    c.target_entity_types = {QStringLiteral("position")};
    c.recommended_source_ports = std::move(sourcePorts);
    c.recommended_target_ports = std::move(targetPorts);
    c.default_sla = QStringLiteral("2小时");
    return c;
}

// As this is a coroutine, the exception is kept in the task and reaches whoever awaits it, not the
// code that merely calls catalog(). The flag is passed by value and so lives in the coroutine
// frame.
QCoro::Task<EnterpriseCatalogSnapshot> catalog(bool fails)
{
    if (fails)
        throw ApiRequestException(QStringLiteral("词典缺失"));
    EnterpriseCatalogSnapshot snapshot;
    snapshot.manifest.catalog_version = QStringLiteral("2026.1");
    // The port lists overlap on purpose of the cases below. Bottom to top fits handoff and report,
    // right to left fits handoff and sideways, and left to right fits none because no channel has
    // left among its source ports.
    snapshot.channels = *EnterpriseCatalogMap<EnterpriseChannelDefinition>::build(
        {channelDefinition("handoff", "service_delivery", {"bottom", "right"}, {"top", "left"}),
         channelDefinition("report", "organization_management", {"bottom"}, {"top"}),
         channelDefinition("sideways", "data_sync", {"right"}, {"left"})},
        nullptr);
    co_return snapshot;
}

// Dialogs that keep their callbacks for the test to answer.
struct ScriptedDialogs : ArchitectureDialogs
{
    // Empty until the matching dialog is opened. A test answers by calling the stored function,
    // with nullopt standing for a cancelled dialog.
    std::function<void(std::optional<QString>)> department;
    QString positionTitle;
    // Shared with the editor, so a test changes the same model the dialog was opened with. It
    // stays null while no dialog has been asked for, which is how tests tell that the editor
    // stopped earlier.
    std::shared_ptr<PositionDialogModel> position;
    std::function<void(std::optional<JsonObject>)> positionDone;
    std::shared_ptr<ConnectionDialogModel> connection;
    std::function<void(bool)> connectionDone;
    std::optional<JsonObject> triggerEdge;
    std::function<void(std::optional<TriggerInput>)> triggerDone;
    QStringList names;
    std::function<void(std::optional<QStringList>)> namesDone;

    void departmentName(std::function<void(std::optional<QString>)> done) override
    {
        department = std::move(done);
    }
    void positionDialog(QString title, std::shared_ptr<PositionDialogModel> model,
                        std::function<void(std::optional<JsonObject>)> done) override
    {
        positionTitle = title;
        position = std::move(model);
        positionDone = std::move(done);
    }
    // The two port arguments are dropped; tests judge the choice of ports by the channel the model
    // offers.
    void connectionDialog(std::shared_ptr<ConnectionDialogModel> model, PortSelection,
                          PortSelection, std::function<void(bool)> done) override
    {
        connection = std::move(model);
        connectionDone = std::move(done);
    }
    void triggerDialog(JsonObject edge,
                       std::function<void(std::optional<TriggerInput>)> done) override
    {
        triggerEdge = std::move(edge);
        triggerDone = std::move(done);
    }
    void identityLabelsDialog(QStringList shown,
                              std::function<void(std::optional<QStringList>)> done) override
    {
        names = std::move(shown);
        namesDone = std::move(done);
    }
};

// Member order matters. The controller is built from the backend and the editor holds pointers to
// the controller and the dialogs, so these must be declared first to be constructed earlier and
// destroyed later. The lambdas capture this, so a fixture must stay where it was built.
struct Fixture
{
    testing::ScriptedCanvasBackend backend;
    bool catalogFails = false;
    ScriptedDialogs dialogs;
    // The lambda reads catalogFails when the catalog is requested, not when the controller is
    // built, so the constructor body can still set the flag in time.
    EnterpriseCanvasController controller{
        backend.services([this] { return catalog(catalogFails); })};
    ArchitectureEditor editor{&controller, &dialogs};
    int ids = 0;
    explicit Fixture(const char* document = kDocument, bool failingCatalog = false)
    {
        catalogFails = failingCatalog;
        controller.setDocument(std::make_shared<const SectionedDocument>(parse(document)));
        // One counter serves all prefixes, which makes ids predictable: the first id made in a
        // fixture ends in _1, whatever its kind.
        editor.setIdFactory(
            [this](const QString& prefix) { return prefix + QStringLiteral("_%1").arg(++ids); });
        // A fixed clock, because its value ends up in the idempotency key that triggerAndBusyGuard
        // compares literally.
        editor.setClock([] { return qint64(1700000000000001); });
    }
};

}  // namespace

// Each slot builds its own Fixture, so no state carries over from one test to the next and their
// order does not matter.
class ArchitectureEditorTest : public QObject
{
    Q_OBJECT
private slots:
    void createDepartment();
    void createPositionInDepartment();
    void createCancelledOrWithoutCatalog();
    void editPosition();
    void deletePosition();
    void connectBottomToTop();
    void connectionCancelledOrUnfit();
    void editVanishedChannel();
    void deleteChannel();
    void triggerAndBusyGuard();
    void triggerFailure();
    void runActions();
    void identityNames();
    void endTenure();
    void endTenureRefused();
    void endTenureOfAMemberGoneMeanwhile();
};

void ArchitectureEditorTest::createDepartment()
{
    Fixture f;
    f.editor.createDepartment();
    // A name of blanks only is treated as no name: nothing is added and the document stays clean.
    f.dialogs.department(QStringLiteral("   "));
    QCOMPARE(f.controller.departments().size(), std::size_t(1));
    QVERIFY(!f.controller.isDirty());
    f.editor.createDepartment();
    f.dialogs.department(QStringLiteral(" 客户服务中心 "));
    // The id ends in _1, which shows that the blank attempt before it used up no id. The name is
    // stored without its surrounding blanks.
    QCOMPARE(
        jsonText(f.controller.departments().back()),
        QStringLiteral(
            R"({"id":"architecture_department_1","name":"客户服务中心","x":1090,"y":360,"width":760,"height":500,"color":"#7C3AED"})"));
    QVERIFY(f.controller.isDirty());
}

void ArchitectureEditorTest::createPositionInDepartment()
{
    Fixture f;
    waitForTask(f.editor.createNode());
    QCOMPARE(f.dialogs.positionTitle, QStringLiteral("创建岗位"));
    QVERIFY(f.dialogs.position->allowDepartment());
    f.dialogs.position->setTitle(QStringLiteral("教研员"));
    f.dialogs.position->setDepartment(QStringLiteral("d1"));
    // The editor gets its data only through this callback; the model's result() is the object it
    // turns into a node.
    f.dialogs.positionDone(f.dialogs.position->result());
    const JsonObject& node = f.controller.nodes().back();
    QCOMPARE(idOf(node), QStringLiteral("architecture_node_1"));
    // Placement follows the chosen department. d1 starts at (1000, 500) and already holds n2 at
    // (1070, 600), so the new card lands in the same row, 320 to the right.
    QCOMPARE(QPointF(numberOf(field(node, "x")), numberOf(field(node, "y"))), QPointF(1390, 600));
    QCOMPARE(textOf(node, "departmentName"), QStringLiteral("教学中心"));
    QCOMPARE(textOf(node, "status"), QStringLiteral("active"));
    QCOMPARE(f.controller.selectedNodeId(),
             std::optional<QString>(QStringLiteral("architecture_node_1")));
    QVERIFY(f.controller.isDirty());

    // The headquarters variant opens with a title and level already filled in, and the node gets
    // its department name without setDepartment being called.
    waitForTask(f.editor.createNode(true));
    QCOMPARE(f.dialogs.positionTitle, QStringLiteral("创建总部岗位"));
    QCOMPARE(f.dialogs.position->title(), QStringLiteral("总部负责人岗"));
    QCOMPARE(f.dialogs.position->level(), QStringLiteral("A1"));
    f.dialogs.positionDone(f.dialogs.position->result());
    QCOMPARE(QPointF(numberOf(field(f.controller.nodes().back(), "x")),
                     numberOf(field(f.controller.nodes().back(), "y"))),
             QPointF(1380, 90));
    QCOMPARE(textOf(f.controller.nodes().back(), "departmentName"), QStringLiteral("总部"));
}

void ArchitectureEditorTest::createCancelledOrWithoutCatalog()
{
    Fixture f;
    waitForTask(f.editor.createNode());
    // Cancelling arrives as nullopt and must leave both the node list and the dirty flag
    // untouched.
    f.dialogs.positionDone(std::nullopt);
    QCOMPARE(f.controller.nodes().size(), std::size_t(2));
    QVERIFY(!f.controller.isDirty());

    // The position dialog needs the catalog, so when loading throws, the editor posts a notice and
    // never opens the dialog. Only the fixed start of the notice is compared.
    Fixture failing(kDocument, true);
    waitForTask(failing.editor.createNode());
    QVERIFY(!failing.dialogs.position);
    QVERIFY(failing.backend.notices.back().startsWith(
        QStringLiteral("工业级岗位与通道词典加载失败：")));
}

void ArchitectureEditorTest::editPosition()
{
    Fixture f;
    waitForTask(f.editor.editNode(QStringLiteral("n1")));
    QCOMPARE(f.dialogs.positionTitle, QStringLiteral("编辑岗位"));
    f.dialogs.position->setTitle(QStringLiteral("总校长"));
    // n1 had no department before. Assigning one updates the stored department name, but unlike
    // creation it does not compute a new place for the card.
    f.dialogs.position->setDepartment(QStringLiteral("d1"));
    f.dialogs.positionDone(f.dialogs.position->result());
    const JsonObject& node = f.controller.nodes().front();
    QCOMPARE(textOf(node, "title"), QStringLiteral("总校长"));
    QCOMPARE(textOf(node, "departmentName"), QStringLiteral("教学中心"));
    // The card stays where it was; the department keeps its size.
    QCOMPARE(QPointF(numberOf(field(node, "x")), numberOf(field(node, "y"))), QPointF(100, 100));
    QCOMPARE(numberOf(field(f.controller.departments().front(), "height")), 500.0);
}

void ArchitectureEditorTest::deletePosition()
{
    Fixture f;
    // Leaves a port of n2 pending, so that the deletion below has a half-made connection to clear
    // along with the node.
    f.controller.tapPort(QStringLiteral("n2"), QStringLiteral("top"));
    f.editor.deleteNode(QStringLiteral("n2"));
    QCOMPARE(f.backend.question->title, QStringLiteral("删除岗位？"));
    f.backend.answer(false);
    QCOMPARE(f.controller.nodes().size(), std::size_t(2));
    f.editor.deleteNode(QStringLiteral("n2"));
    f.backend.answer(true);
    QCOMPARE(f.controller.nodes().size(), std::size_t(1));
    // Both edges have n2 at one end, so removing that one position takes both of them with it.
    QVERIFY(f.controller.edges().empty());
    QVERIFY(!f.controller.pendingPort());
    QVERIFY(!f.controller.selectedNodeId());
    // Runs are history: r/1 stays although its channel e1 has just gone.
    QCOMPARE(f.controller.channelRuns().size(), std::size_t(1));
    QVERIFY(f.controller.isDirty());
}

void ArchitectureEditorTest::connectBottomToTop()
{
    Fixture f;
    waitForTask(f.editor.createConnection({QStringLiteral("n1"), QStringLiteral("bottom")},
                                          {QStringLiteral("n2"), QStringLiteral("top")}));
    // Both handoff and report fit bottom to top, and report is the one offered first even though
    // handoff comes earlier in the catalog.
    QCOMPARE(f.dialogs.connection->channel().id, QStringLiteral("report"));
    QCOMPARE(f.dialogs.connection->label, QStringLiteral("通道 report"));
    // The catalog's default of two hours is turned into minutes for the input field: 2 * 60 = 120.
    QCOMPARE(f.dialogs.connection->responseSlaText, QStringLiteral("120"));
    f.dialogs.connection->pickChannel(
        *f.controller.catalog()->channels.find(QStringLiteral("handoff")));
    // On a new connection the label still equals the old channel's display name, so picking
    // another channel renames it too.
    QCOMPARE(f.dialogs.connection->label, QStringLiteral("通道 handoff"));
    f.dialogs.connectionDone(true);
    const JsonObject& stored = f.controller.edges().back();
    QCOMPARE(idOf(stored), QStringLiteral("architecture_edge_1"));
    QCOMPARE(textOf(stored, "channelCatalogId"), QStringLiteral("handoff"));
    // The edge does not store the catalog's category id as it is: service_delivery becomes
    // service.
    QCOMPARE(textOf(stored, "category"), QStringLiteral("service"));
    QCOMPARE(textOf(stored, "color"),
             QStringLiteral("#7488FF"));  // e1 already takes the first colour
    QCOMPARE(textOf(stored, "catalogVersion"), QStringLiteral("2026.1"));
    // Pins the full set of stored members, so adding or dropping a field in the edge record shows
    // up here.
    QCOMPARE(stored.size(), std::size_t(40));
    QCOMPARE(f.controller.selectedEdgeId(),
             std::optional<QString>(QStringLiteral("architecture_edge_1")));
    QVERIFY(f.controller.isDirty());

    // Editing keeps the catalog channel and the colour, and the name unless changed.
    waitForTask(f.editor.createConnection({QStringLiteral("n1"), QStringLiteral("right")},
                                          {QStringLiteral("n2"), QStringLiteral("left")}, stored));
    QCOMPARE(f.dialogs.connection->channel().id, QStringLiteral("handoff"));
    f.dialogs.connection->pickChannel(
        *f.controller.catalog()->channels.find(QStringLiteral("sideways")));
    // In contrast to the new connection above, picking sideways leaves the stored name alone.
    QCOMPARE(f.dialogs.connection->label, QStringLiteral("通道 handoff"));
    f.dialogs.connectionDone(true);
    // The two edges of the document plus the one made here: the edit replaced the edge with the
    // same id and did not append a fourth.
    QCOMPARE(f.controller.edges().size(), std::size_t(3));
    // The edge is fetched again because the edit has replaced its contents since stored was bound.
    QCOMPARE(textOf(f.controller.edges().back(), "channelCatalogId"), QStringLiteral("sideways"));
    QCOMPARE(textOf(f.controller.edges().back(), "color"), QStringLiteral("#7488FF"));
}

void ArchitectureEditorTest::connectionCancelledOrUnfit()
{
    Fixture f;
    // Taps a port first so that there is a pending connection; the editor must drop it even when
    // it stops before opening a dialog.
    f.controller.tapPort(QStringLiteral("n1"), QStringLiteral("left"));
    waitForTask(f.editor.createConnection({QStringLiteral("n1"), QStringLiteral("left")},
                                          {QStringLiteral("n2"), QStringLiteral("right")}));
    QCOMPARE(f.backend.notices.back(), QStringLiteral("词典中没有适配当前实体和端口的通道"));
    QVERIFY(!f.controller.pendingPort());
    QVERIFY(!f.dialogs.connection);

    f.controller.tapPort(QStringLiteral("n1"), QStringLiteral("right"));
    waitForTask(f.editor.createConnection({QStringLiteral("n1"), QStringLiteral("right")},
                                          {QStringLiteral("n2"), QStringLiteral("left")}));
    // Right to left leaves handoff and sideways as candidates, and handoff is preselected.
    QCOMPARE(f.dialogs.connection->channel().id, QStringLiteral("handoff"));
    f.dialogs.connectionDone(false);
    // Declining the dialog also ends the pending connection, while the edges and the dirty flag
    // stay as they were.
    QVERIFY(!f.controller.pendingPort());
    QCOMPARE(f.controller.edges().size(), std::size_t(2));
    QVERIFY(!f.controller.isDirty());
}

void ArchitectureEditorTest::editVanishedChannel()
{
    Fixture f;
    // An edge whose id is not in the document, as when it was removed while its editor was being
    // opened.
    const JsonObject gone = parse(
        R"({"id":"gone","sourceNodeId":"n1","targetNodeId":"n2","channelCatalogId":"report"})");
    waitForTask(f.editor.createConnection({QStringLiteral("n1"), QStringLiteral("right")},
                                          {QStringLiteral("n2"), QStringLiteral("left")}, gone));
    // report recommends bottom to top and would not fit these right and left ports, yet it is
    // offered because the edge already uses it.
    QCOMPARE(f.dialogs.connection->channel().id, QStringLiteral("report"));
    f.dialogs.connectionDone(true);
    // Confirming does not bring the edge back: the list keeps its two edges, though the id is
    // selected and the document marked as changed.
    QCOMPARE(f.controller.edges().size(), std::size_t(2));
    QCOMPARE(f.controller.selectedEdgeId(), std::optional<QString>(QStringLiteral("gone")));
    QVERIFY(f.controller.isDirty());

    // A stored edge whose lists are of the wrong shape is refused with a notice.
    Fixture bad;
    // flowItems is a string where a list is expected. Reading the edge fails before the dialog
    // opens, so the user sees a notice.
    waitForTask(bad.editor.createConnection({QStringLiteral("n1"), QStringLiteral("right")},
                                            {QStringLiteral("n2"), QStringLiteral("left")},
                                            parse(R"({"id":"e1","flowItems":"x"})")));
    QVERIFY(!bad.dialogs.connection);
    QVERIFY(bad.backend.notices.back().startsWith(QStringLiteral("通道数据无法读取：")));
}

void ArchitectureEditorTest::deleteChannel()
{
    Fixture f;
    f.controller.selectEdge(QStringLiteral("e1"));
    f.editor.deleteEdge(QStringLiteral("e1"));
    // The question quotes the edge's own label; e2 below has none and is called by the generic
    // name.
    QCOMPARE(f.backend.question->text, QStringLiteral("将删除“管理”，不会删除岗位或业务数据。"));
    f.backend.answer(false);
    QCOMPARE(f.controller.edges().size(), std::size_t(2));
    QVERIFY(f.controller.selectedEdgeId());
    f.editor.deleteEdge(QStringLiteral("e2"));
    QCOMPARE(f.backend.question->text,
             QStringLiteral("将删除“业务通道”，不会删除岗位或业务数据。"));
    f.backend.answer(true);
    QCOMPARE(f.controller.edges().size(), std::size_t(1));
    // e1 was the selected edge and e2 the deleted one, yet the selection is cleared all the same.
    QVERIFY(!f.controller.selectedEdgeId());
    QCOMPARE(f.controller.nodes().size(), std::size_t(2));
    // Emptied first, so that a question still missing after the next call proves none was asked
    // for an unknown id.
    f.backend.question.reset();
    f.editor.deleteEdge(QStringLiteral("nothing"));
    QVERIFY(!f.backend.question);
}

void ArchitectureEditorTest::triggerAndBusyGuard()
{
    Fixture f;
    // Holds the reply back so that the request stays in flight while the busy guard is tried.
    f.backend.hold = true;
    f.backend.replies.push_back(
        parse(R"({"id":"r2","channelInstanceId":"e1","status":"in_progress","version":1})"));
    f.editor.triggerChannel(f.controller.edges().front());
    QVERIFY(f.dialogs.triggerDone);
    f.dialogs.triggerDone(TriggerInput{QStringLiteral(" C-7 "), QStringLiteral("说明"), {}});
    QVERIFY(f.editor.channelBusy());
    // A second trigger or an action while the first is in flight does nothing.
    f.dialogs.triggerDone = nullptr;
    f.editor.triggerChannel(f.controller.edges().front());
    QVERIFY(!f.dialogs.triggerDone);
    f.editor.runChannelAction(f.controller.channelRuns().front(), QStringLiteral("acknowledge"));
    // Only the first trigger reached the backend; the second trigger and the action were dropped
    // without a request.
    QCOMPARE(f.backend.calls.size(), std::size_t(1));
    QCOMPARE(f.backend.calls[0].path, QStringLiteral("/api/architecture-channel-runs"));
    // The business id is trimmed before use. The key joins edge id, business id and clock value,
    // giving e1:C-7:1700000000000001.
    QCOMPARE(jsonText(f.backend.calls[0].body),
             QStringLiteral(
                 R"({"businessId":"C-7","businessType":"manual","summary":"说明","payload":{},)"
                 R"("channelInstanceId":"e1","idempotencyKey":"e1:C-7:1700000000000001"})"));
    f.backend.hold = false;
    f.backend.release();
    // The callback hands back no task to wait for, so the test spins the event loop until the
    // editor is free again.
    QTRY_VERIFY(!f.editor.channelBusy());
    // A new run goes to the front of the list, ahead of r/1.
    QCOMPARE(idOf(f.controller.channelRuns().front()), QStringLiteral("r2"));
    QCOMPARE(f.controller.channelRuns().size(), std::size_t(2));
    QCOMPARE(f.backend.notices.back(), QStringLiteral("通道已触发并生成执行记录"));
    // The run was created by the server, so it is not an unsaved change of the document.
    QVERIFY(!f.controller.isDirty());
}

void ArchitectureEditorTest::triggerFailure()
{
    Fixture f;
    // A text reply makes the scripted backend fail the request with that message; an object is
    // returned as the answer.
    f.backend.replies.push_back(QStringLiteral("通道不存在"));
    f.editor.triggerChannel(f.controller.edges().front());
    f.dialogs.triggerDone(TriggerInput{QStringLiteral("C-1"), {}, {}});
    QTRY_VERIFY(!f.editor.channelBusy());
    QCOMPARE(f.backend.notices.back(), QStringLiteral("触发失败：通道不存在"));
    // A failed trigger adds no run, and the busy flag is released again.
    QCOMPARE(f.controller.channelRuns().size(), std::size_t(1));
    // Cancelling sends nothing.
    f.editor.triggerChannel(f.controller.edges().front());
    f.dialogs.triggerDone(std::nullopt);
    // The one call is the failed attempt above.
    QCOMPARE(f.backend.calls.size(), std::size_t(1));
}

void ArchitectureEditorTest::runActions()
{
    Fixture f;
    f.backend.replies.push_back(
        parse(R"({"id":"r/1","channelInstanceId":"e1","status":"in_progress","version":5})"));
    waitForTask(f.editor.runChannelAction(f.controller.channelRuns().front(),
                                          QStringLiteral("acknowledge")));
    // The slash in r/1 is sent as %2F; left alone it would split the id into two path segments.
    QCOMPARE(f.backend.calls.back().path,
             QStringLiteral("/api/architecture-channel-runs/r%2F1/actions"));
    // The version comes from the run that was passed in, which lets the server refuse an action
    // based on an outdated state.
    QCOMPARE(jsonText(f.backend.calls.back().body),
             QStringLiteral(R"({"action":"acknowledge","expectedVersion":4})"));
    QCOMPARE(textOf(f.controller.channelRuns().front(), "status"), QStringLiteral("in_progress"));
    QCOMPARE(f.backend.notices.back(), QStringLiteral("执行状态已更新为执行中"));

    f.backend.replies.push_back(QStringLiteral("执行记录已被更新，请刷新后重试。"));
    // Sends version 4 again although the stored run is now at 5. The refusal must leave that
    // stored run as it is.
    waitForTask(f.editor.runChannelAction(parse(R"({"id":"r/1","version":4})"),
                                          QStringLiteral("complete")));
    QCOMPARE(f.backend.notices.back(),
             QStringLiteral("处理失败：执行记录已被更新，请刷新后重试。"));
    QCOMPARE(textOf(f.controller.channelRuns().front(), "status"), QStringLiteral("in_progress"));

    const std::size_t sent = f.backend.calls.size();
    // Dots are not changed by percent encoding, so an id of ".." would remain a parent segment in
    // the path. It is refused before anything is sent, and the busy flag is not left set.
    waitForTask(f.editor.runChannelAction(parse(R"({"id":".."})"), QStringLiteral("complete")));
    QCOMPARE(f.backend.notices.back(), QStringLiteral("处理失败：执行记录编号无效"));
    QCOMPARE(f.backend.calls.size(), sent);
    QVERIFY(!f.editor.channelBusy());
}

void ArchitectureEditorTest::identityNames()
{
    // The admin role is not enough: u2 is not the owner named in the tenant settings, so no dialog
    // opens.
    Fixture admin(
        R"({"currentUser":{"id":"u2","role":"enterprise_admin"},"tenantSettings":{"ownerUserId":"u1"}})");
    admin.editor.editIdentityLabels();
    QVERIFY(!admin.dialogs.namesDone);

    // This user has no role at all and qualifies through ownerUserId alone. Only the admin name is
    // customised, so the other two names shown are the defaults.
    Fixture owner(
        R"({"currentUser":{"id":"u1"},"tenantSettings":{"ownerUserId":"u1","identityLabels":{"admin":"运营"}}})");
    owner.editor.editIdentityLabels();
    QCOMPARE(owner.dialogs.names, (QStringList{"企业主", "运营", "成员"}));
    // The answer is taken by position: owner, admin, member. Blanks around a name are trimmed
    // before the request.
    owner.dialogs.namesDone(QStringList{" 主理人 ", "运营", "伙伴"});
    QTRY_COMPARE(owner.backend.refreshes, 1);
    QCOMPARE(owner.backend.calls.back().method, QStringLiteral("PUT"));
    QCOMPARE(owner.backend.calls.back().path,
             QStringLiteral("/api/tenant-settings/identity-labels"));
    QCOMPARE(jsonText(owner.backend.calls.back().body),
             QStringLiteral(R"({"owner":"主理人","admin":"运营","member":"伙伴"})"));
    QCOMPARE(owner.backend.notices.back(), QStringLiteral("身份名称已保存并同步"));

    owner.backend.replies.push_back(QStringLiteral("无权操作"));
    owner.editor.editIdentityLabels();
    owner.dialogs.namesDone(QStringList{"a", "b", "c"});
    QTRY_COMPARE(owner.backend.notices.back(), QStringLiteral("保存失败：无权操作"));
    // Still the one refresh from the successful save; a refused save does not reload.
    QCOMPARE(owner.backend.refreshes, 1);
}

void ArchitectureEditorTest::endTenure()
{
    Fixture f;
    f.controller.selectNode(QStringLiteral("n1"));
    f.editor.terminateMember(parse(R"({"id":"u/9","name":" 张三 "})"));
    QCOMPARE(f.backend.question->title, QStringLiteral("解除企业任职"));
    QVERIFY(f.backend.question->text.startsWith(
        QStringLiteral("确定解除“张三”在本企业的任职吗？\n\n")));
    QCOMPARE(f.backend.question->yesText, QStringLiteral("确认解除"));
    f.backend.answer(true);
    // The refresh marks the end of the successful path, so the checks below wait for it.
    QTRY_COMPARE(f.backend.refreshes, 1);
    QCOMPARE(f.backend.calls.back().path, QStringLiteral("/api/users/u%2F9"));
    QCOMPARE(jsonText(f.backend.calls.back().body),
             QStringLiteral(
                 R"({"status":"disabled","terminationReason":"enterprise_admin_terminated"})"));
    // The member leaves every position at once: n1 keeps u1, and n2 ends up with an empty list.
    QCOMPARE(QString::fromStdString(toJsonText(field(f.controller.nodes()[0], "employeeIds"))),
             QStringLiteral(R"(["u1"])"));
    QCOMPARE(QString::fromStdString(toJsonText(field(f.controller.nodes()[1], "employeeIds"))),
             QStringLiteral("[]"));
    // The seats were emptied to match what the server did, so this does not count as a hand edit
    // waiting to be saved.
    QVERIFY(!f.controller.isDirty());
    QCOMPARE(f.backend.notices.back(), QStringLiteral("已解除 张三 的企业任职，历史记录已保留"));
}

void ArchitectureEditorTest::endTenureRefused()
{
    Fixture f;
    f.editor.terminateMember(parse(R"({"id":"u1","name":"林总"})"));
    // A record without an id gets the same refusal as the owner, and neither one leads to a
    // question.
    f.editor.terminateMember(parse(R"({"name":"无编号"})"));
    QCOMPARE(f.backend.notices,
             (QStringList{"企业总负责人不能解除任职", "企业总负责人不能解除任职"}));
    QVERIFY(!f.backend.question);

    // An id of ".." gets past the owner check and is asked about; it is refused only after the
    // confirmation, when the path is built, and no call is made.
    f.editor.terminateMember(parse(R"({"id":"..","name":"点"})"));
    f.backend.answer(true);
    QTRY_COMPARE(f.backend.notices.back(), QStringLiteral("解除任职失败：人员编号无效"));
    QVERIFY(f.backend.calls.empty());

    f.backend.replies.push_back(QStringLiteral("不能停用企业主"));
    f.editor.terminateMember(parse(R"({"id":"u/9"})"));
    f.backend.answer(true);
    QTRY_COMPARE(f.backend.notices.back(), QStringLiteral("解除任职失败：不能停用企业主"));
    // The seats are emptied only once the server has agreed, so after a refusal u/9 still holds
    // n2.
    QCOMPARE(QString::fromStdString(toJsonText(field(f.controller.nodes()[1], "employeeIds"))),
             QStringLiteral(R"(["u/9"])"));
    QCOMPARE(f.backend.refreshes, 0);
}

// The question stays open while a refresh removes the member: the answer sends nothing.
void ArchitectureEditorTest::endTenureOfAMemberGoneMeanwhile()
{
    Fixture f;
    f.editor.terminateMember(parse(R"({"id":"u/9","name":"张三"})"));
    QVERIFY(f.backend.question);
    QString withoutMember = QString::fromUtf8(kDocument);
    // Takes out only the user entry; both positions still list u/9, so it is the users list that
    // decides whether the member exists.
    withoutMember.replace(QStringLiteral(R"(, {"id": "u/9", "name": "张三", "status": "active"})"),
                          QString());
    // Guards the test itself: if the wording of kDocument changes, the replacement would silently
    // match nothing.
    QVERIFY(withoutMember != QString::fromUtf8(kDocument));
    f.controller.setDocument(
        std::make_shared<const SectionedDocument>(parse(withoutMember.toUtf8().constData())));
    // The member is looked up again when the answer arrives, in the document that is current by
    // then and not in the one the question was asked about.
    f.backend.answer(true);
    QTRY_COMPARE(f.backend.notices.back(), QStringLiteral("该记录已不存在"));
    QVERIFY(f.backend.calls.empty());
    QCOMPARE(f.backend.refreshes, 0);
}

// Runs on a QCoreApplication without a display. The event loop it provides is what the QTRY checks
// need to let pending coroutines finish.
QTEST_GUILESS_MAIN(ArchitectureEditorTest)
#include "architecture_editor_test.moc"
