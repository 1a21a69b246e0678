// The student plans page and the classroom over a large workspace (10,000 plans with lessons,
// orders, three assignments each and a lesson feedback for every other plan): reading the plans
// and filling the plans list model, and the classroom's rows (controller, plan list and cards),
// each against the parse of the same document; the same at ten times the size; a search
// keystroke over 10,000 plans; and a refresh of the shown page (data() asked only for visible
// rows, the editor kept).
// Run: QT_QPA_PLATFORM=offscreen plans_bench

#include "bench_stats.h"
#include "subject_planning_generator.h"

#include "core/json/json.h"
#include "core/json/lenient.h"
#include "core/plans/plans_controller.h"
#include "core/subject_planning/classroom_controller.h"
#include "features/subject_planning/classroom_lists.h"
#include "features/plans/plan_editor.h"
#include "features/plans/plans_page.h"
#include "features/plans/student_plan_list.h"

#include "core/api/api_client.h"

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace taliro;
using namespace taliro::plans;

namespace {

struct Figures
{
    double parseMs = 0;
    double readMs = 0;  // plans read, searchable texts, list model filled
    double classroomMs = 0;  // the classroom's snapshot, plan list and the shown plan's cards
};

// The generated workspace with the classroom's records: three assignments per plan (one in each
// status) and a lesson feedback for every other plan.
std::string withClassroomRecords(const std::string& text)
{
    JsonObject document = tryParseJson(text)->as_object();
    JsonArray feedbacks;
    int n = 0;
    for (JsonValue& entry : document["plans"].as_array()) {
        JsonObject& plan = entry.as_object();
        JsonArray assignments;
        const char* statuses[] = {"待提交", "已提交", "已批改"};
        for (int a = 0; a < 3; ++a) {
            assignments.push_back(JsonObject{
                {"id", "as-" + std::to_string(n) + "-" + std::to_string(a)},
                {"title", "专题练习"},
                {"status", statuses[a]},
                {"due", "2026-12-22 20:00"},
                {"attachments", JsonArray{JsonObject{{"name", "讲义.pdf"}, {"url", "/u/1"}}}}});
        }
        plan["assignments"] = std::move(assignments);
        const JsonArray* lessons = arrayOrNull(field(plan, "upcomingLessons"));
        if (n % 2 == 0 && lessons && !lessons->empty()) {
            feedbacks.push_back(JsonObject{{"id", "lf-" + std::to_string(n)},
                                           {"planId", field(plan, "id")},
                                           {"lessonId", field(lessons->front().as_object(), "id")},
                                           {"aiDraft", "课堂表现良好，继续保持。"},
                                           {"sent", n % 4 == 0}});
        }
        ++n;
    }
    document["lessonFeedbacks"] = std::move(feedbacks);
    return toJsonText(document);
}

Figures measure(int scale, int runs)
{
    const std::string text = withClassroomRecords(
        bench::generateSubjectPlanningJson(10000 * scale, 50000 * scale, 20000 * scale));
    std::vector<double> parses, reads, classrooms;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto parsed = tryParseJson(text);
        parses.push_back(timer.nsecsElapsed() / 1e6);
        const auto document
            = std::make_shared<const SectionedDocument>(std::move(parsed->as_object()));

        timer.restart();
        PlansController controller;
        StudentPlanListModel model(&controller);
        QObject::connect(&controller, &PlansController::shownChanged, &model,
                         &StudentPlanListModel::update);
        controller.setInputs({document, {}, {}});
        reads.push_back(timer.nsecsElapsed() / 1e6);
        if (model.rowCount() != 10000 * scale)
            qFatal("unexpected model");

        timer.restart();
        subject_planning::ClassroomController classroom;
        classroom.setInputs({document, {}, {}, {}});
        classroom.setTab(subject_planning::ClassroomController::assignmentsTab);
        subject_planning::ClassroomPlanModel plans;
        plans.setPlans(classroom.snapshot().plans(), classroom.selectedPlanId());
        subject_planning::ClassroomCardModel cards;
        cards.setCards(classroom.assignmentCards());
        classrooms.push_back(timer.nsecsElapsed() / 1e6);
        if (plans.rowCount() != 10000 * scale || cards.rowCount() != 3)
            qFatal("unexpected classroom rows");
    }
    return Figures{bench::median(parses), bench::median(reads), bench::median(classrooms)};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Figures one = measure(1, 5);
    const Figures ten = measure(10, 3);
    std::printf("parse 10k plans:            %8.1f ms\n", one.parseMs);
    std::printf("plans + list model:         %8.1f ms  (%.2fx the parse)\n", one.readMs,
                one.readMs / one.parseMs);
    std::printf("classroom rows:             %8.1f ms  (%.2fx the parse)\n", one.classroomMs,
                one.classroomMs / one.parseMs);
    std::printf("parse 100k plans:           %8.1f ms  (%.1fx the 10k parse)\n", ten.parseMs,
                ten.parseMs / one.parseMs);
    std::printf("plans + list model:         %8.1f ms  (%.2fx the parse; %.1fx the 10k read)\n",
                ten.readMs, ten.readMs / ten.parseMs, ten.readMs / one.readMs);
    std::printf("classroom rows:             %8.1f ms  (%.2fx the parse; %.1fx the 10k rows)\n",
                ten.classroomMs, ten.classroomMs / ten.parseMs, ten.classroomMs / one.classroomMs);

    const std::string text = bench::generateSubjectPlanningJson(10000, 50000, 20000);
    PlansPage page(nullptr);
    page.resize(1280, 860);
    WorkspaceDocument document
        = std::make_shared<const SectionedDocument>(tryParseJson(text)->as_object());
    page.setInputs(PlansInputs{{document}});
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        qWarning("the page was not exposed; the paint figures are meaningless");
    page.grab();

    // One keystroke each: the query grows by a character, then shrinks again.
    const QStringList queries{"学", "学生", "学生1", "学生12", "学生1", "学生", "高", "高二"};
    std::vector<double> searches;
    for (const QString& query : queries) {
        QElapsedTimer timer;
        timer.start();
        page.searchField()->setText(query);
        searches.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("search keystroke, 10k plans:%8.2f ms  (median; slowest %.2f ms)\n",
                bench::median(searches), *std::max_element(searches.begin(), searches.end()));
    page.searchField()->clear();

    // A refresh with a new document of the same plans.
    PlanEditor* editor = page.editor();
    const qint64 before = page.model()->dataCalls();
    std::vector<double> refreshes;
    for (int run = 0; run < 5; ++run) {
        document = std::make_shared<const SectionedDocument>(tryParseJson(text)->as_object());
        QElapsedTimer timer;
        timer.start();
        page.setInputs(PlansInputs{{document}});
        page.grab();
        refreshes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("refresh in place (shown):   %8.1f ms  data() calls per refresh: %lld of 10000 "
                "rows; editor %s\n",
                bench::median(refreshes), (long long)((page.model()->dataCalls() - before) / 5),
                page.editor() == editor ? "kept" : "REBUILT");
    return 0;
}
