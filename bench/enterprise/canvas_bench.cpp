// The architecture canvas with a generated document: scene build (and a document twice as
// large, the best of nine rounds each), pan steps and full repaints at several zooms, and drag
// steps of a card with six channels in a small and a ten times larger document, all in one run.
//
//   QT_QPA_PLATFORM=offscreen canvas_bench [repetitions]

#include "bench_stats.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_canvas_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <climits>
#include <cstdio>
#include <limits>
#include <memory>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;

namespace {

const char* const kCategories[]
    = {"management", "approval", "data", "service", "collaboration", "finance"};
const char* const kPorts[] = {"top", "right", "bottom", "left"};

// `departments` departments of 20 positions in a 5 x 4 grid, ten departments a row; 90 % of the
// channels stay inside their department. Position 0 gets six channels.
WorkspaceDocument generate(int departments, int channels, quint32 seed)
{
    QRandomGenerator random(seed);
    JsonArray deps, nodes, edges;
    const int perDepartment = 20;
    for (int d = 0; d < departments; ++d) {
        const double x = 100 + (d % 10) * 1800.0;
        const double y = 100 + (d / 10) * 1000.0;
        deps.emplace_back(JsonObject{{"id", fromQString(QStringLiteral("d%1").arg(d))},
                                     {"name", "部门"},
                                     {"x", x},
                                     {"y", y},
                                     {"width", 1700},
                                     {"height", 900},
                                     {"color", "#2563EB"}});
        for (int i = 0; i < perDepartment; ++i) {
            nodes.emplace_back(
                JsonObject{{"id", fromQString(QStringLiteral("n%1").arg(d * perDepartment + i))},
                           {"title", "岗位名称"},
                           {"departmentId", fromQString(QStringLiteral("d%1").arg(d))},
                           {"x", x + 48 + (i % 5) * 330.0},
                           {"y", y + 72 + (i / 5) * 200.0}});
        }
    }
    const int total = departments * perDepartment;
    for (int c = 0; c < channels; ++c) {
        int a, b;
        if (c < 6) {
            a = 0;
            b = 1 + c;
        } else if (random.bounded(10) < 9) {
            const int d = random.bounded(departments);
            a = d * perDepartment + random.bounded(perDepartment);
            b = d * perDepartment + random.bounded(perDepartment);
        } else {
            a = random.bounded(total);
            b = random.bounded(total);
        }
        edges.emplace_back(JsonObject{{"id", fromQString(QStringLiteral("e%1").arg(c))},
                                      {"sourceNodeId", fromQString(QStringLiteral("n%1").arg(a))},
                                      {"targetNodeId", fromQString(QStringLiteral("n%1").arg(b))},
                                      {"sourcePort", kPorts[random.bounded(4)]},
                                      {"targetPort", kPorts[random.bounded(4)]},
                                      {"category", kCategories[random.bounded(6)]}});
    }
    JsonObject architecture{
        {"version", 1}, {"departments", deps}, {"nodes", nodes}, {"edges", edges}};
    return std::make_shared<const SectionedDocument>(
        JsonObject{{"enterpriseArchitecture", architecture}});
}

struct Canvas
{
    EnterpriseCanvasController controller{CanvasServices{}};
    ArchitectureCanvasScene scene{&controller, ArchitectureCanvasScene::Kind::canvas};
    std::unique_ptr<ArchitectureCanvasView> view;

    explicit Canvas(WorkspaceDocument document)
    {
        QObject::connect(&controller, &EnterpriseCanvasController::recordsReset, &scene,
                         &ArchitectureCanvasScene::rebuild);
        controller.setDocument(std::move(document));
    }
    void show()
    {
        view = std::make_unique<ArchitectureCanvasView>(&controller, &scene);
        QObject::connect(&controller, &EnterpriseCanvasController::transformChanged, view.get(),
                         &ArchitectureCanvasView::applyTransform);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
};

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void settle()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Builds the controller and scene of each document once per round, the documents taking turns so
// that a busy moment of the shared machine falls on all of them; gives each one's best time in ms.
// The documents are generated beforehand and the canvases torn down outside the timing.
std::vector<double> bestBuildTimes(const std::vector<WorkspaceDocument>& documents, int rounds)
{
    std::vector<double> best(documents.size(), std::numeric_limits<double>::max());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < documents.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            auto canvas = std::make_unique<Canvas>(documents[i]);
            best[i] = std::min(best[i], msSince(timer));
        }
    }
    return best;
}

// Centres the view on scene point `at` (by default the large document's middle) at `scale`.
void centre(Canvas& canvas, double scale, QPointF at = QPointF(9000, 5000))
{
    canvas.controller.setTransform(
        ViewTransform{scale, 500 - at.x() * scale, 350 - at.y() * scale});
    settle();
}

double panStep(Canvas& canvas, double scale, int repetitions)
{
    centre(canvas, scale);
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        canvas.controller.panBy(QPointF(r % 2 ? 40 : -40, r % 2 ? 25 : -25), QSizeF(1000, 700),
                                canvas.scene.world());
        settle();
        times.push_back(msSince(timer));
    }
    return bench::median(times);
}

double fullRepaint(Canvas& canvas, double scale, int repetitions, QPointF at = QPointF(9000, 5000))
{
    centre(canvas, scale, at);
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        canvas.view->viewport()->repaint();
        times.push_back(msSince(timer));
    }
    return bench::median(times);
}

double dragStep(Canvas& canvas, int repetitions)
{
    canvas.controller.setTransform(ViewTransform{1, 0, 0});
    settle();
    canvas.controller.beginDrag(0);
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        canvas.controller.dragBy(QPointF(r % 2 ? 3 : -3, r % 2 ? 2 : -2));
        settle();
        times.push_back(msSince(timer));
    }
    canvas.controller.cancelDrag();
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    // Memory a round frees stays with the process for the next one: the larger build then pays
    // for the code, not for this virtual machine's first touch of twice as many fresh pages.
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
    const std::vector<double> builds = bestBuildTimes(
        getenv("ONLY1") ? std::vector<WorkspaceDocument>{generate(100, 5000, 7)}
            : getenv("ONLY2")
            ? std::vector<WorkspaceDocument>{generate(200, 10000, 7)}
            : std::vector<WorkspaceDocument>{generate(100, 5000, 7), generate(200, 10000, 7)},
        9);
    if (getenv("ONLY1") || getenv("ONLY2"))
        return 0;
    const double build = builds[0];
    const double doubled = builds[1];
    std::printf("scene build 2,000 positions / 5,000 channels: %.1f ms; doubled: %.1f ms (%.2fx)\n",
                build, doubled, doubled / build);

    Canvas large(generate(100, 5000, 7));
    large.show();
    for (const double scale : {0.01, 0.08, 0.3, 1.0, 1.8}) {
        std::printf("zoom %.2f: pan step %.2f ms, full repaint %.2f ms\n", scale,
                    panStep(large, scale, repetitions), fullRepaint(large, scale, repetitions));
    }

    Canvas small(generate(10, 500, 7));
    small.show();
    // The small document is one row of departments: both are compared over its middle, where
    // each shows the same departments and positions (the large one adds the channels that
    // cross from other rows).
    const QPointF firstRow(9000, 550);
    const double smallRepaint = fullRepaint(small, 1.0, repetitions, firstRow);
    const double largeRepaint = fullRepaint(large, 1.0, repetitions, firstRow);
    std::printf("zoom 1 full repaint: 200/500 %.2f ms, 2,000/5,000 %.2f ms (%.2fx)\n", smallRepaint,
                largeRepaint, largeRepaint / smallRepaint);
    const double smallDrag = dragStep(small, repetitions);
    const double largeDrag = dragStep(large, repetitions);
    std::printf("drag step, card with 6 channels: 200/500 %.3f ms, 2,000/5,000 %.3f ms (%.2fx)\n",
                smallDrag, largeDrag, largeDrag / smallDrag);
    return 0;
}
