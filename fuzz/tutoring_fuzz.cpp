// Feeds arbitrary workspace documents to the tutoring (subject planning) read model and its
// reports, and checks that
//  - reading never crashes or trips a sanitizer, whatever the document holds;
//  - every plan of the document is read, each finds itself by its id (the first of an id wins),
//    and its metrics are never missing;
//  - the counts of open lessons and unscheduled payments are those of the plans' own lists;
//  - the finance list holds every order of every plan (empty objects are none there), each
//    naming its plan.
//
// Input: the document's bytes.

#include "core/subject_planning/subject_planning_reports.h"
#include "core/subject_planning/subject_planning_snapshot.h"

#include "fuzz_json.h"
#include "fuzz_target.h"

#include <memory>

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(tutoring_fuzz)
{
    std::optional<JsonObject> read = fuzz::answerObject(data, size);
    if (!read)
        return 0;
    const WorkspaceDocument document = std::make_shared<const SectionedDocument>(std::move(*read));
    const SubjectPlanningSnapshot snapshot = SubjectPlanningSnapshot::fromBootstrap(document);
    int openLessons = 0;
    int unscheduled = 0;
    for (const SubjectPlanningPlan& plan : snapshot.plans()) {
        if (!plan.raw || !plan.serviceMetrics)
            fail("a plan without its map or its metrics");
        const SubjectPlanningPlan* found = snapshot.planById(plan.id);
        if (!found || found->id != plan.id)
            fail("a plan is not found by its id");
        const auto lessons = plan.upcomingLessons();
        const auto orders = plan.paymentOrders();
        if (lessons.size() != plan.lessonMaps.size() || orders.size() != plan.orderMaps.size())
            fail("a plan's records and maps differ in number");
        for (std::size_t i = 0; i < lessons.size(); ++i) {
            if (lessons[i].isClosed() != SubjectLesson::isClosed(*plan.lessonMaps[i]))
                fail("a lesson's record and map differ on whether it took place");
            openLessons += !lessons[i].isClosed();
        }
        for (std::size_t i = 0; i < orders.size(); ++i) {
            if (orders[i].isScheduled() != SubjectPaymentOrder::isScheduled(*plan.orderMaps[i]))
                fail("an order's record and map differ on whether it is scheduled");
            unscheduled += !orders[i].isScheduled();
            if (orders[i].amountText().isEmpty())
                fail("an amount without text");
        }
    }
    if (openLessons != snapshot.pendingLessons() || unscheduled != snapshot.pendingPayments())
        fail("the counts differ from the plans' lists");

    // The reports read records as the other workspace lists do: empty objects are no records.
    std::size_t orderCount = 0;
    for (const SubjectPlanningPlan& plan : snapshot.plans()) {
        if (plan.raw->empty())
            continue;
        for (const JsonObject* order : plan.orderMaps)
            orderCount += !order->empty();
    }
    const std::vector<JsonObject> orders = subject_planning::paymentOrders(*document);
    if (orders.size() != orderCount)
        fail("the finance list lost or made up an order");
    for (const JsonObject& order : orders) {
        if (!order.contains("_planId") || !order.contains("_studentName"))
            fail("a listed order does not name its plan");
    }
    subject_planning::financeReport(*document);
    subject_planning::teacherReport(*document);
    return 0;
}
