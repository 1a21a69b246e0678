// The subject-planning snapshot, plan-list model and header counts of a large workspace (10,000
// plans, 50,000 lessons, 20,000 orders) against the parse of the same document, the same at ten
// times the size, and the plan list's refresh in place.
// Run: QT_QPA_PLATFORM=offscreen subject_planning_bench

#include "bench_stats.h"
#include "subject_planning_generator.h"

#include "core/json/json.h"
#include "core/subject_planning/subject_planning_snapshot.h"
#include "core/subject_planning/workbench_rules.h"
#include "features/subject_planning/plan_list_model.h"
#include "features/subject_planning/subject_planning_workbench_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace taliro;
using namespace taliro::subject_planning;

namespace {

struct Figures
{
    double parseMs = 0;
    double readMs = 0;  // snapshot + plan-list model + counts
};

// Builds the text once, outside the timings, then parses and reads it afresh in each run and
// returns the median of each series. Scale 10 asks for 100,000 plans, 500,000 lessons and 200,000
// orders.
Figures measure(int scale, int runs)
{
    const std::string text
        = bench::generateSubjectPlanningJson(10000 * scale, 50000 * scale, 20000 * scale);
    std::vector<double> parses, reads;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto parsed = tryParseJson(text);
        // Nanoseconds to milliseconds: 2,500,000 becomes 2.5. The move into the shared document
        // below falls between this reading and the restart, so it counts towards neither figure.
        parses.push_back(timer.nsecsElapsed() / 1e6);
        const auto document
            = std::make_shared<const SectionedDocument>(std::move(parsed->as_object()));

        timer.restart();
        const auto snapshot = SubjectPlanningSnapshot::fromBootstrap(document);
        PlanListModel model;
        // Selecting the first plan needs a non-empty plan list. The snapshot is declared before
        // the model that takes its address, so it is destroyed after it.
        model.setPlans(&snapshot, snapshot.plans().front().id);
        const QString counts = headerCounts(snapshot);
        reads.push_back(timer.nsecsElapsed() / 1e6);
        // Checked after the clock is read, so the check costs nothing in the figure; a wrong row
        // count aborts the run instead of printing a time for incomplete work.
        if (counts.isEmpty() || model.rowCount() != 10000 * scale)
            qFatal("unexpected model");
    }
    return Figures{bench::median(parses), bench::median(reads)};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Figures one = measure(1, 5);
    const Figures ten = measure(10, 3);
    std::printf("parse 10k plans:            %8.1f ms\n", one.parseMs);
    std::printf("snapshot+model+counts:      %8.1f ms  (%.2fx the parse)\n", one.readMs,
                one.readMs / one.parseMs);
    std::printf("parse 100k plans:           %8.1f ms\n", ten.parseMs);
    // The last ratio shows growth: 20 ms at 10k and 200 ms at 100k print 10.0x, which is linear.
    std::printf("snapshot+model+counts:      %8.1f ms  (%.2fx the parse; %.1fx the 10k read)\n",
                ten.readMs, ten.readMs / ten.parseMs, ten.readMs / one.readMs);

    // A refresh with a new document of the same plans: the shown page asks only for visible rows.
    const std::string text = bench::generateSubjectPlanningJson(10000, 50000, 20000);
    SubjectPlanningWorkbenchPage page(SubjectPlanningView::delivery, nullptr);
    page.resize(1280, 820);
    SubjectPlanningWorkbenchInputs inputs;
    inputs.view = SubjectPlanningView::delivery;
    inputs.document = std::make_shared<const SectionedDocument>(tryParseJson(text)->as_object());
    page.setInputs(inputs);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        qWarning("the page was not exposed; the paint figures are meaningless");
    // Renders the page once before the counter is read, so the calls of the first paint stay out
    // of the refresh figure.
    page.grab();
    const qint64 before = page.planModel()->dataCalls();
    std::vector<double> refreshes;
    for (int run = 0; run < 5; ++run) {
        // Parsed before the timer starts: the refresh time covers only taking the new document and
        // painting it.
        inputs.document
            = std::make_shared<const SectionedDocument>(tryParseJson(text)->as_object());
        QElapsedTimer timer;
        timer.start();
        page.setInputs(inputs);
        // grab() renders at once, without waiting for the event loop, so the painting falls inside
        // the timed span.
        page.grab();
        refreshes.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The divisor must match the loop's five runs. The division is whole-number: 1,203 calls print
    // as 240.
    std::printf(
        "refresh in place (shown):   %8.1f ms  data() calls per refresh: %lld of 10000 rows\n",
        bench::median(refreshes), (long long)((page.planModel()->dataCalls() - before) / 5));
    return 0;
}
