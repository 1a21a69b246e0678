/*
 * Builds subject-planning documents by joining JSON text, with values taken from running indexes,
 * so equal arguments give equal output. The first generator writes subjects, teachers and plans,
 * and divides the lessons and orders among the plans. The second takes that finished text, reopens
 * its outer object and adds a user, training records and announcements. Both rely on the same id
 * ranges, 9 subjects and 200 teachers, so the loop limits and the matching remainders must change
 * together.
 */
#include "subject_planning_generator.h"

#include <string>

namespace taliro::bench {

namespace {

// Pads to two digits for dates and times, 7 to 07; meant for 0 to 99.
std::string two(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

// Lessons and orders exist only inside plans, so with 0 plans none are written, and the divisions
// by plans are never reached.
std::string generateSubjectPlanningJson(int plans, int lessons, int orders)
{
    static const char* const kSubjects[]
        = {"数学", "英语", "物理", "化学", "语文", "生物", "历史", "地理", "政治"};
    std::string out = R"({"availableModules":["payment-check","schedule"],"subjects":[)";
    for (int i = 0; i < 9; ++i) {
        out += (i ? "," : "");
        out += R"({"id":"sub-)" + std::to_string(i) + R"(","name":")" + kSubjects[i]
            + R"(","teacherIds":["t-)" + std::to_string(i) + R"("]})";
    }
    out += R"(],"users":[)";
    for (int i = 0; i < 200; ++i) {
        out += (i ? "," : "");
        out += R"({"id":"t-)" + std::to_string(i) + R"(","name":"老师)" + std::to_string(i)
            + R"(","role":"teacher"})";
    }
    out += R"(],"plans":[)";
    for (int p = 0; p < plans; ++p) {
        const std::string n = std::to_string(p);
        out += (p ? "," : "");
        out += R"({"id":"plan-)" + n + R"(","studentName":"学生)" + n
            + R"(","grade":"高二","status":"服务中",)"
              R"("profileStatus":")"
            + (p % 3 ? "formal" : "trial") + R"(","subjectId":"sub-)" + std::to_string(p % 9)
            + R"(","scheduleInfo":{"weekday":"周六","fixedClassTime":"2026-12-19T09:00"},)"
              R"("serviceMetrics":{"lessonCompleted":12,"lessonTotal":40,"homeworkCompleted":8,"homeworkTotal":10},)"
              R"("path":[{"name":"基础巩固","goal":"补齐核心知识点","progress":60}],"upcomingLessons":[)";
        // Neighbouring plans share a bound, so no lesson is lost or repeated and the last plan
        // ends at the total. 10 lessons over 4 plans split at 0, 2, 5, 7 and 10, giving 2, 3, 2
        // and 3. The product is computed as long to give it more room than int where long is
        // wider.
        const int lessonFrom = int(long(lessons) * p / plans),
                  lessonTo = int(long(lessons) * (p + 1) / plans);
        for (int l = lessonFrom; l < lessonTo; ++l) {
            out += (l > lessonFrom ? "," : "");
            out += R"({"id":"lesson-)" + std::to_string(l) + R"(","subjectId":"sub-)"
                + std::to_string(l % 9) + R"(","subjectName":")" + kSubjects[l % 9]
                + R"(","teacherId":"t-)" + std::to_string(l % 200)
                + R"(","teacherName":"老师","courseType":"正课","startsAt":"2026-12-19T09:00","status":")"
                + (l % 4 ? "待上课" : "已上课") + R"("})";
        }
        out += R"(],"payment":{"orders":[)";
        const int orderFrom = int(long(orders) * p / plans),
                  orderTo = int(long(orders) * (p + 1) / plans);
        for (int o = orderFrom; o < orderTo; ++o) {
            out += (o > orderFrom ? "," : "");
            // Amounts alternate between a whole number and a fraction, both unquoted, so a reader
            // meets both forms. Order 13 is dated 2026-02-14T13:13:00.
            out += R"({"id":"po-)" + std::to_string(o) + R"(","subjectName":")" + kSubjects[o % 9]
                + R"(","lessonCount":20,"amount":)" + (o % 2 ? "5600" : "5600.5")
                + R"(,"createdAt":"2026-)" + two(1 + o % 12) + "-" + two(1 + o % 28) + "T"
                + two(o % 24) + ":" + two(o % 60) + R"(:00","status":")"
                + (o % 3 ? "scheduled" : "finance_pending")
                + R"(","paymentMethodName":"微信企业收款码"})";
        }
        // Closes the orders array, the payment object and the plan.
        out += "]}}";
    }
    out += R"(],"lessonFeedbacks":[)";
    // One feedback for each full ten plans: 25 plans give two, for plan-0 and plan-10, and fewer
    // than 10 give none. The plan referred to is always present.
    for (int f = 0; f < plans / 10; ++f) {
        out += (f ? "," : "");
        out += R"({"id":"lf-)" + std::to_string(f) + R"(","planId":"plan-)" + std::to_string(f * 10)
            + R"(","subjectName":"数学","lessonNo":3,"content":"课堂表现良好"})";
    }
    out += R"(],"riskItems":[]})";
    return out;
}

std::string generateTutoringRecordsJson(int plans, int lessons, int orders, int trainingRecords,
                                        int announcements)
{
    static const char* const kStages[] = {"笔试", "试讲", "跟课", "独立授课"};
    static const char* const kStates[] = {"通过", "待考核", "未通过", "补训中", ""};
    std::string out = generateSubjectPlanningJson(plans, lessons, orders);
    // Works only while the base document ends in its closing brace with nothing after it, not even
    // a newline.
    out.pop_back();  // the closing brace
    out += R"(,"user":{"id":"t-0","name":"老师0","role":"admin"},"trainingRecords":[)";
    for (int i = 0; i < trainingRecords; ++i) {
        const std::string n = std::to_string(i);
        out += (i ? "," : "");
        // The shifts by 1 and 2 make the exam, lesson and status fields take three different
        // entries of kStates. Stages cycle by 4 and states by 5, so 20 records cover each pairing
        // of stage and written exam.
        out += R"({"id":"tr-)" + n + R"(","userId":"t-)" + std::to_string(i % 200)
            + R"(","intendedSubjectId":"sub-)" + std::to_string(i % 9) + R"(","stage":")"
            + kStages[i % 4] + R"(","writtenExam":")" + kStates[i % 5] + R"(","demoLesson":")"
            + kStates[(i + 1) % 5] + R"(","status":")" + kStates[(i + 2) % 5]
            + R"(","teachingHours":)" + std::to_string(i % 120) + "}";
    }
    out += R"(],"globalAnnouncements":[)";
    // "published" is listed twice, so half of each run of four announcements is published.
    static const char* const kStatus[] = {"published", "draft", "retracted", "published"};
    for (int i = 0; i < announcements; ++i) {
        const std::string n = std::to_string(i);
        out += (i ? "," : "");
        // Old scores lie in 60 to 89 and new ones in 90 to 99, so each announcement shows a gain:
        // number 35 goes from 65 to 95.
        out += R"({"id":"an-)" + n + R"(","status":")" + kStatus[i % 4] + R"(","studentName":"学生)"
            + n + R"(","subjectId":"sub-)" + std::to_string(i % 9)
            + R"(","subjectName":"数学","originalScore":)" + std::to_string(60 + i % 30)
            + R"(,"newScore":)" + std::to_string(90 + i % 10)
            + R"(,"title":"成绩提升喜报","description":"经过一学期的努力，成绩显著提升","date":"2026-)"
            + two(1 + i % 12) + "-" + two(1 + i % 28) + R"("})";
    }
    // Closes the announcements and the outer object whose brace was removed above.
    out += "]}";
    return out;
}

}  // namespace taliro::bench
