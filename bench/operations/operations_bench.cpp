// The resource library and supervision reads of a large workspace (the subject-planning document
// of 10,000 plans plus 10,000 resources) against the parse of the same document, the same at ten
// times the size, and a refresh of the shown resource list in place.
// Run: QT_QPA_PLATFORM=offscreen operations_bench

#include "bench_stats.h"
#include "subject_planning_generator.h"

#include "core/json/json.h"
#include "core/subject_planning/operations_controller.h"
#include "features/subject_planning/resource_list_model.h"
#include "features/subject_planning/resource_list_view.h"
#include "features/subject_planning/subject_planning_operations_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace taliro;
using namespace taliro::subject_planning;

namespace {

// Takes the generator's JSON and splices two arrays into it as plain text, so one parse covers
// everything. Both splices depend on the shape of that text: its root object must already have a
// member, because the library starts with a comma, and it must hold an empty riskItems array
// written without a space. At scale 10 this gives 100,000 resources and as many alerts.
std::string generateDocument(int scale)
{
    std::string text
        = bench::generateSubjectPlanningJson(10000 * scale, 50000 * scale, 20000 * scale);
    const char* categories[] = {"课件", "真题", "专题", "技巧", "套卷"};
    std::string library = ",\"resourceCategories\":[\"课件\",\"真题\",\"专题\",\"技巧\",\"套卷\"],"
                          "\"resourceLibrary\":[";
    const int count = 10000 * scale;
    for (int i = 0; i < count; ++i) {
        if (i)
            library += ',';
        // The moduli decide how much the filters in measure() can find: i % 8 picks the subject, i
        // % 97 the number in the preview. Subject sub-3 and "第 7 讲" first meet at i = 395 and then
        // every 8 * 97 = 776 records, so 13 of 10,000 records carry both, and 129 of 100,000.
        library += "{\"id\":\"res-" + std::to_string(i) + "\",\"title\":\"资料 " + std::to_string(i)
            + " 函数与导数讲义\",\"subjectId\":\"sub-" + std::to_string(i % 8)
            + "\",\"category\":\"" + categories[i % 5] + "\",\"contentPreview\":\"第 "
            + std::to_string(i % 97)
            + " 讲例题与练习\",\"updatedAt\":\"2026-12-14 21:05\",\"fileStorageName\":\"s"
            + std::to_string(i) + "\",\"fileOriginalName\":\"讲义" + std::to_string(i)
            + ".pdf\",\"fileSize\":" + std::to_string(1000 + i * 37) + "}";
    }
    library += "]";
    // The last brace closes the root object, so the new members become its final ones.
    text.insert(text.rfind('}'), library);
    // One supervision alert per resource, on the plans in turn.
    std::string risks = "\"riskItems\":[";
    for (int i = 0; i < count; ++i) {
        if (i)
            risks += ',';
        // The modulus equals count, so no plan gets a second alert. Every third alert, starting
        // with i = 0, has level 高 and the two after it 中.
        risks += "{\"id\":\"risk-" + std::to_string(i) + "\",\"planId\":\"plan-"
            + std::to_string(i % (10000 * scale)) + "\",\"level\":\"" + (i % 3 ? "中" : "高")
            + "\",\"type\":\"作业预警\",\"reason\":\"作业未提交\"}";
    }
    risks += "]";
    const std::string empty = "\"riskItems\":[]";
    // Replacing the empty array avoids a second riskItems key in the same object. Without a match,
    // find() would return npos and replace() would throw std::out_of_range.
    text.replace(text.find(empty), empty.size(), risks);
    return text;
}

// Medians over the runs of one measure() call, so each read can be set against the parse of the
// same text.
struct Figures
{
    double parseMs = 0;
    double resourcesMs = 0;  // controller inputs + filter by subject and query
    double supervisionMs = 0;  // snapshot + counts + alert cards
    size_t listed = 0;
};

Figures measure(int scale, int runs)
{
    // Built once, outside the timers. Each run parses it again, so its controllers get a document
    // no earlier run has used.
    const std::string text = generateDocument(scale);
    std::vector<double> parses, resources, supervision;
    size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto parsed = tryParseJson(text);
        parses.push_back(timer.nsecsElapsed() / 1e6);
        // Wrapping the parsed object falls between two timings and counts towards neither.
        const auto document
            = std::make_shared<const SectionedDocument>(std::move(parsed->as_object()));

        timer.restart();
        // Construction is timed too: the figure covers a controller going from nothing to a
        // filtered list.
        OperationsController library(SubjectPlanningOperationsView::resources);
        library.setInputs({document, {}, {}, {}, {}});
        library.setSubjectFilter(QStringLiteral("sub-3"));
        library.setSearch(QStringLiteral("第 7 讲"));
        resources.push_back(timer.nsecsElapsed() / 1e6);
        listed = library.listedRows().size();

        timer.restart();
        OperationsController alerts(SubjectPlanningOperationsView::supervision);
        alerts.setInputs({document, {}, {}, {}, {}});
        supervision.push_back(timer.nsecsElapsed() / 1e6);
        // An empty result would give fast but meaningless figures, so it ends the program. Both
        // timings are already stored, so these calls add nothing to them.
        if (alerts.counts().all == 0 || library.listedRows().empty())
            qFatal("unexpected document");
    }
    return Figures{bench::median(parses), bench::median(resources), bench::median(supervision),
                   listed};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Figures one = measure(1, 5);
    const Figures ten = measure(10, 3);
    std::printf("parse (10k plans, 10k resources):   %8.1f ms\n", one.parseMs);
    std::printf("resources + filter (%zu listed):    %8.1f ms  (%.2fx the parse)\n", one.listed,
                one.resourcesMs, one.resourcesMs / one.parseMs);
    std::printf("supervision counts + cards:         %8.1f ms  (%.2fx the parse)\n",
                one.supervisionMs, one.supervisionMs / one.parseMs);
    std::printf("parse (10x):                        %8.1f ms\n", ten.parseMs);
    // Reads are compared with the parse at their own scale and with the same read at scale 1,
    // where a cost linear in size shows as about 10x.
    std::printf(
        "resources + filter (10x):           %8.1f ms  (%.2fx the parse; %.1fx the 1x read)\n",
        ten.resourcesMs, ten.resourcesMs / ten.parseMs, ten.resourcesMs / one.resourcesMs);
    std::printf(
        "supervision (10x):                  %8.1f ms  (%.2fx the parse; %.1fx the 1x read)\n",
        ten.supervisionMs, ten.supervisionMs / ten.parseMs, ten.supervisionMs / one.supervisionMs);

    // A refresh with a new document of the same resources: only visible rows are asked for.
    const std::string text = generateDocument(1);
    SubjectPlanningOperationsPage page(SubjectPlanningOperationsView::resources, nullptr);
    page.resize(1180, 820);
    SubjectPlanningOperationsInputs inputs;
    inputs.view = SubjectPlanningOperationsView::resources;
    inputs.document = std::make_shared<const SectionedDocument>(tryParseJson(text)->as_object());
    page.setInputs(inputs);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        qWarning("the page was not exposed; the paint figures are meaningless");
    // grab() renders at once, so the data() calls of this first painting are made before the
    // counter is read.
    page.grab();
    const qint64 before = page.resourceList()->resourceModel()->dataCalls();
    std::vector<double> refreshes;
    for (int run = 0; run < 5; ++run) {
        // Parsing stays outside the timer: only handing over the new object and rendering the page
        // are measured.
        inputs.document
            = std::make_shared<const SectionedDocument>(tryParseJson(text)->as_object());
        QElapsedTimer timer;
        timer.start();
        page.setInputs(inputs);
        page.grab();
        refreshes.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The counter runs on across all five refreshes, hence the division by 5, which drops any
    // remainder.
    std::printf("refresh in place (shown):           %8.1f ms  data() calls per refresh: %lld of "
                "10000 rows\n",
                bench::median(refreshes),
                (long long)((page.resourceList()->resourceModel()->dataCalls() - before) / 5));
    return 0;
}
