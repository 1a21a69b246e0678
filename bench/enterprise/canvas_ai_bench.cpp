// The AI architect on a generated document (2,000 positions, 100 departments, 5,000 channels):
// building the planning prompt (and for a document twice as large), and the way from the end of
// the agent's reply to the preview on the canvas scene (parse, validate, preview, draft request
// answered at once, ghost items) for a 300-operation plan and one ten times larger, in one run;
// and what showing and clearing a preview does to the real items of the scene: items created or
// removed, items whose place, size, layer, opacity or visibility changed, and items asked to
// repaint (counted by a pass-through effect on every real item).
//
//   QT_QPA_PLATFORM=offscreen canvas_ai_bench [repetitions]

#include "bench_stats.h"

#include "core/enterprise_canvas/architecture_ai_controller.h"
#include "core/enterprise_canvas/architecture_ai_rules.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/enterprise_catalog/enterprise_catalog_repository.h"
#include "fake_ai_service.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/bundle_badge_item.h"
#include "features/enterprise/channel_layer_item.h"
#include "features/enterprise/department_area_item.h"
#include "features/enterprise/department_control_item.h"
#include "features/enterprise/position_card_item.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <map>
#include <string>

using namespace taliro;
using namespace taliro::canvas;

namespace {

struct Document
{
    Records departments, nodes, edges;
};

// Lays departments out ten to a row and 20 positions five to a row inside each, so the document
// grows in proportion to `departments`: 100 give 2,000 positions and 5,000 channels. Department 23
// sits at (4500, 2200) and its position 7 at (5040, 2420).
Document generate(int departments)
{
    Document d;
    for (int i = 0; i < departments; ++i) {
        d.departments.push_back(JsonObject{{"id", fromQString(QStringLiteral("dept-%1").arg(i))},
                                           {"name", fromQString(QStringLiteral("部门%1").arg(i))},
                                           {"x", (i % 10) * 1500.0},
                                           {"y", (i / 10) * 1100.0},
                                           {"width", 1400},
                                           {"height", 1000},
                                           {"color", "#2563EB"}});
        for (int j = 0; j < 20; ++j) {
            d.nodes.push_back(
                JsonObject{{"id", fromQString(QStringLiteral("node-%1-%2").arg(i).arg(j))},
                           {"title", fromQString(QStringLiteral("岗位%1").arg(j))},
                           {"roleCatalogId", "teach_fulltime_teacher"},
                           {"level", "B2"},
                           {"departmentId", fromQString(QStringLiteral("dept-%1").arg(i))},
                           {"x", (i % 10) * 1500.0 + (j % 5) * 270},
                           {"y", (i / 10) * 1100.0 + (j / 5) * 220},
                           {"responsibilities", JsonArray{"授课", "备课", "家校沟通"}},
                           {"permissionIds", JsonArray{}},
                           {"employeeIds", JsonArray{"u-1"}}});
        }
    }
    const int channels = departments * 50;
    for (int k = 0; k < channels; ++k) {
        // The two ends never coincide: b - a is 6k + 3 modulo the position count, which is odd
        // while the count is a multiple of 20. Both depend only on k modulo that count, so with
        // 2,000 positions channels 0, 2000 and 4000 all run from position 0 to position 3, giving
        // parallel channels with different ids.
        const int a = k % static_cast<int>(d.nodes.size());
        const int b = (k * 7 + 3) % static_cast<int>(d.nodes.size());
        d.edges.push_back(JsonObject{{"id", fromQString(QStringLiteral("edge-%1").arg(k))},
                                     {"sourceNodeId", d.nodes[a].at("id")},
                                     {"targetNodeId", d.nodes[b].at("id")},
                                     {"sourcePort", "bottom"},
                                     {"targetPort", "top"},
                                     {"category", "management"},
                                     {"label", "直属管理关系"},
                                     {"color", "#52DDFF"}});
    }
    return d;
}

WorkspaceDocument documentOf(const Document& d)
{
    JsonArray departments(d.departments.begin(), d.departments.end());
    JsonArray nodes(d.nodes.begin(), d.nodes.end());
    JsonArray edges(d.edges.begin(), d.edges.end());
    JsonObject architecture{{"version", 7},
                            {"departments", departments},
                            {"nodes", nodes},
                            {"edges", edges},
                            {"auditTrail", JsonArray{}}};
    return std::make_shared<const SectionedDocument>(
        JsonObject{{"enterpriseArchitecture", architecture}});
}

// A plan of `departments` departments, each with nine positions and five channels inside it (15
// operations).
QString planText(int departments, const QString& catalogVersion)
{
    JsonArray operations;
    int n = 0;
    const auto op = [&](const char* action, JsonObject parameters) {
        operations.push_back(
            JsonObject{{"operation_id", fromQString(QStringLiteral("op%1").arg(++n))},
                       {"action_id", action},
                       {"parameters", std::move(parameters)},
                       {"rationale", "扩展"},
                       {"confidence", 0.8}});
    };
    for (int i = 0; i < departments; ++i) {
        const QString dept = QStringLiteral("new-dept-%1").arg(i);
        // Parents come before what refers to them: the department before its positions, and these
        // before the channels that name them, all linked by temporary ids instead of ids of the
        // document.
        op("entity.create",
           JsonObject{{"temp_id", fromQString(dept)},
                      {"entity_type_id", "department"},
                      {"name", fromQString(QStringLiteral("新部门%1").arg(i))}});
        for (int j = 0; j < 9; ++j)
            op("entity.create",
               JsonObject{{"temp_id", fromQString(QStringLiteral("p-%1-%2").arg(i).arg(j))},
                          {"entity_type_id", "position"},
                          {"role_catalog_id", "teach_fulltime_teacher"},
                          {"name", "全职教师"},
                          {"parent_id", fromQString(dept)}});
        // Position 0 manages positions 1 to 5, while 6 to 8 stay without a channel. With 1 + 9 + 5
        // operations a department, 20 departments make 300 operations and 200 make 3,000.
        for (int j = 1; j < 6; ++j)
            op("relation.create",
               JsonObject{
                   {"channel_catalog_id", "org_direct_management"},
                   {"source_entity_id", fromQString(QStringLiteral("p-%1-0").arg(i))},
                   {"target_entity_id", fromQString(QStringLiteral("p-%1-%2").arg(i).arg(j))},
                   {"source_port", "bottom"},
                   {"target_port", "top"}});
    }
    JsonObject plan{{"protocol_version", "1.0"},
                    {"plan_id", "bench"},
                    {"catalog_version", fromQString(catalogVersion)},
                    {"mode", "builder"},
                    {"summary", "扩展"},
                    {"operations", std::move(operations)}};
    return QString::fromStdString(toJsonText(plan));
}

double promptTime(const Document& d, const EnterpriseCatalogSnapshot& catalog, int repetitions)
{
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QString prompt = architect::architecturePrompt(
            QStringLiteral("扩展"), QStringLiteral("builder"), QStringLiteral("k12_tutoring"),
            d.departments, d.nodes, d.edges, catalog);
        // The time is taken before the result is looked at, so the check and its message stay out
        // of it.
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (prompt.isEmpty())
            std::puts("empty prompt");
    }
    return bench::median(times);
}

// Completes without suspending, so no server time enters the measurement. The parameters are taken
// by value so that the coroutine owns them.
QCoro::Task<JsonObject> answerAtOnce(QString, JsonObject)
{
    co_return JsonObject{{"id", "draft-bench"}};
}

// A canvas on the document with its scene and the AI architect, whose agent client is a fake
// answering at once; `client` is the fake of the latest generation.
struct ArchitectBench
{
    ArchitectBench(const Document& d, const EnterpriseCatalogSnapshot& catalog)
        : canvas(servicesFor(catalog)),
          scene(&canvas, enterprise::ArchitectureCanvasScene::Kind::canvas), ai(&canvas)
    {
        // The document is set before the signal is connected, so the explicit rebuild below makes
        // the first drawing; from then on each recordsReset rebuilds the scene.
        canvas.setDocument(documentOf(d));
        QObject::connect(&canvas, &EnterpriseCanvasController::recordsReset, &scene,
                         &enterprise::ArchitectureCanvasScene::rebuild);
        scene.rebuild();
        // The factory captures `this`, so an ArchitectBench has to stay where it was built. It
        // keeps only a weak reference to the fake: the shared pointer it returns decides how long
        // the service lives, and a caller must lock `client` for each use.
        ai.setOperations(answerAtOnce, {}, [this]() {
            auto service = std::make_shared<testing::FakeAiService>();
            service->snapshot.agents
                = {AiAgent{QStringLiteral("a"), QStringLiteral("企业架构师"), {}, {}, {}}};
            service->conversation.id = QStringLiteral("c");
            client = service;
            return std::shared_ptr<AiService>(service);
        });
    }

    static CanvasServices servicesFor(const EnterpriseCatalogSnapshot& catalog)
    {
        CanvasServices services;
        services.loadCatalog
            = [catalog]() -> QCoro::Task<EnterpriseCatalogSnapshot> { co_return catalog; };
        return services;
    }

    // Declared first because the scene and the AI controller are built with its address; it is
    // therefore also destroyed last.
    EnterpriseCanvasController canvas;
    enterprise::ArchitectureCanvasScene scene;
    ArchitectureAiController ai;
    std::weak_ptr<testing::FakeAiService> client;
};

// From the end of the reply to the preview shown on the scene.
double previewTime(const Document& d, const EnterpriseCatalogSnapshot& catalog, int planDepartments,
                   int repetitions, int* ghosts)
{
    // One canvas serves all repetitions and is built outside the timing. The loop itself does not
    // discard the preview between rounds, so later rounds start from the state the previous one
    // left.
    ArchitectBench bench(d, catalog);
    enterprise::ArchitectureCanvasScene& scene = bench.scene;
    ArchitectureAiController& ai = bench.ai;
    std::weak_ptr<testing::FakeAiService>& client = bench.client;
    const QString reply = planText(planDepartments, catalog.manifest.catalog_version);
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        ai.sendPrompt(QStringLiteral("扩展"));
        // The stream is fetched right after sendPrompt() with no turn of the event loop in
        // between, so it has to be open by the time that call returns. The whole reply is fed
        // before the clock starts, leaving only the work that follows its end to be timed.
        auto service = client.lock();
        service->lastStream()->feed({AiStreamEventType::content, reply, {}});
        // Drops the extra owner, so the benchmark does not prolong the service's life during the
        // timed part.
        service.reset();
        QElapsedTimer timer;
        timer.start();
        client.lock()->lastStream()->end();
        // Runs the event loop until the controller is idle, so steps queued by end() count in the
        // time. After 60 s it gives up with a message, and the time is still recorded.
        if (!QTest::qWaitFor([&] { return !ai.isBusy(); }, 60000))
            std::puts("generation did not end");
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (!ai.hasPreview())
            std::printf("no preview: %s\n", qPrintable(ai.log().back()));
        *ghosts = scene.ghostCardCount();
    }
    return bench::median(times);
}

// Draws its item unchanged and counts how often the item asks to be repainted.
class RepaintCounter : public QGraphicsEffect
{
public:
    int requests = 0;

protected:
    void draw(QPainter* painter) override { drawSource(painter); }
    void sourceChanged(ChangeFlags flags) override
    {
        // Qt also calls this when the effect is attached or detached or the bounds change; only an
        // invalidated source means that the item called for a repaint.
        if (flags & SourceInvalidated)
            ++requests;
    }
};

struct ItemState
{
    QPointF pos;
    QRectF bounds;
    qreal z, opacity;
    bool visible;
    bool operator==(const ItemState&) const = default;
};

ItemState stateOf(const QGraphicsItem* item)
{
    // Position is relative to the parent and bounds to the item itself, so a child does not count
    // as changed when only its parent moves; hiding the parent does show up, since Qt hides its
    // children too.
    return {item->pos(), item->boundingRect(), item->zValue(), item->opacity(), item->isVisible()};
}

const char* kindOf(const QGraphicsItem* item)
{
    if (dynamic_cast<const enterprise::PositionCardItem*>(item))
        return "cards";
    if (dynamic_cast<const enterprise::ChannelLayerItem*>(item))
        return "channel layer";
    if (dynamic_cast<const enterprise::BundleBadgeItem*>(item))
        return "bundle badges";
    if (dynamic_cast<const enterprise::DepartmentAreaItem*>(item))
        return "departments";
    if (dynamic_cast<const enterprise::DepartmentControlItem*>(item))
        return "department controls";
    return "other";
}

// `repaints` counts items, not requests: an item that asked five times adds one here and one under
// its kind.
struct Touches
{
    int created = 0, removed = 0, changed = 0, repaints = 0, ghostCards = 0;
    std::map<std::string, int> repaintsByKind;
};

// Shows a 300-operation preview on the 2,000-position document and clears it ("放弃"), counting
// what happens to the items that were there before.
Touches previewTouches(const Document& d, const EnterpriseCatalogSnapshot& catalog)
{
    ArchitectBench bench(d, catalog);
    EnterpriseCanvasController& canvas = bench.canvas;
    enterprise::ArchitectureCanvasScene& scene = bench.scene;
    ArchitectureAiController& ai = bench.ai;
    std::weak_ptr<testing::FakeAiService>& client = bench.client;
    // Lets pending events run first, so that items still being added by them belong to the real
    // ones.
    QTest::qWait(20);

    const QList<QGraphicsItem*> real = scene.items();
    QHash<QGraphicsItem*, ItemState> before;
    QHash<QGraphicsItem*, RepaintCounter*> counters;
    for (QGraphicsItem* item : real) {
        // State is recorded before the effect is attached. The item takes ownership of its effect,
        // so the counter needs no delete and lives as long as the item.
        before.insert(item, stateOf(item));
        auto* counter = new RepaintCounter;
        item->setGraphicsEffect(counter);
        counters.insert(item, counter);
    }
    QTest::qWait(20);
    // Attaching the effects can itself cause repaint requests, so the counts start from zero once
    // those have been handled.
    for (RepaintCounter* counter : std::as_const(counters))
        counter->requests = 0;

    Touches t;
    const auto check = [&] {
        const QList<QGraphicsItem*> now = scene.items();
        const QSet<QGraphicsItem*> present(now.begin(), now.end());
        for (QGraphicsItem* item : real) {
            // Membership is tested by address before the item is read, because one that has left
            // the scene may have been deleted.
            if (!present.contains(item))
                ++t.removed;
            else if (stateOf(item) != before.value(item))
                ++t.changed;
        }
        return static_cast<int>(now.size());
    };
    ai.sendPrompt(QStringLiteral("扩展"));
    client.lock()->lastStream()->feed(
        {AiStreamEventType::content, planText(20, catalog.manifest.catalog_version), {}});
    client.lock()->lastStream()->end();
    if (!QTest::qWaitFor([&] { return !ai.isBusy(); }, 60000))
        std::printf("the reply did not end\n");
    // The wait after the controller is idle gives the scene's queued updates a chance to reach the
    // counters before they are read.
    QTest::qWait(20);
    if (!ai.hasPreview())
        std::printf("no preview: %s\n", qPrintable(ai.log().back()));
    t.ghostCards = scene.ghostCardCount();
    // The preview's own items: ghost cards, ghost areas and its channel layer.
    const int ghostItems = scene.ghostCardCount()
        + static_cast<int>(canvas.ghostDepartments().size()) + (scene.previewChannels() ? 1 : 0);
    t.created = std::max(0, check() - static_cast<int>(real.size()) + t.removed - ghostItems);
    // The counters are not reset here, so the repaints reported at the end cover both showing and
    // clearing.
    ai.discardGhostPlan();
    if (!QTest::qWaitFor([&] { return !ai.hasPreview(); }, 60000))
        std::printf("the preview was not cleared\n");
    QTest::qWait(20);
    const int after = check();
    t.created += std::max(0, after - static_cast<int>(real.size()) + t.removed);
    for (auto it = counters.cbegin(); it != counters.cend(); ++it) {
        if (it.value()->requests > 0) {
            ++t.repaints;
            ++t.repaintsByKind[kindOf(it.key())];
        }
    }
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Text that is not a number becomes 0 through atoi and is raised to 1, so every median has at
    // least one time to work on.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const EnterpriseCatalogSnapshot catalog
        = QCoro::waitFor(EnterpriseCatalogRepository::instance().load());
    const Document small = generate(100);
    const Document large = generate(200);
    const double prompt = promptTime(small, catalog, repetitions);
    const double promptLarge = promptTime(large, catalog, repetitions);
    // Built once more, untimed, only to give its size in the report. Its first argument is empty,
    // so it is not the very text that was timed. The size is in UTF-8 bytes, where a Chinese
    // character of this text takes three.
    const QString text = architect::architecturePrompt(
        {}, QStringLiteral("builder"), QStringLiteral("k12_tutoring"), small.departments,
        small.nodes, small.edges, catalog);
    std::printf("prompt (%.1f MB): %.1f ms; doubled document: %.1f ms (%.2fx)\n",
                text.toUtf8().size() / 1e6, prompt, promptLarge, promptLarge / prompt);
    int ghosts = 0, ghostsLarge = 0;
    const double preview = previewTime(small, catalog, 20, repetitions, &ghosts);
    const double previewLarge = previewTime(small, catalog, 200, repetitions, &ghostsLarge);
    // Ten times the operations on the same document, so a ratio near 10 is linear growth; below
    // it, part of the cost does not depend on the plan.
    std::printf("reply end to preview, 300 operations (%d ghost cards): %.1f ms; 3000 operations "
                "(%d): %.1f ms (%.2fx)\n",
                ghosts, preview, ghostsLarge, previewLarge, previewLarge / preview);
    const Touches touches = previewTouches(small, catalog);
    // Joins the kinds as in "cards 12, departments 3", in alphabetical order because the map is
    // sorted; with none, the brackets are left out too.
    std::string kinds;
    for (const auto& [kind, count] : touches.repaintsByKind)
        kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    std::printf("showing and clearing a preview (%d ghost cards), real items: created %d, removed "
                "%d, changed %d, "
                "asked to repaint %d%s%s%s\n",
                touches.ghostCards, touches.created, touches.removed, touches.changed,
                touches.repaints, kinds.empty() ? "" : " (", kinds.c_str(),
                kinds.empty() ? "" : ")");
    // Failures are printed and not returned, so the exit status is 0 even if a preview never
    // appeared.
    return 0;
}
