// The canvas scene follows in-place edits of the controller (a position or channel inserted,
// replaced or removed, a position or department changed): afterwards it holds exactly the items
// a fresh build of the same records holds, and no item of an untouched record is made anew.

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/json/lenient.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/bundle_badge_item.h"
#include "features/enterprise/channel_layer_item.h"
#include "features/enterprise/department_area_item.h"
#include "features/enterprise/department_control_item.h"
#include "features/enterprise/position_card_item.h"

#include <QTest>

#include <boost/json/serialize.hpp>

#include <functional>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;

namespace {

// Two departments; a bundle of one (e1), a bundle of three whose channels are not next to each
// other in the list (e2, e3, e6), channels across departments, one to a position without a
// department, and one to a position that does not exist (n9).
const char* kDocument = R"({
  "enterpriseArchitecture": {
    "version": 1,
    "departments": [{"id": "d1", "name": "市场部", "x": 100, "y": 100, "width": 900, "height": 600, "color": "#2563EB"},
                    {"id": "d2", "name": "教务部", "x": 1200, "y": 100, "width": 900, "height": 600, "color": "#16A34A"}],
    "nodes": [{"id": "n1", "title": "课程顾问", "departmentId": "d1", "x": 200, "y": 200},
              {"id": "n2", "title": "招生总监", "departmentId": "d1", "x": 600, "y": 200},
              {"id": "n3", "title": "前台接待", "departmentId": "d1", "x": 200, "y": 450},
              {"id": "n4", "title": "教务主管", "departmentId": "d2", "x": 1300, "y": 200},
              {"id": "n5", "title": "排课专员", "departmentId": "d2", "x": 1700, "y": 200},
              {"id": "n6", "title": "总经理", "departmentId": "", "x": 1380, "y": 900}],
    "edges": [{"id": "e1", "sourceNodeId": "n1", "targetNodeId": "n2", "category": "management"},
              {"id": "e2", "sourceNodeId": "n2", "targetNodeId": "n3", "category": "approval"},
              {"id": "e3", "sourceNodeId": "n2", "targetNodeId": "n3", "category": "data"},
              {"id": "e4", "sourceNodeId": "n4", "targetNodeId": "n1", "sourcePort": "left", "targetPort": "right"},
              {"id": "e5", "sourceNodeId": "n5", "targetNodeId": "n4", "category": "handoff"},
              {"id": "e6", "sourceNodeId": "n2", "targetNodeId": "n3", "category": "report"},
              {"id": "e7", "sourceNodeId": "n3", "targetNodeId": "n6", "sourcePort": "right", "targetPort": "left"},
              {"id": "e8", "sourceNodeId": "n6", "targetNodeId": "n9"}]
  }
})";

// Only for text known to hold a JSON object: the result of the parse is dereferenced without a
// check.
JsonObject parsed(const char* json)
{
    return tryParseJson(json)->as_object();
}

// Copies the records into a plain JSON array in list order. The order must survive, since the
// scene's cards and channels are compared by their place in the list.
JsonArray arrayOf(const Records& records)
{
    JsonArray out;
    for (const JsonObject& record : records)
        out.emplace_back(record);
    return out;
}

// Linear search that returns the first match, or -1 when no channel has the id. The edits look an
// index up just before they use it, because each insert or removal shifts the indexes behind it.
int indexOfEdge(const EnterpriseCanvasController& c, const char* id)
{
    for (std::size_t i = 0; i < c.edges().size(); ++i) {
        if (idOf(c.edges()[i]) == QLatin1String(id))
            return static_cast<int>(i);
    }
    return -1;
}

// Sets no ports, so a channel made here lacks the "sourcePort" and "targetPort" that e4 and e7 of
// the document carry.
JsonObject edge(const char* id, const char* source, const char* target,
                const char* category = "data")
{
    return JsonObject{
        {"id", id}, {"sourceNodeId", source}, {"targetNodeId", target}, {"category", category}};
}

// Everything the scene shows, one line per item, in a form two scenes can be compared by.
QStringList describe(const ArchitectureCanvasScene& scene)
{
    QStringList lines;
    lines << QStringLiteral("world %1x%2").arg(scene.world().width()).arg(scene.world().height());
    // Prints both the place in the scene and the index the card itself stores. A card that kept
    // its old index after an insert before it would therefore differ from the fresh build, even if
    // it is drawn in the right spot.
    for (int i = 0; i < scene.cardCount(); ++i) {
        const PositionCardItem* card = scene.card(i);
        lines << QStringLiteral("card %1 index %2 %3 at %4,%5 %6 %7 %8")
                     .arg(i)
                     .arg(card->index())
                     .arg(QString::fromStdString(boost::json::serialize(card->record())))
                     .arg(card->pos().x())
                     .arg(card->pos().y())
                     .arg(card->look().departmentName)
                     .arg(card->look().selected)
                     .arg(card->look().pendingPort);
    }
    // There is no count to ask for; the loop ends at the first index for which the scene returns
    // null. The fit button and the resize handle are read at the same index, so they must be kept
    // in step with the areas.
    for (int i = 0; scene.department(i); ++i) {
        lines << QStringLiteral("department %1 %2 members %3 fit %4 resize %5")
                     .arg(i)
                     .arg(QString::fromStdString(
                         boost::json::serialize(scene.department(i)->record())))
                     .arg(scene.department(i)->memberCount())
                     .arg(scene.fitButton(i)->pos().x())
                     .arg(scene.resizeHandle(i)->pos().y());
    }
    // Sorted, so that the order in which the scene lists its badges cannot make two equal scenes
    // differ. The channel lines below are left in the order the scene gives them, so there a
    // different order does count as a difference.
    QStringList keys = scene.badgeKeys();
    keys.sort();
    for (const QString& key : keys) {
        const BundleBadgeItem* badge = scene.badge(key);
        QStringList colors;
        for (const quint32 color : badge->colors())
            colors << QString::number(color, 16);
        lines << QStringLiteral("badge %1 %2 first %3 colours %4 at %5,%6 selected %7")
                     .arg(key, badge->label(), badge->firstEdgeId(), colors.join(u','))
                     .arg(badge->pos().x())
                     .arg(badge->pos().y())
                     .arg(badge->isSelected());
    }
    lines << QStringLiteral("bundles %1").arg(scene.channels()->bundleCount());
    for (const QString& line : scene.channels()->describe())
        lines << QStringLiteral("channel ") + line;
    return lines;
}

// A controller with a scene that listens to it. The controller is declared first because the scene
// is constructed with its address; members are destroyed in reverse order, so the scene also goes
// before the controller it points to.
struct SceneFixture
{
    EnterpriseCanvasController controller{CanvasServices{}};
    ArchitectureCanvasScene scene{&controller, ArchitectureCanvasScene::Kind::canvas};
    explicit SceneFixture(JsonObject document)
    {
        // Connected before the document is set, so that the reset reported for it builds the
        // scene. The tests that follow never call rebuild on this scene themselves; what it shows
        // later comes from the controller's signals.
        QObject::connect(&controller, &EnterpriseCanvasController::recordsReset, &scene,
                         &ArchitectureCanvasScene::rebuild);
        controller.setDocument(std::make_shared<const SectionedDocument>(std::move(document)));
    }
};

// A scene built from nothing but the records of `c` (and its selection).
QStringList freshBuildOf(const EnterpriseCanvasController& c)
{
    JsonObject architecture{{"version", 1},
                            {"departments", arrayOf(c.departments())},
                            {"nodes", arrayOf(c.nodes())},
                            {"edges", arrayOf(c.edges())}};
    SceneFixture fresh(JsonObject{{"enterpriseArchitecture", architecture}});
    // The pending port is brought over by repeating the tap. The selection is set after it, so
    // whatever a tap does to the selection is replaced by that of `c`.
    if (const auto& pending = c.pendingPort())
        fresh.controller.tapPort(pending->nodeId, pending->port);
    fresh.controller.setSelection(c.selectedNodeId(), c.selectedEdgeId());
    fresh.scene.rebuild();  // built with the selection, not updated to it
    return describe(fresh.scene);
}

using Edit = std::function<void(EnterpriseCanvasController&)>;

}  // namespace

// Lets Edit be a column type of the test tables, whose values are stored through Qt's meta types.
// The macro specialises a template, so it has to stand outside the namespace and before the first
// addColumn or QFETCH of an Edit.
Q_DECLARE_METATYPE(Edit)

class ArchitectureCanvasSceneTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs these slots by name: the one ending in _data fills the table, and the slot
    // without the suffix then runs once for each row. Rename both together.
    void inPlaceEditMatchesFreshBuild_data();
    void inPlaceEditMatchesFreshBuild();
    void editsInARowMatchFreshBuild();
    void selectionChangesMatchFreshBuild();
    void largeDocumentEditsMatchFreshBuild();
    void sharedIdMatchesFreshBuild();
    void departmentHeaderCounts_data();
    void departmentHeaderCounts();
};

void ArchitectureCanvasSceneTest::inPlaceEditMatchesFreshBuild_data()
{
    QTest::addColumn<Edit>("edit");
    // The exact number of graphics items the edit may create, counted in cards and badges. An edit
    // that gives the right picture by making items anew still fails on this number.
    QTest::addColumn<int>("itemsMade");

    QTest::newRow("create a position in a department, which grows around it")
        << Edit([](EnterpriseCanvasController& c) {
               // The place is worked out before the insert, from six positions in all and three in
               // d1. The members are fetched again after it, so that the department is fitted
               // around four, with n7 among them.
               const JsonObject& d1 = c.departments()[0];
               const QPointF place
                   = newPositionPlace(false, c.nodes().size(), c.membersOf("d1").size(), &d1);
               JsonObject node = newPosition(
                   "n7", JsonObject{{"title", "新岗位"}, {"departmentId", "d1"}}, "市场部", place);
               c.insertNode(static_cast<int>(c.nodes().size()), std::move(node));
               const std::vector<int> members = c.membersOf("d1");
               c.editDepartment(
                   0, [&](JsonObject& d) { fitDepartmentToMembers(d, c.nodes(), members, false); });
           })
        << 1;
    QTest::newRow("insert before others: later cards move up; a dangling channel is drawn now")
        << Edit([](EnterpriseCanvasController& c) {
               // Index 1 pushes n2 to n6 from places 1 to 5 up to 2 to 6. The new n9 is the target
               // that e8 was missing.
               c.insertNode(1,
                            JsonObject{{"id", "n9"},
                                       {"title", "财务"},
                                       {"departmentId", "d2"},
                                       {"x", 1300},
                                       {"y", 450}});
           })
        << 2;  // the card and the badge of e8
    QTest::newRow("store a channel into an existing bundle") << Edit(
        [](EnterpriseCanvasController& c) {
            // n2 to n3 already has a badge for e2, e3 and e6; a fourth channel has to change that
            // badge, not add one.
            c.insertEdge(static_cast<int>(c.edges().size()), edge("e10", "n2", "n3", "approval"));
        }) << 0;
    QTest::newRow("store a channel as a new bundle") << Edit([](EnterpriseCanvasController& c) {
        c.insertEdge(static_cast<int>(c.edges().size()), edge("e10", "n5", "n6"));
    }) << 1;
    QTest::newRow("insert a channel first: every other channel moves up")
        << Edit([](EnterpriseCanvasController& c) {
               // e10 now stands before e2 and so comes first in the n2 to n3 bundle. The badge
               // must stay the same item although its first channel is another one.
               c.insertEdge(0, edge("e10", "n2", "n3", "management"));
           })
        << 0;
    QTest::newRow("replace a channel: same bundle, new colour")
        << Edit([](EnterpriseCanvasController& c) {
               c.replaceEdge(indexOfEdge(c, "e3"), edge("e3", "n2", "n3", "handoff"));
           })
        << 0;
    QTest::newRow("replace the first channel of a bundle by one of another bundle")
        << Edit([](EnterpriseCanvasController& c) {
               // e2 leaves e3 and e6 behind in its old bundle. One new badge is expected although
               // e4 already joins the same two positions, because e4 runs the other way, from n4
               // to n1.
               c.replaceEdge(indexOfEdge(c, "e2"), edge("e2", "n1", "n4"));
           })
        << 1;
    // The four channels are e1, e2, e3 and e6, so the n1 to n2 and n2 to n3 bundles both vanish
    // with the card.
    QTest::newRow("delete a position with four channels")
        << Edit([](EnterpriseCanvasController& c) { c.removeNode(c.nodeIndex("n2")); }) << 0;
    QTest::newRow("delete the first position")
        << Edit([](EnterpriseCanvasController& c) { c.removeNode(0); }) << 0;
    QTest::newRow("delete channels, the first of a bundle among them")
        << Edit([](EnterpriseCanvasController& c) {
               // The indexes passed are 6, 1 and 3, out of order on purpose of the row. All three
               // refer to the list as it is before the call, so the removal must not let one
               // deletion shift the next.
               c.removeEdges({indexOfEdge(c, "e7"), indexOfEdge(c, "e2"), indexOfEdge(c, "e4")});
           })
        << 0;
    QTest::newRow("edit a position's title") << Edit([](EnterpriseCanvasController& c) {
        c.editNode(2, [](JsonObject& n) {
            applyPositionResult(n, JsonObject{{"title", "接待主管"}}, "市场部");
        });
    }) << 0;
    QTest::newRow("edit a position into another department")
        << Edit([](EnterpriseCanvasController& c) {
               // n1 changes department, so both headers must follow: d1 goes from three members to
               // two and d2 from two to three.
               c.editNode(0, [](JsonObject& n) {
                   applyPositionResult(n, JsonObject{{"title", "课程顾问"}, {"departmentId", "d2"}},
                                       "教务部");
               });
           })
        << 0;
    QTest::newRow("deletes one after another from the front")
        << Edit([](EnterpriseCanvasController& c) {
               // Both calls use index 0 but delete different positions: first n1, then n2, which
               // has moved to the front. By then n5 is at index 2.
               c.removeNode(0);
               c.removeNode(0);
               c.removeNode(c.nodeIndex("n5"));
           })
        << 0;
    QTest::newRow("inserts at one place until the keys there are numbered again, then deletes")
        << Edit([](EnterpriseCanvasController& c) {
               for (int i = 0; i < 30; ++i) {
                   // Every insert lands right after e1, so the new channels end up in reverse: x29
                   // at index 1, x0 at index 30. All of them join the n2 to n3 bundle and need no
                   // new badge.
                   c.insertEdge(1,
                                edge(qPrintable(QStringLiteral("x%1").arg(i)), "n2", "n3",
                                     i % 2 ? "data" : "handoff"));
                   c.insertNode(1,
                                JsonObject{{"id", fromQString(QStringLiteral("m%1").arg(i))},
                                           {"title", "专员"},
                                           {"departmentId", "d1"},
                                           {"x", 300 + i},
                                           {"y", 600}});
               }
               c.insertEdge(3, edge("x30", "m7", "n4"));
               // With x30 put in at index 3, the three indexes are 33 for e3, 19 for x12 and 1 for
               // x29.
               c.removeEdges({indexOfEdge(c, "e3"), indexOfEdge(c, "x12"), 1});
               // Takes x30 and its badge away again. That badge still counts in the 31 below,
               // since the number is of items created, not of items left.
               c.removeNode(c.nodeIndex("m7"));
               c.removeNode(c.nodeIndex("n3"));
           })
        << 31;  // the cards, and the badge of m7 to n4
    QTest::newRow("a repeated id: channels stay with its last record through inserts and removals")
        << Edit([](EnterpriseCanvasController& c) {
               c.insertNode(0,
                            JsonObject{{"id", "n2"}, {"title", "副总监"}, {"x", 600}, {"y", 450}});
               c.insertNode(static_cast<int>(c.nodes().size()),
                            JsonObject{{"id", "n2"}, {"title", "助理"}, {"x", 900}, {"y", 700}});
               // Removes the copy just appended. The list then starts n2, n1, n2, so the last n2
               // left is the original at index 2, and e10 has to end there, not at the card in
               // front.
               c.removeNode(static_cast<int>(c.nodes().size()) - 1);
               c.insertEdge(0, edge("e10", "n5", "n2"));  // drawn to the last n2 left
           })
        << 3;  // two cards and the new channel's badge
    QTest::newRow("selected channel removed with its position")
        << Edit([](EnterpriseCanvasController& c) {
               // e4 runs from n4 to n1, so it disappears with n4 while it is still selected; the
               // selection is cleared only afterwards.
               c.setSelection(std::nullopt, QStringLiteral("e4"));
               c.removeNode(c.nodeIndex("n4"));
               c.setSelection(std::nullopt, std::nullopt);
           })
        << 0;
}

void ArchitectureCanvasSceneTest::inPlaceEditMatchesFreshBuild()
{
    QFETCH(Edit, edit);
    QFETCH(int, itemsMade);
    SceneFixture f(parsed(kDocument));
    // Remembers which item shows which record before the edit. Equal descriptions cannot tell a
    // kept item from a new one with the same content; comparing the pointers can.
    QHash<QString, QGraphicsItem*> cards;
    for (int i = 0; i < f.scene.cardCount(); ++i)
        cards.insert(f.scene.card(i)->nodeId(), f.scene.card(i));
    QHash<QString, QGraphicsItem*> badges;
    for (const QString& key : f.scene.badgeKeys())
        badges.insert(key, f.scene.badge(key));
    QGraphicsItem* department = f.scene.department(0);
    const int made = f.scene.itemsCreated();
    bool reset = false;
    // Connected after the fixture has loaded its document, so the reset of the load is not seen.
    // Without this check a full rebuild would match the fresh build as well and hide that the edit
    // was not made in place.
    QObject::connect(&f.controller, &EnterpriseCanvasController::recordsReset,
                     [&] { reset = true; });

    edit(f.controller);

    QVERIFY2(!reset, "an in-place edit reported a reset");
    QCOMPARE(describe(f.scene), freshBuildOf(f.controller));
    QCOMPARE(f.scene.itemsCreated() - made, itemsMade);
    // A multi hash, because a plain one would keep a single entry for a repeated id and such an id
    // could not be told from a unique one.
    QMultiHash<QString, int> shownIds;
    for (int i = 0; i < f.scene.cardCount(); ++i)
        shownIds.insert(f.scene.card(i)->nodeId(), i);
    for (int i = 0; i < f.scene.cardCount(); ++i) {
        const QString id = f.scene.card(i)->nodeId();
        if (cards.count(id) == 1 && shownIds.count(id) == 1)  // a repeated id names no one card
            QVERIFY2(cards.value(id) == f.scene.card(i), qPrintable(id));
    }
    // Badges are matched by bundle key. A key that was not there before belongs to a new bundle
    // and is passed over; its badge is covered by the count above.
    for (const QString& key : f.scene.badgeKeys())
        QVERIFY2(!badges.contains(key) || badges.value(key) == f.scene.badge(key), qPrintable(key));
    QCOMPARE(f.scene.department(0), department);
}

void ArchitectureCanvasSceneTest::editsInARowMatchFreshBuild()
{
    // Index shifts compound: each step works on the lists the last one left.
    SceneFixture f(parsed(kDocument));
    EnterpriseCanvasController& c = f.controller;
    c.insertNode(
        0,
        JsonObject{
            {"id", "n7"}, {"title", "校长"}, {"departmentId", "d1"}, {"x", 400}, {"y", 500}});
    c.insertEdge(2, edge("e10", "n7", "n3"));
    c.insertEdge(0, edge("e11", "n7", "n3", "approval"));
    // Takes e1, e2, e3 and e6 along from between the others, which leaves e11, e10, e4, e5, e7,
    // e8.
    c.removeNode(c.nodeIndex("n2"));
    c.insertEdge(static_cast<int>(c.edges().size()), edge("e12", "n5", "n7"));
    c.removeEdges({indexOfEdge(c, "e11")});
    // After e11 is gone, e10 is the only channel from n7 to n3, so moving its target ends one
    // bundle and starts another.
    c.replaceEdge(indexOfEdge(c, "e10"), edge("e10", "n7", "n5"));
    c.removeNode(c.nodeIndex("n5"));
    // The departments end at x 1000 and 2100, so 2600 puts the card to the right of both and can
    // change the size of the world too.
    c.editNode(c.nodeIndex("n7"), [](JsonObject& n) { n["x"] = 2600; });
    QCOMPARE(describe(f.scene), freshBuildOf(c));
}

void ArchitectureCanvasSceneTest::selectionChangesMatchFreshBuild()
{
    // A selection or a pending port redraws only the cards and badges that change, and the scene
    // still equals one built with that selection: two cards of one id, a channel with a number
    // id, a dangling channel, a port tapped and cleared.
    SceneFixture f(parsed(kDocument));
    EnterpriseCanvasController& c = f.controller;
    c.insertNode(
        0,
        JsonObject{
            {"id", "n2"}, {"title", "副总监"}, {"departmentId", "d1"}, {"x", 600}, {"y", 450}});
    c.insertEdge(0, JsonObject{{"id", 77}, {"sourceNodeId", "n4"}, {"targetNodeId", "n5"}});
    // Taken after the two inserts, so that only items made by the selection steps would raise the
    // count.
    const int made = f.scene.itemsCreated();
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"a position whose id two cards share", [&] { c.selectNode("n2"); }},
        {"a channel in a bundle of three", [&] { c.selectEdge("e3"); }},
        {"a channel with a number id", [&] { c.selectEdge("77"); }},
        {"a channel without a badge", [&] { c.selectEdge("e8"); }},
        {"a port tapped", [&] { c.tapPort("n4", "right"); }},
        {"the pending port cleared", [&] { c.clearPendingPort(); }},
        {"another position", [&] { c.selectNode("n5"); }},
        {"nothing", [&] { c.setSelection(std::nullopt, std::nullopt); }},
    };
    // The steps build on each other: each one must also undo the highlight left by the one before,
    // or the comparison with the fresh build fails.
    for (const auto& [name, step] : steps) {
        step();
        QVERIFY2(describe(f.scene) == freshBuildOf(c), name);
    }
    QCOMPARE(f.scene.itemsCreated(), made);
}

void ArchitectureCanvasSceneTest::largeDocumentEditsMatchFreshBuild()
{
    // Lists longer than the record lists' blocks: edits at the front, at a block's edges and in
    // the last block, each on what the last one left.
    JsonArray nodes, edges;
    for (int i = 0; i < 1300; ++i)
        nodes.emplace_back(JsonObject{{"id", fromQString(QStringLiteral("p%1").arg(i))},
                                      {"title", "岗位"},
                                      {"x", 100 + (i % 40) * 300},
                                      {"y", 100 + (i / 40) * 180}});
    for (int i = 0; i < 1400; ++i) {
        // 7 and 1300 share no factor, so the first 1300 channels start at 1300 different
        // positions; the last 100 reuse sources with another target. The offset is 1 to 3, so no
        // channel ends where it starts. For i = 1 it runs from p7 to p9.
        const int a = (i * 7) % 1300, b = (a + 1 + i % 3) % 1300;
        edges.emplace_back(
            edge(qPrintable(QStringLiteral("c%1").arg(i)), qPrintable(QStringLiteral("p%1").arg(a)),
                 qPrintable(QStringLiteral("p%1").arg(b)), i % 2 ? "data" : "approval"));
    }
    SceneFixture f(JsonObject{
        {"enterpriseArchitecture",
         JsonObject{
             {"version", 1}, {"departments", JsonArray{}}, {"nodes", nodes}, {"edges", edges}}}});
    EnterpriseCanvasController& c = f.controller;
    // After p0 is gone, index 511 holds p512. Once that is removed too, index 512 holds p514, so
    // p513 stays between the two gaps.
    c.removeNode(0);
    c.removeNode(511);
    c.removeNode(512);
    c.insertNode(0, JsonObject{{"id", "front"}, {"title", "新岗位"}, {"x", 50}, {"y", 50}});
    c.insertNode(512, JsonObject{{"id", "edge"}, {"title", "新岗位"}, {"x", 80}, {"y", 50}});
    c.insertEdge(0, edge("first", "front", "edge"));
    c.insertEdge(511, edge("boundary", "p700", "front"));
    // Index 511 is the channel "boundary" inserted just before, and 1 is the one after "first".
    // The last index is computed from the list as it is before the removal.
    c.removeEdges({1, 511, 512, 513, 1024, static_cast<int>(c.edges().size()) - 1});
    c.removeNode(c.nodeIndex("p1299"));
    c.removeNode(c.nodeIndex("p700"));
    // 1300 less three, plus two, less two. This shows that each step really hit a position before
    // the scenes are compared.
    QCOMPARE(c.nodes().size(), std::size_t(1297));
    QCOMPARE(describe(f.scene), freshBuildOf(c));
}

void ArchitectureCanvasSceneTest::sharedIdMatchesFreshBuild()
{
    // Two positions with one id: channels are drawn to the last, badges placed by the first;
    // deleting the first (with every channel of the id) leaves the second's card and count.
    SceneFixture f(parsed(kDocument));
    EnterpriseCanvasController& c = f.controller;
    c.insertNode(
        static_cast<int>(c.nodes().size()),
        JsonObject{
            {"id", "n2"}, {"title", "招生总监"}, {"departmentId", "d2"}, {"x", 1600}, {"y", 450}});
    QCOMPARE(describe(f.scene), freshBuildOf(c));
    // Held across the removal to prove that the second card is the same item afterwards, and not
    // one made again for the id.
    PositionCardItem* second = f.scene.card(static_cast<int>(c.nodes().size()) - 1);
    // The lookup yields the first n2, at index 1. The copy moves from index 6 to 5, and both the
    // card and the controller must agree on that below.
    c.removeNode(c.nodeIndex("n2"));
    QCOMPARE(describe(f.scene), freshBuildOf(c));
    QCOMPARE(f.scene.cardById("n2"), second);
    QCOMPARE(second->index(), c.nodeIndex("n2"));
    c.removeNode(c.nodeIndex("n2"));
    QCOMPARE(describe(f.scene), freshBuildOf(c));
    QCOMPARE(c.nodeIndex("n2"), -1);
}

void ArchitectureCanvasSceneTest::departmentHeaderCounts_data()
{
    // Counts are joined by commas in department order. An empty previewCounts means that no
    // preview department is shown, while "0" means one is shown with no members.
    QTest::addColumn<QString>("previewDepartments");  // JSON lists
    QTest::addColumn<QString>("previewNodes");
    QTest::addColumn<Edit>("edit");  // applied after the preview is shown
    QTest::addColumn<QString>("realCounts");  // d1, d2
    QTest::addColumn<QString>("previewCounts");
    const Edit none = [](EnterpriseCanvasController&) {};
    // d1 holds n1, n2 and n3, d2 holds n4 and n5. n6 has an empty department id and counts
    // nowhere.
    QTest::newRow("real departments count their positions") << "[]"
                                                            << "[]" << none << "3,2"
                                                            << "";
    QTest::newRow("a preview department holding only preview positions")
        << R"([{"id":"g1","name":"销售部","x":0,"y":900,"ghost":true}])"
        << R"([{"id":"gn1","title":"销售经理","departmentId":"g1","x":40,"y":960,"ghost":true},
               {"id":"gn2","title":"销售","departmentId":"g1","x":340,"y":960,"ghost":true}])"
        << none << "3,2"
        << "0";
    QTest::newRow("preview positions in a real department")
        << "[]"
        << R"([{"id":"gn1","title":"销售","departmentId":"d1","x":40,"y":960,"ghost":true}])"
        << none << "3,2"
        << "";
    // The preview d2 shows 2 for the real n4 and n5; gn1 would make it 3 if preview positions
    // counted. g2 has no real positions and shows 0.
    QTest::newRow("a preview department with a real department's id")
        << R"([{"id":"d2","name":"教务部","x":0,"y":900,"ghost":true},{"id":"g2","name":"空","x":900,"y":900,"ghost":true}])"
        << R"([{"id":"gn1","title":"教务","departmentId":"d2","x":40,"y":960,"ghost":true}])"
        << none << "3,2"
        << "2,0";
    // n1 moves while the preview is already on screen, so the preview area has to follow an edit
    // of the real records: both areas with the id d2 go from 2 to 3.
    QTest::newRow("a position moves into a preview department's id")
        << R"([{"id":"d2","name":"教务部","x":0,"y":900,"ghost":true}])"
        << "[]" << Edit([](EnterpriseCanvasController& c) {
               c.editNode(0, [](JsonObject& n) { n["departmentId"] = "d2"; });
           })
        << "2,3"
        << "3";
}

// The header of every department area, real or preview, counts the positions of the working copy
// whose "departmentId" is the department's "id"; preview positions never count.
void ArchitectureCanvasSceneTest::departmentHeaderCounts()
{
    QFETCH(QString, previewDepartments);
    QFETCH(QString, previewNodes);
    QFETCH(Edit, edit);
    QFETCH(QString, realCounts);
    QFETCH(QString, previewCounts);
    SceneFixture f(parsed(kDocument));
    f.controller.setPreview(mapsOf(*tryParseJson(previewDepartments.toStdString())),
                            mapsOf(*tryParseJson(previewNodes.toStdString())), {});
    edit(f.controller);
    // Takes the accessor as a parameter so that real and preview areas share one loop. It stops at
    // the first null area and gives an empty string when there is none.
    const auto counts = [](const std::function<DepartmentAreaItem*(int)>& area) {
        QStringList out;
        for (int i = 0; area(i); ++i)
            out << QString::number(area(i)->memberCount());
        return out.join(u',');
    };
    QCOMPARE(counts([&](int i) { return f.scene.department(i); }), realCounts);
    QCOMPARE(counts([&](int i) { return f.scene.ghostDepartment(i); }), previewCounts);
    // As a fresh build of the same records shows them.
    ArchitectureCanvasScene fresh(&f.controller, ArchitectureCanvasScene::Kind::canvas);
    // A second scene on the same controller is used instead of freshBuildOf, which would lose the
    // preview. Nothing connects this scene to recordsReset here, so it is built by hand.
    fresh.rebuild();
    QCOMPARE(counts([&](int i) { return fresh.ghostDepartment(i); }), previewCounts);
}

// The test class is declared in this source file, so the moc file for its Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(ArchitectureCanvasSceneTest)
#include "architecture_canvas_scene_test.moc"
