// Hand edits of the architecture canvas with a generated document: each edit (create a
// position, store a channel, delete a position with 8 channels, edit a position) through the
// controller's in-place edits and the scene, in a document of 2,000 positions / 5,000 channels and
// one ten times larger, each the median of its repetitions (the deletes take the first positions in
// the list with exactly 8 channels, none a neighbour of another); opening the position dialog's
// model with 5,000 users and 200 templates and with ten times the users; the bundle inspector of a
// channel with 50,000 runs in the document.
//
//   QT_QPA_PLATFORM=offscreen canvas_edit_bench [repetitions]

#include "bench_stats.h"

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/enterprise_canvas/architecture_editor.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/enterprise_canvas/position_dialog_model.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_inspector.h"
#include "features/enterprise/architecture_member_picker_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>

#include <cstdio>
#include <functional>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;

namespace {

// Departments of 20 positions; channels between neighbours of a department, position 0 with 8.
JsonObject generate(int departments, int channels, int runs)
{
    JsonArray deps, nodes, edges, runList;
    for (int d = 0; d < departments; ++d) {
        const double x = 100 + (d % 10) * 1800.0, y = 100 + (d / 10) * 1000.0;
        deps.emplace_back(JsonObject{{"id", fromQString(QStringLiteral("d%1").arg(d))},
                                     {"name", "部门"},
                                     {"x", x},
                                     {"y", y},
                                     {"width", 1700},
                                     {"height", 900}});
        for (int i = 0; i < 20; ++i)
            nodes.emplace_back(
                JsonObject{{"id", fromQString(QStringLiteral("n%1").arg(d * 20 + i))},
                           {"title", "岗位"},
                           {"departmentId", fromQString(QStringLiteral("d%1").arg(d))},
                           {"x", x + 48 + (i % 5) * 330.0},
                           {"y", y + 72 + (i / 5) * 200.0}});
    }
    const int total = departments * 20;
    for (int c = 0; c < channels; ++c) {
        const int a = c < 8 ? 0 : (c * 7) % total;
        const int b = c < 8 ? 1 + c : (a / 20) * 20 + (a + 1 + c % 5) % 20;
        edges.emplace_back(JsonObject{{"id", fromQString(QStringLiteral("e%1").arg(c))},
                                      {"sourceNodeId", fromQString(QStringLiteral("n%1").arg(a))},
                                      {"targetNodeId", fromQString(QStringLiteral("n%1").arg(b))},
                                      {"category", "management"}});
    }
    for (int r = 0; r < runs; ++r)
        runList.emplace_back(
            JsonObject{{"id", fromQString(QStringLiteral("r%1").arg(r))},
                       {"channelInstanceId", fromQString(QStringLiteral("e%1").arg(r % channels))},
                       {"businessId", "B"},
                       {"status", "in_progress"},
                       {"version", 1}});
    JsonObject architecture{
        {"version", 1}, {"departments", deps}, {"nodes", nodes}, {"edges", edges}};
    return JsonObject{{"enterpriseArchitecture", architecture},
                      {"architectureChannelRuns", runList}};
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Canvas
{
    EnterpriseCanvasController controller{CanvasServices{}};
    ArchitectureCanvasScene scene{&controller, ArchitectureCanvasScene::Kind::canvas};
    explicit Canvas(JsonObject document)
    {
        QObject::connect(&controller, &EnterpriseCanvasController::recordsReset, &scene,
                         &ArchitectureCanvasScene::rebuild);
        controller.setDocument(std::make_shared<const SectionedDocument>(std::move(document)));
    }
};

double timed(int repetitions, const std::function<void(int)>& step)
{
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        step(r);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        times.push_back(msSince(timer));
    }
    return bench::median(times);
}

// Gives `count` positions exactly `channels` channels each, by adding channels to the positions
// after each in the list, and answers their ids: the first positions in the list with no more
// channels than that, none at the end of another's channel, so removing each takes exactly
// that many channels with it.
QStringList positionsWithChannels(EnterpriseCanvasController& c, std::size_t channels, int count)
{
    QStringList picked;
    QSet<QString> taken;  // the picked positions and the other ends of their channels
    for (std::size_t n = 0; n + channels < c.nodes().size() && picked.size() < count; ++n) {
        const QString id = idOf(c.nodes()[n]);
        const std::vector<int> edges = c.edgesOfNode(id);
        if (edges.size() > channels || taken.contains(id))
            continue;
        QSet<QString> ends;
        for (const int i : edges)
            ends << textOf(c.edges()[std::size_t(i)], "sourceNodeId")
                 << textOf(c.edges()[std::size_t(i)], "targetNodeId");
        if (std::any_of(picked.begin(), picked.end(),
                        [&](const QString& p) { return ends.contains(p); }))
            continue;
        for (std::size_t k = 1; edges.size() + k <= channels; ++k) {
            const QString target = idOf(c.nodes()[n + k]);
            ends << target;
            c.insertEdge(
                static_cast<int>(c.edges().size()),
                JsonObject{{"id", fromQString(QStringLiteral("more-%1-%2").arg(id).arg(k))},
                           {"sourceNodeId", fromQString(id)},
                           {"targetNodeId", fromQString(target)}});
        }
        picked << id;
        taken.unite(ends);
        taken << id;
    }
    return picked;
}

struct EditTimes
{
    double create, store, remove, edit;
};

EditTimes edits(int departments, int channels, int repetitions)
{
    Canvas canvas(generate(departments, channels, 0));
    EnterpriseCanvasController& c = canvas.controller;
    EditTimes t{};
    // The editor's steps: the card in place, then its department grown around it; the channel
    // appended; the position removed with its channels.
    t.create = timed(repetitions, [&](int r) {
        const int d = r % static_cast<int>(c.departments().size());
        const QString departmentId = idOf(c.departments()[std::size_t(d)]);
        const JsonObject* department = &c.departments()[std::size_t(d)];
        const QPointF place = newPositionPlace(false, c.nodes().size(),
                                               c.membersOf(departmentId).size(), department);
        JsonObject node
            = newPosition(QStringLiteral("new-%1").arg(r), JsonObject{{"title", "新岗位"}},
                          QStringLiteral("部门"), place);
        node["departmentId"] = fromQString(departmentId);
        c.insertNode(static_cast<int>(c.nodes().size()), std::move(node));
        const std::vector<int> members = c.membersOf(departmentId);
        c.editDepartment(
            d, [&](JsonObject& dep) { fitDepartmentToMembers(dep, c.nodes(), members, false); });
    });
    t.store = timed(repetitions, [&](int r) {
        JsonObject edge{{"id", fromQString(QStringLiteral("ne-%1").arg(r))},
                        {"sourceNodeId", "n3"},
                        {"targetNodeId", "n4"}};
        c.insertEdge(static_cast<int>(c.edges().size()), std::move(edge));
    });
    const QStringList doomed = positionsWithChannels(c, 8, repetitions);
    t.remove = timed(static_cast<int>(doomed.size()),
                     [&](int r) { c.removeNode(c.nodeIndex(doomed[r])); });
    t.edit = timed(repetitions, [&](int r) {
        c.editNode(5, [&](JsonObject& node) {
            applyPositionResult(node,
                                JsonObject{{"title", fromQString(QStringLiteral("改名%1").arg(r))}},
                                QStringLiteral("部门"));
        });
    });
    return t;
}

JsonObject people(int users, int templates)
{
    JsonArray list, families;
    for (int u = 0; u < users; ++u)
        list.emplace_back(JsonObject{{"id", fromQString(QStringLiteral("u%1").arg(u))},
                                     {"name", "员工"},
                                     {"title", "顾问"},
                                     {"department", "市场部"},
                                     {"status", "active"}});
    for (int f = 0; f < templates; ++f)
        families.emplace_back(JsonObject{{"code", fromQString(QStringLiteral("f%1").arg(f))},
                                         {"name", "岗位族"},
                                         {"moduleIds", JsonArray{"crm", "chat"}},
                                         {"dataScope", "department"}});
    return JsonObject{{"users", list}, {"positionFamilies", families}};
}

double openDialogModel(int users, int repetitions)
{
    // Shared, as the editor passes the workspace document.
    const WorkspaceDocument document
        = std::make_shared<const SectionedDocument>(people(users, 200));
    const JsonObject initial{{"title", "岗位"}, {"employeeIds", JsonArray{"u1", "u7"}}};
    // The model and what the opened dialog reads of it: whether anyone is assignable, the member
    // picker's first batch and the rows of its first screen.
    return timed(repetitions, [&](int) {
        auto model
            = std::make_shared<PositionDialogModel>(document, nullptr, Records{}, true, initial);
        if (model->directory().empty())
            return;
        ArchitectureMemberPickerModel picker(model);
        for (int row = 0; row < 5; ++row)
            picker.data(picker.index(row), Qt::DisplayRole);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(3, atoi(argv[1])) : 25;
    const EditTimes small = edits(100, 5000, repetitions);
    const EditTimes large = edits(1000, 50000, repetitions);
    std::printf("edit, 2,000/5,000 vs 20,000/50,000 (ms): create %.2f / %.2f (%.2fx), store "
                "channel %.2f / %.2f (%.2fx), "
                "delete with 8 channels %.2f / %.2f (%.2fx), edit %.2f / %.2f (%.2fx)\n",
                small.create, large.create, large.create / small.create, small.store, large.store,
                large.store / small.store, small.remove, large.remove, large.remove / small.remove,
                small.edit, large.edit, large.edit / small.edit);
    const double dialog = openDialogModel(5000, repetitions);
    const double dialog10 = openDialogModel(50000, repetitions);
    std::printf("position dialog model, 5,000 users / 200 templates: %.2f ms; 50,000 users: %.2f "
                "ms (%.2fx)\n",
                dialog, dialog10, dialog10 / dialog);

    Canvas runs(generate(100, 5000, 50000));
    ArchitectureEditor editor(&runs.controller, nullptr);
    ArchitectureInspector inspector(&runs.controller, &editor);
    inspector.resize(320, 800);
    runs.controller.selectEdge(QStringLiteral("e4999"));
    const double bundle = timed(repetitions, [&](int) { inspector.refresh(); });
    std::printf("bundle inspector with 50,000 runs in the document: %.2f ms\n", bundle);
    return 0;
}
