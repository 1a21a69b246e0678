// The canvas controller over fake operations and a fake asker: loading and the reload rule,
// the save body and reply, conflicts, clearing, rollback paths and replies, edits during a
// save, settling a dropped card, ports; and one save -> refresh -> reload over the real client.

#include "core/api/api_client.h"
#include "core/api/api_exceptions.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/json/lenient.h"

#include "fake_platform_server.h"
#include "scripted_canvas_backend.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::canvas;
using taliro::testing::waitForTask;

namespace {

// Takes only literals that are valid JSON with an object at the top, because the parse result is
// dereferenced without a check. The object is returned by value, so it outlives the parsed
// temporary.
JsonObject objectOf(const char* json)
{
    return tryParseJson(json)->as_object();
}

// Each call makes a new shared pointer. The controller's reload rule goes by the pointer, so two
// calls with the same text count as two documents.
WorkspaceDocument documentOf(const char* json)
{
    return std::make_shared<const SectionedDocument>(tryParseJson(json)->as_object());
}

// The numbers matter to the drag tests: d1 spans x 0 to 800 and d2 spans x 1000 to 1800, both y 0
// to 500, so n1 at (100, 100) lies in d1 and n2 at (1100, 100) in d2. Version 3 is what saves and
// rollbacks send as expectedVersion. The second version entry has a slash in its id and a reason
// in place of a summary, both on purpose.
const char* kDocument = R"({
  "tenantSettings": {"tenantType": "k12_tutoring"},
  "enterpriseArchitecture": {
    "version": 3,
    "departments": [{"id": "d1", "name": "市场招生部", "x": 0, "y": 0, "width": 800, "height": 500},
                    {"id": "d2", "name": "教学中心", "x": 1000, "y": 0, "width": 800, "height": 500}],
    "nodes": [{"id": "n1", "title": "课程顾问", "departmentId": "d1", "departmentName": "市场招生部", "x": 100, "y": 100},
              {"id": "n2", "title": "教学总监", "departmentId": "d2", "x": 1100, "y": 100}],
    "edges": [{"id": "e1", "sourceNodeId": "n1", "targetNodeId": "n2", "category": "management"}],
    "auditTrail": [{"id": "a1", "type": "ai_plan_applied"}]
  },
  "architectureChannelRuns": [{"id": "run-1"}],
  "architectureVersions": [{"id": "v3", "version": 3, "summary": "当前"}, {"id": "v/2", "version": 2, "reason": "调整"}]
})";

// The catalog the canvas reads its industry packs from.
QCoro::Task<EnterpriseCatalogSnapshot> packsCatalog()
{
    EnterpriseCatalogSnapshot snapshot;
    // general_service has to be among the packs: packChoice expects it for a tenant type that
    // matches no pack id.
    std::vector<EnterpriseIndustryPack> packs{{"general_service", "通用服务"},
                                              {"k12_tutoring", "K12"}};
    snapshot.industryPacks = *EnterpriseCatalogMap<EnterpriseIndustryPack>::build(packs, nullptr);
    co_return snapshot;
}

QCoro::Task<EnterpriseCatalogSnapshot> failingCatalog()
{
    // This text ends up after the colon in the notice that catalogFailureIsShownOnDemand expects.
    throw TextException(QStringLiteral("词典文件缺失"));
    // Not reached, but it makes the function a coroutine. Without it the exception would leave the
    // call to loadCatalog itself instead of being kept in the task and rethrown where the task is
    // awaited.
    co_return EnterpriseCatalogSnapshot{};
}

// The backend is declared before the controller because the controller is built from the backend's
// services; it is also destroyed after the controller for that reason.
struct Fixture
{
    testing::ScriptedCanvasBackend backend;
    EnterpriseCanvasController controller{backend.services(packsCatalog)};
    explicit Fixture(const char* document = kDocument)
    {
        // Set before any save or rollback can run: the tests that script nextDocument expect the
        // refresh to bring that document to this controller.
        backend.canvas = &controller;
        controller.setDocument(documentOf(document));
    }
};

// Joins the ids in list order and keeps repeats, so one string checks count, order and identity
// together: two records with id "a" give "a,a", and an empty list gives an empty string.
QString idsOf(const Records& records)
{
    QStringList ids;
    for (const JsonObject& r : records)
        ids.push_back(idOf(r));
    return ids.join(u',');
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row with a fixture of its own.
class EnterpriseCanvasControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void reloadRule();
    void saveBodyIsExact();
    void saveReply_data();
    void saveReply();
    void conflictKeepsEverything();
    void editDuringSaveSurvives();
    void clear();
    void clearDisabledWhileSaving();
    void rollbackPaths_data();
    void rollbackPaths();
    void rollbackAdoptsTheDocumentThenRefreshes();
    void rollbackWithoutDocumentChangesNothing_data();
    void rollbackWithoutDocumentChangesNothing();
    void rollbackIgnoredWhileSaving();
    void versions();
    void packChoice();
    void catalogFailureIsShownOnDemand();
    void settle_data();
    void settle();
    void settleAfterReloadWritesNothing();
    void dragMovesByScreenDelta();
    void ports();
    void treeModeResetsView();
    void endToEnd();
    void inPlaceEditsKeepTheIndexes();
};

void EnterpriseCanvasControllerTest::load_data()
{
    // The column names and types have to match the QFETCH and QTEST uses in load() exactly; a
    // mismatch shows up at run time, not when compiling.
    QTest::addColumn<QString>("document");
    QTest::addColumn<qint64>("version");
    QTest::addColumn<QString>("nodes");
    QTest::addColumn<int>("runs");
    // Without an architecture the version falls back to 1 rather than 0, and the lists are empty.
    QTest::newRow("no architecture") << R"({})" << qint64(1) << "" << 0;
    QTest::newRow("wrong kind")
        << R"({"enterpriseArchitecture": [1], "architectureChannelRuns": {}})" << qint64(1) << ""
        << 0;
    // Digits in a text are read as a number here, while the next row shows that a boolean falls
    // back to 1.
    QTest::newRow("version as digits")
        << R"({"enterpriseArchitecture": {"version": "12"}})" << qint64(12) << "" << 0;
    QTest::newRow("version of another kind")
        << R"({"enterpriseArchitecture": {"version": true}})" << qint64(1) << "" << 0;
    // 4.7 becomes 4. The number 1 and the text "b" are dropped from the nodes, but both records
    // with id "a" stay, because loading does not merge equal ids. The 2 among the runs is dropped
    // too, which leaves one run.
    QTest::newRow("real truncated, non-objects skipped")
        << R"({"enterpriseArchitecture": {"version": 4.7, "nodes": [1, {"id": "a"}, "b", {"id": "a"}]},
               "architectureChannelRuns": [{"id": "r"}, 2]})"
        << qint64(4) << "a,a" << 1;
}

void EnterpriseCanvasControllerTest::load()
{
    QFETCH(QString, document);
    // The temporary byte array lives until the end of this statement, which covers the parsing in
    // the constructor; the pointer must not be kept beyond it.
    Fixture f(document.toUtf8().constData());
    // QTEST compares with the current row's column of that name, so the type of the value has to
    // equal the column's type. That is why the run count below is cast to int.
    QTEST(f.controller.version(), "version");
    QTEST(idsOf(f.controller.nodes()), "nodes");
    QTEST(int(f.controller.channelRuns().size()), "runs");
    // Loading is not an edit, even where values were defaulted or records skipped.
    QVERIFY(!f.controller.isDirty());
}

void EnterpriseCanvasControllerTest::reloadRule()
{
    Fixture f;
    QSignalSpy resets(&f.controller, &EnterpriseCanvasController::recordsReset);
    // The same pointer reloads nothing.
    f.controller.setDocument(f.controller.document());
    // The spy was attached after the fixture's first load, so a count of 0 speaks for the second
    // call alone.
    QCOMPARE(resets.count(), 0);
    // A new pointer while clean replaces the copy.
    f.controller.setDocument(
        documentOf(R"({"enterpriseArchitecture": {"version": 9, "nodes": [{"id": "x"}]}})"));
    QCOMPARE(f.controller.version(), qint64(9));
    QCOMPARE(idsOf(f.controller.nodes()), QString("x"));
    // While dirty every new document is ignored for the copy, its version and the runs.
    f.controller.beginDrag(0);
    // The usual way in these tests to make an unsaved edit: a drag ended by cancelDrag keeps the
    // moved position and the dirty flag, and asks no question about departments as endDrag may.
    f.controller.dragBy(QPointF(10, 0));
    f.controller.cancelDrag();
    QVERIFY(f.controller.isDirty());
    f.controller.setDocument(documentOf(kDocument));
    QCOMPARE(f.controller.version(), qint64(9));
    QCOMPARE(idsOf(f.controller.nodes()), QString("x"));
    // The ignored document has one run, so an empty list shows that the runs were held back
    // together with the records.
    QVERIFY(f.controller.channelRuns().empty());
    // The version list follows the newest document all the same.
    QCOMPARE(f.controller.versions().size(), std::size_t(2));
}

// Compares the body as text, which pins the order of the keys and the form of the numbers as well
// as the values. The run in the document must not appear in the body.
void EnterpriseCanvasControllerTest::saveBodyIsExact()
{
    Fixture f(
        R"({"enterpriseArchitecture": {"version": 2, "departments": [{"id": "d", "name": "总经办"}],
                  "nodes": [{"id": "n", "x": 1.5}], "edges": [{"id": "e"}], "auditTrail": []},
                  "architectureChannelRuns": [{"id": "run"}]})");
    // Nothing was edited before this call, so it also shows that save sends its request for a
    // clean copy.
    waitForTask(f.controller.save());
    QCOMPARE(f.backend.calls.size(), std::size_t(1));
    QCOMPARE(f.backend.calls[0].method, QString("PUT"));
    QCOMPARE(f.backend.calls[0].path, QString("/api/architecture"));
    QCOMPARE(
        QString::fromStdString(toJsonText(f.backend.calls[0].body)),
        QString(
            R"({"expectedVersion":2,"departments":[{"id":"d","name":"总经办"}],"nodes":[{"id":"n","x":1.5}],)"
            R"("edges":[{"id":"e"}],"auditTrail":[]})"));
}

// Every row starts from the default document, at version 3 with the trail "a1". An expected
// version of 4 with no usable version in the reply is therefore 3 + 1, and "a1" means that the
// local trail was kept.
void EnterpriseCanvasControllerTest::saveReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint64>("version");
    QTest::addColumn<QString>("trail");
    // The reply's version is taken as it is, even though 8 does not follow 3. The 3 in the trail
    // is not an object and is skipped.
    QTest::newRow("version and trail")
        << R"({"version": 8, "auditTrail": [{"id": "s1"}, 3]})" << qint64(8) << "s1";
    QTest::newRow("empty reply") << R"({})" << qint64(4) << "a1";
    // A null trail counts as absent; it does not empty the list.
    QTest::newRow("null trail keeps the page's")
        << R"({"version": 5, "auditTrail": null})" << qint64(5) << "a1";
    QTest::newRow("version as digits") << R"({"version": "7"})" << qint64(7) << "a1";
    // Text that is not a number counts as no version at all, so the result is the same as for the
    // empty reply.
    QTest::newRow("version of another kind is absent")
        << R"({"version": "seven"})" << qint64(4) << "a1";
}

void EnterpriseCanvasControllerTest::saveReply()
{
    QFETCH(QString, reply);
    Fixture f;
    // Replies are used up by the requests in the order they were queued. An object is a successful
    // answer; a text, as in conflictKeepsEverything, makes the request fail with that message.
    f.backend.replies.push_back(tryParseJson(reply.toStdString())->as_object());
    // Makes the copy dirty first, otherwise the check below that a save clears the flag would
    // prove nothing.
    f.controller.beginDrag(0);
    f.controller.dragBy(QPointF(5, 5));
    f.controller.cancelDrag();
    waitForTask(f.controller.save());
    QTEST(f.controller.version(), "version");
    QTEST(idsOf(f.controller.auditTrail()), "trail");
    QVERIFY(!f.controller.isDirty());
    QVERIFY(!f.controller.isSaving());
    QCOMPARE(f.backend.refreshes, 1);
    QCOMPARE(f.backend.notices, QStringList{"企业架构已保存"});
}

// A failed save must leave the user able to try again: the edit, the dirty flag and the old
// version all stay, and only the saving flag is taken back.
void EnterpriseCanvasControllerTest::conflictKeepsEverything()
{
    Fixture f;
    f.controller.beginDrag(0);
    f.controller.dragBy(QPointF(50, 0));
    f.controller.cancelDrag();
    f.backend.replies.push_back(QStringLiteral("架构已被其他人更新，请刷新后再保存"));
    waitForTask(f.controller.save());
    QCOMPARE(f.backend.notices, QStringList{"保存失败：架构已被其他人更新，请刷新后再保存"});
    QVERIFY(f.controller.isDirty());
    QVERIFY(!f.controller.isSaving());
    QCOMPARE(f.controller.version(), qint64(3));
    // 100 from the document plus the drag of 50.
    QCOMPARE(numberOf(field(f.controller.nodes()[0], "x")), 150.0);
    // No refresh follows a failure; it belongs to the success path.
    QCOMPARE(f.backend.refreshes, 0);
}

// Order matters here: a first edit, a save that is held open, a second edit, then the reply. The
// reply's version and trail are adopted, but the copy stays dirty because it holds an edit that
// the request did not carry.
void EnterpriseCanvasControllerTest::editDuringSaveSurvives()
{
    Fixture f;
    f.controller.beginDrag(0);
    f.controller.dragBy(QPointF(10, 0));
    f.controller.cancelDrag();
    // While hold is set a request stays unanswered until release(), which gives the test a window
    // in which the save is known to be running.
    f.backend.hold = true;
    f.backend.replies.push_back(
        tryParseJson(R"({"version": 4, "auditTrail": [{"id": "s"}]})")->as_object());
    // This document has no nodes, so had the refresh replaced the copy, the id check below would
    // see an empty string.
    f.backend.nextDocument
        = documentOf(R"({"enterpriseArchitecture": {"version": 4, "nodes": []}})");
    // The save runs up to the held request before this returns, so isSaving can be checked at once
    // without waiting.
    auto saving = f.controller.save();
    QVERIFY(f.controller.isSaving());
    // An edit while the request runs.
    f.controller.beginDrag(1);
    f.controller.dragBy(QPointF(0, 30));
    f.controller.cancelDrag();
    // Lifted before the release so that the later save in this test is answered straight away.
    f.backend.hold = false;
    f.backend.release();
    waitForTask(std::move(saving));
    // The version moves on although the copy is still dirty. With the old one, the next save would
    // be sent with an expectedVersion of 3 that the server has already passed.
    QCOMPARE(f.controller.version(), qint64(4));
    QCOMPARE(idsOf(f.controller.auditTrail()), QString("s"));
    QVERIFY(f.controller.isDirty());
    // The refreshed document did not replace the edits.
    QCOMPARE(idsOf(f.controller.nodes()), QString("n1,n2"));
    // 100 from the document plus the 30 dragged while the request was open.
    QCOMPARE(numberOf(field(f.controller.nodes()[1], "y")), 130.0);
    // The next save carries both edits and the new version.
    waitForTask(f.controller.save());
    QCOMPARE(intValue(field(f.backend.calls.back().body, "expectedVersion")), qint64(4));
}

void EnterpriseCanvasControllerTest::clear()
{
    Fixture f;
    QVERIFY(f.controller.canClear());
    // Gives clear() a selection to drop; after the confirmation no id may point at a node that is
    // gone.
    f.controller.selectNode("n1");
    // Cancelling changes nothing.
    f.controller.confirmClear();
    // confirmClear only opens the question. The backend keeps it until answer() is called, and
    // nothing changes before that.
    QCOMPARE(f.backend.question->title, QString("清空独立架构画布？"));
    QCOMPARE(f.backend.question->yesText, QString("确认清空"));
    f.backend.answer(false);
    QCOMPARE(f.controller.nodes().size(), std::size_t(2));
    QVERIFY(f.backend.calls.empty());
    // Yes empties the copy and saves; a failed save leaves the empty copy unsaved.
    f.backend.replies.push_back(QStringLiteral("保存被拒绝"));
    f.controller.confirmClear();
    f.backend.answer(true);
    // The save is started by the answer, so the test has no task to wait for and polls the flag
    // instead.
    QTRY_VERIFY(!f.controller.isSaving());
    QCOMPARE(f.backend.calls.size(), std::size_t(1));
    // The emptied lists are sent as [] rather than left out of the body.
    QCOMPARE(QString::fromStdString(toJsonText(field(f.backend.calls[0].body, "nodes"))),
             QString("[]"));
    QVERIFY(f.controller.nodes().empty() && f.controller.departments().empty()
            && f.controller.edges().empty());
    // Clearing takes departments, nodes and edges but leaves the audit trail alone.
    QCOMPARE(idsOf(f.controller.auditTrail()), QString("a1"));
    QVERIFY(f.controller.isDirty());
    QVERIFY(!f.controller.selectedNodeId());
    QCOMPARE(f.backend.notices, QStringList{"保存失败：保存被拒绝"});
    // Channels alone do not allow clearing.
    Fixture channelsOnly(R"({"enterpriseArchitecture": {"edges": [{"id": "e"}]}})");
    QVERIFY(!channelsOnly.controller.canClear());
}

// The saving flag has to be looked at twice, when the question is opened and again when it is
// answered, because a save may start in between. The two halves of this test cover one moment
// each.
void EnterpriseCanvasControllerTest::clearDisabledWhileSaving()
{
    Fixture f;
    f.backend.hold = true;
    auto saving = f.controller.save();
    // A clear confirmed while the save runs sends no second PUT with the same version.
    f.controller.confirmClear();
    QVERIFY(!f.backend.question);
    f.backend.hold = false;
    f.backend.release();
    waitForTask(std::move(saving));
    // One call: the held save and nothing from the clear.
    QCOMPARE(f.backend.calls.size(), std::size_t(1));
    // A question opened before the save started does nothing once answered during it.
    f.controller.confirmClear();
    f.backend.hold = true;
    auto second = f.controller.save();
    f.backend.answer(true);
    f.backend.hold = false;
    f.backend.release();
    waitForTask(std::move(second));
    // The two saves alone. A clear that went through would have sent a third request and emptied
    // the nodes.
    QCOMPARE(f.backend.calls.size(), std::size_t(2));
    QCOMPARE(f.controller.nodes().size(), std::size_t(2));
}

// The id goes into the URL as a single path segment. Ids that cannot form one are refused before a
// request is made, and blank ones are dropped without a notice.
void EnterpriseCanvasControllerTest::rollbackPaths_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");  // empty: nothing sent
    QTest::addColumn<QString>("notice");
    // A bare slash would start a new segment, a question mark the query and a hash sign the
    // fragment, so they are sent as %2F, %3F and %23.
    QTest::newRow("encoded as one segment") << "v/1?x#y"
                                            << "/api/architecture-versions/v%2F1%3Fx%23y/rollback"
                                            << "已生成回滚版本 4";
    QTest::newRow("trimmed") << " v1 "
                             << "/api/architecture-versions/v1/rollback"
                             << "已生成回滚版本 4";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << ""
                           << "";
    // Percent-encoding leaves dots as they are, and URL handling treats "." and ".." as steps in
    // the path. Encoding cannot help with these ids, so they are refused with a notice.
    QTest::newRow("dot dot") << ".."
                             << ""
                             << "版本回滚失败：版本编号无效";
    QTest::newRow("dot") << "."
                         << ""
                         << "版本回滚失败：版本编号无效";
}

void EnterpriseCanvasControllerTest::rollbackPaths()
{
    QFETCH(QString, id);
    QFETCH(QString, path);
    QFETCH(QString, notice);
    Fixture f;
    // Queued for every row; rows that send nothing leave it unused. Its version 4 is the number in
    // the success notice.
    f.backend.replies.push_back(objectOf(R"({"version": 4, "nodes": []})"));
    ArchitectureVersionEntry entry;
    entry.id = id;
    waitForTask(f.controller.rollback(entry));
    if (path.isEmpty()) {
        QVERIFY(f.backend.calls.empty());
    } else {
        QCOMPARE(f.backend.calls.size(), std::size_t(1));
        QCOMPARE(f.backend.calls[0].method, QString("POST"));
        QCOMPARE(f.backend.calls[0].path, path);
        // The expected version is that of the working copy, not that of the version being
        // restored.
        QCOMPARE(QString::fromStdString(toJsonText(f.backend.calls[0].body)),
                 QString(R"({"expectedVersion":3})"));
    }
    // Joining turns "no notice" into an empty string, so the silent rows fit the same comparison.
    QCOMPARE(f.backend.notices.join(u'|'), notice);
}

// A rollback replaces the copy twice: first with the reply, then with the refreshed document. The
// second step depends on the first having cleared the dirty flag, since a dirty copy ignores new
// documents.
void EnterpriseCanvasControllerTest::rollbackAdoptsTheDocumentThenRefreshes()
{
    Fixture f;
    // Unsaved edits are discarded by a rollback.
    f.controller.beginDrag(0);
    f.controller.dragBy(QPointF(10, 10));
    f.controller.cancelDrag();
    ArchitectureVersionEntry entry;
    entry.id = "v2";
    // The reply is the stored document; the refresh then brings the bootstrap's.
    f.backend.replies.push_back(
        objectOf(R"({"version": 4, "departments": [], "nodes": [{"id": "v"}],
                                                         "edges": [], "auditTrail": []})"));
    // Its version and node id differ from the reply's, so the recorded sequence shows which source
    // each reset came from.
    f.backend.nextDocument
        = documentOf(R"({"enterpriseArchitecture": {"version": 5, "nodes": [{"id": "r"}]}})");
    // Holds what a view would read at the moment of each reset signal, which catches a wrong order
    // that the final state would hide.
    std::vector<std::pair<qint64, QString>> seen;
    connect(&f.controller, &EnterpriseCanvasController::recordsReset, this,
            [&] { seen.emplace_back(f.controller.version(), idsOf(f.controller.nodes())); });
    waitForTask(f.controller.rollback(entry));
    // The reply's version 4 with "v" comes first, then the refreshed version 5 with "r".
    QCOMPARE(seen, (std::vector<std::pair<qint64, QString>>{{4, "v"}, {5, "r"}}));
    QVERIFY(!f.controller.isDirty());
    QCOMPARE(f.backend.notices, QStringList{"已生成回滚版本 4"});

    // A refused rollback changes nothing.
    Fixture refused;
    refused.backend.replies.push_back(QStringLiteral("版本已变化"));
    waitForTask(refused.controller.rollback(entry));
    QCOMPARE(refused.backend.notices, QStringList{"版本回滚失败：版本已变化"});
    QCOMPARE(refused.controller.version(), qint64(3));
    QCOMPARE(idsOf(refused.controller.nodes()), QString("n1,n2"));
    // The saving flag must be taken back on failure too, or later saves and rollbacks would be
    // ignored.
    QVERIFY(!refused.controller.isSaving());
}

// The rows hold raw bytes, not parsed JSON, because blank bodies and top-level values have to pass
// through the client's own parsing.
void EnterpriseCanvasControllerTest::rollbackWithoutDocumentChangesNothing_data()
{
    // The body of a 200 answer to the rollback.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("blank body") << QByteArray("");
    QTest::newRow("architecture null") << QByteArray(R"({"architecture": null})");
    QTest::newRow("only other keys") << QByteArray(R"({"ok": true, "version": null})");
    // The object inside the list looks like a document, but it is not looked for there.
    QTest::newRow("a list") << QByteArray(R"([{"version": 4}])");
    QTest::newRow("a text") << QByteArray(R"("done")");
    QTest::newRow("a number") << QByteArray("4");
    // A version that cannot be read as a number does not make an object count as a document.
    QTest::newRow("version of another kind only") << QByteArray(R"({"version": "vier"})");
}

// Against the fake server through the real client: a reply that carries no document is a failure,
// and the working copy (with its unsaved edit), its version, the version list and what the views
// show stay as they were; nothing is refreshed.
void EnterpriseCanvasControllerTest::rollbackWithoutDocumentChangesNothing()
{
    QFETCH(QByteArray, body);
    testing::FakePlatformServer server;
    ApiClient client(server.baseUrl());
    server.on("POST", "/api/architecture-versions/v2/rollback").reply(200, body);
    testing::ScriptedCanvasBackend backend;
    CanvasServices services = backend.services(packsCatalog);
    // Only post goes through the real client; the question, the notices and the refresh stay with
    // the scripted backend, so they can still be checked.
    services.post = client.pageOperations().post;
    EnterpriseCanvasController controller(services);
    backend.canvas = &controller;
    controller.setDocument(documentOf(kDocument));
    controller.beginDrag(0);
    controller.dragBy(QPointF(10, 10));
    // n1 ends at (110, 110), still inside d1, so endDrag asks nothing and the edit simply stays
    // unsaved.
    controller.endDrag();
    QVERIFY(controller.isDirty());
    // A copy, not a reference to the controller's list, or the comparison after the rollback would
    // compare the list with itself.
    const Records nodes = controller.nodes();
    const std::vector<ArchitectureVersionEntry> versions = controller.versions();
    // Both spies start after the drag, so that its own signals are not counted.
    QSignalSpy resets(&controller, &EnterpriseCanvasController::recordsReset);
    QSignalSpy nodeChanges(&controller, &EnterpriseCanvasController::nodeChanged);
    ArchitectureVersionEntry entry;
    entry.id = "v2";
    waitForTask(controller.rollback(entry));
    // The request did reach the server; the failure comes from judging the reply, not from a
    // refusal beforehand.
    QCOMPARE(server.count("POST", "/api/architecture-versions/v2/rollback"), 1);
    QCOMPARE(backend.notices, QStringList{"版本回滚失败：服务器未返回架构文档"});
    QCOMPARE(controller.version(), qint64(3));
    QVERIFY(controller.nodes() == nodes);
    QCOMPARE(idsOf(controller.departments()), QString("d1,d2"));
    QCOMPARE(idsOf(controller.edges()), QString("e1"));
    QCOMPARE(idsOf(controller.auditTrail()), QString("a1"));
    QVERIFY(controller.isDirty());
    QVERIFY(!controller.isSaving());
    QCOMPARE(controller.versions().size(), versions.size());
    QCOMPARE(controller.versions().front().id, versions.front().id);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(nodeChanges.count(), 0);
    QCOMPARE(backend.refreshes, 0);
}

void EnterpriseCanvasControllerTest::rollbackIgnoredWhileSaving()
{
    Fixture f;
    f.backend.hold = true;
    auto saving = f.controller.save();
    ArchitectureVersionEntry entry;
    entry.id = "v2";
    // This task ends while the save is still held, so the rollback returns at once rather than
    // queueing behind the save.
    waitForTask(f.controller.rollback(entry));
    // The single call is the held save.
    QCOMPARE(f.backend.calls.size(), std::size_t(1));
    f.backend.hold = false;
    f.backend.release();
    waitForTask(std::move(saving));
}

void EnterpriseCanvasControllerTest::versions()
{
    Fixture f;
    const auto entries = f.controller.versions();
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries[0].version, qint64(3));
    QCOMPARE(entries[0].summary, QString("当前"));
    QCOMPARE(entries[1].id, QString("v/2"));
    // This entry has no summary, so its reason is shown in that place.
    QCOMPARE(entries[1].summary, QString("调整"));
}

void EnterpriseCanvasControllerTest::packChoice()
{
    Fixture f;
    // The catalog arrives through a task, so its presence is polled before the pack is read.
    QTRY_VERIFY(f.controller.catalog().has_value());
    // The tenant type is used as a pack id when a pack has that id. "bakery" has none and ends up
    // with general_service.
    QCOMPARE(f.controller.industryPackId(), QString("k12_tutoring"));
    Fixture other(R"({"tenantSettings": {"tenantType": "bakery"}})");
    QTRY_VERIFY(other.controller.catalog().has_value());
    QCOMPARE(other.controller.industryPackId(), QString("general_service"));
}

void EnterpriseCanvasControllerTest::catalogFailureIsShownOnDemand()
{
    testing::ScriptedCanvasBackend backend;
    CanvasServices services = backend.services(packsCatalog);
    int loads = 0;
    // Replaced before the controller is built, because the first load takes place at the start.
    services.loadCatalog = [&loads]() {
        ++loads;
        // The counter is raised first, so loads 1 and 2 fail and load 3 succeeds: the one at the
        // start, the first ensureCatalog and the second.
        return loads < 3 ? failingCatalog() : packsCatalog();
    };
    EnterpriseCanvasController controller(services);
    controller.setDocument(documentOf(kDocument));
    // The failed load at start shows nothing; asking retries once and then says why.
    QVERIFY(backend.notices.isEmpty());
    QVERIFY(!waitForTask(controller.ensureCatalog()));
    QCOMPARE(backend.notices, QStringList{"工业级岗位与通道词典加载失败：词典文件缺失"});
    QVERIFY(waitForTask(controller.ensureCatalog()));
    QCOMPARE(loads, 3);
    QVERIFY(waitForTask(controller.ensureCatalog()));
    // Once the catalog is there, asking again answers from it and starts no further load.
    QCOMPARE(loads, 3);
}

void EnterpriseCanvasControllerTest::settle_data()
{
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");  // empty: none asked
    QTest::addColumn<QString>("department");
    QTest::addColumn<QPointF>("place");
    // n1 (in d1 at 0,0 800x500) starts at (100, 100).
    QTest::newRow("inside own department asks nothing") << QPointF(50, 50) << true << ""
                                                        << "d1" << QPointF(150, 150);
    // 100 + 1000 puts n1 at x 1100, inside d2, which spans 1000 to 1800.
    QTest::newRow("into another, yes")
        << QPointF(1000, 0) << true << "是否将“课程顾问”岗位从“市场招生部”调整到“教学中心”部门？"
        << "d2" << QPointF(1100, 100);
    // No takes back the position as well as the department: the card returns to (100, 100), where
    // the drag began.
    QTest::newRow("into another, no restores")
        << QPointF(1000, 0) << false << "是否将“课程顾问”岗位从“市场招生部”调整到“教学中心”部门？"
        << "d1" << QPointF(100, 100);
    // At y 2100 the card is below both departments, which end at 500. Its department id becomes
    // empty.
    QTest::newRow("out of all, yes")
        << QPointF(0, 2000) << true << "是否将“课程顾问”岗位移出“市场招生部”部门？"
        << "" << QPointF(100, 2100);
}

void EnterpriseCanvasControllerTest::settle()
{
    QFETCH(QPointF, delta);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, department);
    Fixture f;
    f.controller.beginDrag(0);
    f.controller.dragBy(delta);
    // Panning is off from the start of a drag until the drop is settled, so one gesture cannot
    // move both the card and the view.
    QVERIFY(!f.controller.panningEnabled());
    f.controller.endDrag();
    if (question.isEmpty()) {
        QVERIFY(!f.backend.question);
    } else {
        QCOMPARE(f.backend.question->title, QString("确认岗位归属"));
        QCOMPARE(f.backend.question->text, question);
        // The drag stays set while the question is open: no panning, no second drag.
        QVERIFY(!f.controller.panningEnabled());
        f.backend.answer(yes);
    }
    QVERIFY(f.controller.panningEnabled());
    // Read after the answer, since settling is what writes the department and the position.
    const JsonObject& n = f.controller.nodes()[0];
    QCOMPARE(textOf(n, "departmentId"), department);
    QTEST(QPointF(numberOf(field(n, "x")), numberOf(field(n, "y"))), "place");
    // Without a department the id is empty but the name is not: it is set to a fixed text.
    if (yes && department.isEmpty())
        QCOMPARE(textOf(n, "departmentName"), QString("总部"));
    if (yes && department == "d2") {
        QCOMPARE(textOf(n, "departmentName"), QString("教学中心"));
        // The target only grows; here it already holds the card.
        QCOMPARE(departmentRect(f.controller.departments()[1]), QRectF(1000, 20, 800, 480));
    }
}

void EnterpriseCanvasControllerTest::settleAfterReloadWritesNothing()
{
    // A click without movement marks nothing unsaved, so a reload may replace the records while
    // the question is open.
    Fixture f(
        R"({"enterpriseArchitecture": {"departments": [{"id": "d", "name": "教学中心", "x": 0, "y": 0}],
                  "nodes": [{"id": "n", "title": "助教", "x": 10, "y": 10}]}})");
    f.controller.beginDrag(0);
    f.controller.endDrag();
    // n has no department but lies inside d, so even a click without movement asks whether it
    // should join.
    QVERIFY(f.backend.question);
    QCOMPARE(f.backend.question->text, QString("是否将“助教”岗位加入“教学中心”部门？"));
    f.controller.setDocument(
        documentOf(R"({"enterpriseArchitecture": {"nodes": [{"id": "other"}]}})"));
    // The answer refers to n, which the reload has removed. It must not be written to the record
    // that now holds index 0.
    f.backend.answer(true);
    QCOMPARE(idsOf(f.controller.nodes()), QString("other"));
    QVERIFY(!f.controller.isDirty());
    // The drag ends even though there was nothing left to settle; otherwise panning would stay
    // off.
    QVERIFY(f.controller.panningEnabled());
}

void EnterpriseCanvasControllerTest::dragMovesByScreenDelta()
{
    Fixture f;
    f.controller.setTransform(ViewTransform{2, 0, 0});
    f.controller.beginDrag(1);
    f.controller.dragBy(QPointF(50, 0));
    // The delta is added as given, whatever the view's transform: 1100 + 50 = 1150 under a
    // transform of {2, 0, 0}. A caller that wants zoom taken into account has to convert the delta
    // first.
    QCOMPARE(numberOf(field(f.controller.nodes()[1], "x")), 1150.0);
    QCOMPARE(*f.controller.selectedNodeId(), QString("n2"));
    // The scene's edge stops the card 20 units inside it.
    f.controller.dragBy(QPointF(-1e6, -1e6));
    QCOMPARE(numberOf(field(f.controller.nodes()[1], "x")), 20.0);
    QCOMPARE(numberOf(field(f.controller.nodes()[1], "y")), 20.0);
    f.controller.dragBy(QPointF(1e6, 0));
    // The limit works out to 11734, however large the delta.
    QCOMPARE(numberOf(field(f.controller.nodes()[1], "x")), 12000.0 - 246 - 20);
    f.controller.cancelDrag();
    // The scene grew with the card: the next drag goes further.
    f.controller.beginDrag(1);
    f.controller.dragBy(QPointF(1e6, 0));
    // The check is for "further", not for an exact place, since the new limit depends on how much
    // the scene has grown.
    QVERIFY(numberOf(field(f.controller.nodes()[1], "x")) > 12000.0 - 246 - 20);
}

void EnterpriseCanvasControllerTest::ports()
{
    Fixture f;
    QSignalSpy connections(&f.controller, &EnterpriseCanvasController::connectionRequested);
    f.controller.tapPort("n1", "right");
    // The first tap stores the port and also selects its position; no connection is requested yet.
    QCOMPARE(*f.controller.pendingPort(), (PortSelection{"n1", "right"}));
    QCOMPARE(*f.controller.selectedNodeId(), QString("n1"));
    // The same position (the pending port itself included) drops it with a notice.
    f.controller.tapPort("n1", "right");
    QVERIFY(!f.controller.pendingPort());
    QCOMPARE(f.backend.notices, QStringList{"连接不能指向同一个岗位"});
    // Another position hands both ends over and drops the pending port.
    f.controller.tapPort("n1", "bottom");
    f.controller.tapPort("n2", "top");
    QCOMPARE(connections.count(), 1);
    // The port tapped first comes first in the signal, so the order of the taps gives the
    // direction of the connection.
    QCOMPARE(connections[0][0].value<PortSelection>(), (PortSelection{"n1", "bottom"}));
    QCOMPARE(connections[0][1].value<PortSelection>(), (PortSelection{"n2", "top"}));
    QVERIFY(!f.controller.pendingPort());
}

void EnterpriseCanvasControllerTest::treeModeResetsView()
{
    Fixture f;
    f.controller.setTransform(ViewTransform{0.5, 10, 20});
    f.controller.tapPort("n1", "left");
    f.controller.setTreeMode(true);
    // Switching modes brings back the default transform and drops the pending port, since both
    // belong to the layout being left.
    QCOMPARE(f.controller.transform(), ViewTransform{});
    QVERIFY(!f.controller.pendingPort());
    // The fit records of the tree view are the laid-out positions.
    QCOMPARE(idsOf(f.controller.fitRecords()), QString("n1,n2"));
    // n2 is stored at y 100, so 345 can only come from the tree layout.
    QCOMPARE(numberOf(field(f.controller.fitRecords()[1], "y")), 345.0);
    f.controller.zoomAt(100, QPointF());
    // The factor of 100 is cut to the upper limit of 2.
    QCOMPARE(f.controller.transform().scale, 2.0);
}

// Here the PUT goes over HTTP while notices and refresh stay scripted, so the reload is done by
// hand: the test fetches the bootstrap itself and passes it to setDocument.
void EnterpriseCanvasControllerTest::endToEnd()
{
    testing::FakePlatformServer server;
    ApiClient client(server.baseUrl());
    const PageOperations ops = client.pageOperations();
    server.on("PUT", "/api/architecture")
        .replyJson(200, *tryParseJson(R"({"version": 4, "auditTrail": []})"));
    server.on("GET", "/api/bootstrap")
        .replyJson(
            200,
            *tryParseJson(
                R"({"enterpriseArchitecture": {"version": 4, "nodes": [{"id": "saved"}]}})"));

    testing::ScriptedCanvasBackend backend;
    CanvasServices services = backend.services(packsCatalog);
    services.put = ops.put;
    EnterpriseCanvasController controller(services);
    backend.canvas = &controller;
    controller.setDocument(documentOf(kDocument));
    controller.beginDrag(0);
    controller.dragBy(QPointF(1, 1));
    controller.cancelDrag();
    // The root's refresh fetches the bootstrap through the same client.
    backend.nextDocument = nullptr;
    waitForTask(controller.save());
    QCOMPARE(server.count("PUT", "/api/architecture"), 1);
    const JsonObject sent = server.requestsTo("PUT", "/api/architecture").first().json();
    QCOMPARE(intValue(field(sent, "expectedVersion")), qint64(3));
    QCOMPARE(controller.version(), qint64(4));
    QVERIFY(!controller.isDirty());
    const JsonObject bootstrap = waitForTask(client.get("/api/bootstrap"));
    // Replaces the records because the successful save left the copy clean.
    controller.setDocument(std::make_shared<const SectionedDocument>(bootstrap));
    QCOMPARE(idsOf(controller.nodes()), QString("saved"));

    // A stale save: the server's refusal text reaches the notice.
    server.on("PUT", "/api/architecture")
        .replyJson(409, *tryParseJson(R"({"error": "架构版本已变化，请刷新后重试"})"));
    controller.beginDrag(0);
    controller.dragBy(QPointF(1, 1));
    controller.cancelDrag();
    waitForTask(controller.save());
    QCOMPARE(backend.notices.last(), QString("保存失败：架构版本已变化，请刷新后重试"));
    // The refused edit stays unsaved, so the next save needs no new drag.
    QVERIFY(controller.isDirty());
    // A page answer that is not JSON.
    server.on("PUT", "/api/architecture").reply(502, "<html>bad gateway</html>");
    waitForTask(controller.save());
    // Only the beginning is compared; what follows it in the message is left open.
    QVERIFY(backend.notices.last().startsWith("保存失败：服务器接口返回了网页/非 JSON 内容"));
}

void EnterpriseCanvasControllerTest::inPlaceEditsKeepTheIndexes()
{
    // Every lookup after each in-place edit answers what a scan of the lists answers: ids
    // shared by two positions, channels inserted and removed before others, a position's
    // department changed, the world shrinking when its farthest position goes.
    Fixture f(R"({"enterpriseArchitecture": {"version": 1,
      "departments": [{"id": "d1", "x": 100, "y": 100, "width": 900, "height": 600}],
      "nodes": [{"id": "a", "departmentId": "d1", "x": 200, "y": 200}, {"id": "b", "departmentId": "d1", "x": 500, "y": 200},
                {"id": "a", "x": 900, "y": 900}, {"id": "c", "x": 30000, "y": 200}],
      "edges": [{"id": "e1", "sourceNodeId": "a", "targetNodeId": "b"}, {"id": "e2", "sourceNodeId": "b", "targetNodeId": "c"},
                {"id": "e3", "sourceNodeId": "c", "targetNodeId": "c"}, {"id": "e4", "sourceNodeId": "b", "targetNodeId": "a"}]}})");
    EnterpriseCanvasController& c = f.controller;
    // In-place edits must not announce a full reset, which would make views rebuild everything;
    // the count is checked at the end.
    QSignalSpy resets(&c, &EnterpriseCanvasController::recordsReset);
    // Compares each index with a plain scan of the lists, so it needs no expected values of its
    // own. The step name goes into the failure message. QVERIFY2 returns from the lambda alone, so
    // a failed step is recorded and the steps after it still run.
    const auto check = [&](const char* step) {
        const Records& nodes = c.nodes();
        const Records& edges = c.edges();
        QSet<QString> ids;
        for (const JsonObject& n : nodes)
            ids.insert(idOf(n));
        // Ids named by channels are added to those of the nodes, so an id whose node is gone is
        // looked up as well and must give -1.
        for (const JsonObject& e : edges)
            ids << textOf(e, "sourceNodeId") << textOf(e, "targetNodeId");
        for (const QString& id : ids) {
            // With a shared id the first position in list order wins, and -1 stands for no match.
            int first = -1;
            for (std::size_t i = 0; i < nodes.size() && first < 0; ++i)
                first = idOf(nodes[i]) == id ? static_cast<int>(i) : -1;
            QVERIFY2(c.nodeIndex(id) == first,
                     qPrintable(QStringLiteral("%1: nodeIndex(%2)").arg(step, id)));
            // Ascending edge indexes. A channel from a position to itself, such as e3, is listed
            // once, not once per end.
            std::vector<int> touching;
            for (std::size_t i = 0; i < edges.size(); ++i) {
                if (textOf(edges[i], "sourceNodeId") == id
                    || textOf(edges[i], "targetNodeId") == id)
                    touching.push_back(static_cast<int>(i));
            }
            QVERIFY2(c.edgesOfNode(id) == touching,
                     qPrintable(QStringLiteral("%1: edgesOfNode(%2)").arg(step, id)));
        }
        // The empty text covers positions without a department, and d2 also covers a department id
        // that no department record has.
        for (const QString& department : {QStringLiteral("d1"), QString(), QStringLiteral("d2")}) {
            std::vector<int> members;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                if (textOf(nodes[i], "departmentId") == department)
                    members.push_back(static_cast<int>(i));
            }
            QVERIFY2(c.membersOf(department) == members,
                     qPrintable(QStringLiteral("%1: membersOf(%2)").arg(step, department)));
        }
        // The kept size is compared with one worked out afresh from the lists, which catches a
        // size that grew but did not shrink back.
        QVERIFY2(c.worldSize() == worldSize(c.departments(), {}, nodes, {}), step);
    };
    check("loaded");
    // Put in at index 1, so the positions after it all move up by one and their index entries have
    // to follow.
    c.insertNode(1, JsonObject{{"id", "n"}, {"departmentId", "d2"}, {"x", 300}, {"y", 300}});
    check("position inserted before others");
    c.insertEdge(0, JsonObject{{"id", "e5"}, {"sourceNodeId", "n"}, {"targetNodeId", "a"}});
    check("channel inserted first");
    // Removes index 0. The other "a" stays in the list, so the lookup has to pass on to it instead
    // of reporting that the id is gone.
    c.removeNode(c.nodeIndex("a"));
    check("first of a shared id removed");
    c.removeNode(c.nodeIndex("a"));
    check("second of a shared id removed");
    c.removeEdges({2, 0, 2, 99});
    check("channels removed, a repeat and one past the end ignored");
    // The edit runs through a callback on the record itself. The department changes from d2 to d1,
    // so n has to leave one member list and enter the other at its place in list order.
    c.editNode(c.nodeIndex("n"), [](JsonObject& n) { n["departmentId"] = "d1"; });
    check("position moved to another department");
    c.insertEdge(static_cast<int>(c.edges().size()),
                 JsonObject{{"id", "e6"}, {"sourceNodeId", "n"}, {"targetNodeId", "c"}});
    // Both ends change, so the entries under the old ends have to go before the new ones count.
    c.replaceEdge(0, JsonObject{{"id", "e7"}, {"sourceNodeId", "c"}, {"targetNodeId", "n"}});
    check("channel appended and another re-pointed");
    c.removeNode(c.nodeIndex("c"));
    check("farthest position removed: the world shrinks back");
    // c at x 30000 was what stretched the world. Without it the right edge of d1, 100 + 900 =
    // 1000, is far below the minimum width.
    QCOMPARE(c.worldSize().width(), kMinWorldWidth);
    // The world has to follow departments as well as positions: this one now reaches 100 + 40000 =
    // 40100.
    c.editDepartment(0, [](JsonObject& d) { d["width"] = 40000; });
    check("department grown");
    // Inserts at one place until the keys there are numbered again; keys stay with their records.
    c.insertEdge(0, JsonObject{{"id", "e8"}, {"sourceNodeId", "b"}, {"targetNodeId", "n"}});
    QCOMPARE(idOf(c.nodes()[0]), QString("n"));
    // An index changes when records are put in front; a key stays with its record. The keys are
    // taken now and looked up again after the inserts.
    const RecordKey firstNode = c.nodeKey(0), firstEdge = c.edgeKey(0);
    // The ids run through m0, m1 and m2, so each is shared by ten positions while every insert
    // also lands in front of all the others.
    for (int i = 0; i < 30; ++i) {
        c.insertNode(0,
                     JsonObject{{"id", fromQString(QStringLiteral("m%1").arg(i % 3))},
                                {"departmentId", "d1"},
                                {"x", 100},
                                {"y", 100}});
        c.insertEdge(0,
                     JsonObject{{"id", "e9"},
                                {"sourceNodeId", fromQString(QStringLiteral("m%1").arg(i % 3))},
                                {"targetNodeId", "n"}});
    }
    check("inserted at the front until the keys are numbered again, ids repeating");
    // 30 records were put in front of the one that stood at 0, so the old key now leads to index
    // 30.
    QCOMPARE(c.nodeIndexOfKey(firstNode), 30);
    QCOMPARE(c.edgeIndexOfKey(firstEdge), 30);
    c.removeNode(0);
    c.removeNode(0);
    // After the two removals above, the key leads to index 28. An index remembered from before
    // them would hit another record.
    c.removeNode(c.nodeIndexOfKey(firstNode));
    check("the first positions removed one after another, then the one every channel ends at");
    // Removing a position takes its channels with it, and each channel left by now has this one at
    // an end.
    QCOMPARE(c.edges().size(), std::size_t(0));
    // The key of a removed record gives -1 and does not pass to whichever record takes its place.
    QCOMPARE(c.nodeIndexOfKey(firstNode), -1);
    QCOMPARE(c.edgeIndexOfKey(firstEdge), -1);
    QCOMPARE(resets.count(), 0);
    QVERIFY(c.isDirty());
}

// Runs the tests with a QCoreApplication and no GUI. The event loop it provides is what the
// awaited tasks and the polling checks rely on.
QTEST_GUILESS_MAIN(EnterpriseCanvasControllerTest)
#include "enterprise_canvas_controller_test.moc"
