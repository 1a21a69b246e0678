/*
 * Reads the workspace document into plans, teachers, feedbacks, risks and enabled modules for the
 * rest of the program to query. Small tolerant readers turn missing or oddly typed JSON into
 * fallbacks and empty collections, and the record builders and the snapshot are written on top of
 * them. Building a snapshot first stores the document, then collects the plans and their pending
 * counts, then gathers teacher ids from several sections, and only after that picks the teachers
 * among the users. Plans and the snapshot keep pointers into the document instead of copies, so
 * they depend on the document the snapshot holds. Lesson and order records, by contrast, copy
 * their texts and are built on demand.
 */
#include "core/subject_planning/subject_planning_snapshot.h"

#include <algorithm>

#include "core/json/numbers.h"

#include <initializer_list>
#include <string>
#include <unordered_set>
#include <string_view>

namespace taliro {

namespace subject_planning {

namespace {

// True when the UTF-8 text may start or end with white space (ASCII, or one of the few multi-byte
// spaces such as U+00A0, U+2003 or U+3000, whose lead bytes are C2, E1, E2 and E3), so it must be
// trimmed as a QString. Chinese characters lead with E4 to E9 and need no trimming.
bool mayNeedTrimming(boost::json::string_view text)
{
    // A lead byte from E1 to E3 also starts many characters that are not spaces, such as "。" (E3
    // 80 82). Such a text merely takes the slower path through QString, with the same result.
    const auto spaceLead
        = [](unsigned char byte) { return byte == 0xC2 || (byte >= 0xE1 && byte <= 0xE3); };
    // The text must not be empty: front() here and size() - 1 below both rely on it, so callers
    // test for empty first.
    const auto first = static_cast<unsigned char>(text.front());
    if (first <= 0x20 || spaceLead(first))
        return true;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character. For a
    // text ending in U+3000 (E3 80 80) it passes two bytes and stops at E3, which asks for
    // trimming.
    std::size_t lead = text.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    const auto last = static_cast<unsigned char>(text[lead]);
    return last <= 0x20 || spaceLead(last);
}

}  // namespace

// The trimmed text of a value, or `fallback` when it is null or blank. Values that are not strings
// go through their text form, so a numeric id can be read like a textual one.
QString text(const JsonValue& value, const QString& fallback)
{
    if (value.is_null())
        return fallback;
    if (const auto* string = value.if_string()) {
        // Has to come before mayNeedTrimming, which reads the first byte.
        if (string->empty())
            return fallback;
        // A non-empty text without outer white space cannot be blank, so it is converted directly,
        // with no trimming and no second look at the fallback.
        if (!mayNeedTrimming(*string))
            return toQString(*string);
    }
    const QString trimmed = textOf(value).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// The trimmed, non-blank entries of a list in order of first appearance, each once: ["a", " a ",
// ""] gives just "a". Anything but a list gives an empty result. The duplicate test scans the
// result so far, which suits short lists of codes and ids.
QStringList strings(const JsonValue& value)
{
    QStringList out;
    const JsonArray* list = arrayOrNull(value);
    if (!list)
        return out;
    for (const JsonValue& element : *list) {
        const QString entry = textOf(element).trimmed();
        if (!entry.isEmpty() && !out.contains(entry))
            out.append(entry);
    }
    return out;
}

const JsonObject& map(const JsonValue& value)
{
    // Static, so the reference returned for a value that is no object stays valid, and lookups can
    // be chained through missing levels without null checks.
    static const JsonObject kEmpty;
    const JsonObject* object = objectOrNull(value);
    return object ? *object : kEmpty;
}

// Pointers to the objects of a list, in list order and valid as long as the list is. Other
// elements are skipped, so a position in the result need not be the position in the list.
std::vector<const JsonObject*> maps(const JsonValue& value)
{
    std::vector<const JsonObject*> out;
    const JsonArray* list = arrayOrNull(value);
    if (!list)
        return out;
    out.reserve(list->size());
    for (const JsonValue& element : *list) {
        if (const JsonObject* object = objectOrNull(element))
            out.push_back(object);
    }
    return out;
}

// Brings an amount to a JSON number: a signed integer stays as it is, other values are parsed from
// their text form, and what does not parse becomes 0.
JsonValue number(const JsonValue& value)
{
    if (value.is_int64())
        return value;
    const QString form = value.is_null() ? QString() : textOf(value);
    // Whole numbers are tried first, so "1200" becomes the integer 1200 and not a double; "99.5"
    // falls through to the decimal parse.
    if (const auto whole = parseWholeNumber(QStringView(form)))
        return JsonValue(std::int64_t(*whole));
    if (const auto decimal = parseDecimalNumber(QStringView(form)))
        return JsonValue(*decimal);
    return JsonValue(std::int64_t(0));
}

// Stricter than reportInteger: a real 2.0 gives 0 here, while that function cuts it to 2.
qint64 integer(const JsonValue& value)
{
    if (value.is_int64())
        return value.get_int64();
    if (!value.is_string() && !value.is_uint64())
        return 0;  // reals, flags, null, lists and maps have no whole-number text form
    return parseWholeNumber(value).value_or(0);
}

}  // namespace subject_planning

namespace {

using namespace subject_planning;

// The first of `keys` whose value is present and not null, trimmed; `fallback` when that value
// is blank or no key has one. A blank first value does not fall through to a later key.
QString firstPresent(const JsonObject& map, std::initializer_list<std::string_view> keys,
                     const QString& fallback)
{
    for (const std::string_view key : keys) {
        const JsonValue& value = field(map, key);
        // With "id" blank and "lessonId" set to "L2", the result is the fallback, not "L2".
        if (!value.is_null())
            return text(value, fallback);
    }
    return fallback;
}

bool containsAny(const QStringList& values, std::initializer_list<QLatin1String> wanted)
{
    for (const QLatin1String& code : wanted) {
        if (values.contains(code))
            return true;
    }
    return false;
}

// Any one sign is enough: the flag, a known id, a permission or a module. The tests only ever add,
// so "canTeach": false does not rule a user out; the later signs still count.
bool isTeacher(const JsonObject& user, const std::unordered_set<std::string>& knownTeacherIds)
{
    const JsonValue& canTeach = field(user, "canTeach");
    if (canTeach.is_bool() && canTeach.get_bool())
        return true;
    if (knownTeacherIds.contains(text(field(user, "id")).toStdString()))
        return true;
    const JsonValue& permissions = field(user, "permissions");
    // "permissionCodes" is read only when "permissions" is null; an empty "permissions" list is
    // taken as it is.
    const QStringList codes
        = strings(permissions.is_null() ? field(user, "permissionCodes") : permissions);
    if (containsAny(codes,
                    {QLatin1String("classroom.teach"), QLatin1String("lesson.teach"),
                     QLatin1String("schedule.receive"), QLatin1String("feedback.create")}))
        return true;
    return containsAny(strings(field(user, "moduleIds")),
                       {QLatin1String("trial-class"), QLatin1String("schedule"),
                        QLatin1String("classroom"), QLatin1String("feedback")});
}

// Compares the text form as it stands, without trimming, and walks all entries on each call.
int countByPlan(const std::vector<const JsonObject*>& entries, const QString& planId)
{
    int count = 0;
    for (const JsonObject* entry : entries) {
        if (textOf(field(*entry, "planId")) == planId)
            ++count;
    }
    return count;
}

}  // namespace

SubjectLesson SubjectLesson::fromJson(const JsonObject& map)
{
    SubjectLesson lesson;
    lesson.id = idOf(map);
    lesson.subjectId = text(field(map, "subjectId"));
    lesson.subjectName = text(field(map, "subjectName"), QStringLiteral("未指定学科"));
    lesson.teacherId = text(field(map, "teacherId"));
    lesson.teacherName = text(field(map, "teacherName"), QStringLiteral("待分配老师"));
    lesson.courseType
        = firstPresent(map, {"courseType", "lessonType", "type"}, QStringLiteral("课程"));
    lesson.startsAt
        = firstPresent(map, {"startsAt", "fixedClassTime", "time"}, QStringLiteral("待排课"));
    // The same keys in the same order as in the static isClosed, so the record and the raw map are
    // judged by the same value. The fallback holds none of the closing words, so a lesson without
    // a status is open in both.
    lesson.status
        = firstPresent(map, {"status", "roomStatus", "attendanceStatus"}, QStringLiteral("待上课"));
    return lesson;
}

// fromJson and lessonMap both take the id from here, so a record's id leads back to its map.
QString SubjectLesson::idOf(const JsonObject& map)
{
    return firstPresent(map, {"id", "lessonId", "scheduleId"}, {});
}

// The verdict on the raw map, without building a record. The first of the three keys that is not
// null decides alone: "status" set to "进行中" beside "roomStatus" set to "已结束" is still open.
bool SubjectLesson::isClosed(const JsonObject& map)
{
    for (const std::string_view key : {"status", "roomStatus", "attendanceStatus"}) {
        const JsonValue& value = field(map, key);
        if (value.is_null())
            continue;
        // Read as the record reads it: a text as it is (trimming never changes whether it holds
        // the words), anything else in its text form, whose keys and texts may hold them.
        const auto* status = value.if_string();
        // Owns the bytes that the view below refers to when the value is not a string, so it must
        // live as long as that view.
        const std::string form = status ? std::string() : textForm(value);
        const std::string_view bytes
            = status ? std::string_view(status->data(), status->size()) : std::string_view(form);
        // A search by bytes is enough, since a valid UTF-8 word can match only at a character
        // boundary. The word may stand anywhere, so "本次已完成" counts as closed.
        for (const std::string_view word : {"已完成", "已结束", "已上课", "已消课"}) {
            if (bytes.find(word) != std::string_view::npos)
                return true;
        }
        return false;
    }
    return false;
}

bool SubjectLesson::isClosed() const
{
    for (const char16_t* word : {u"已完成", u"已结束", u"已上课", u"已消课"}) {
        if (status.contains(QStringView(word)))
            return true;
    }
    return false;
}

SubjectPaymentOrder SubjectPaymentOrder::fromJson(const JsonObject& map)
{
    SubjectPaymentOrder order;
    order.id = idOf(map);
    order.subjectName = text(field(map, "subjectName"), QStringLiteral("未指定学科"));
    order.paymentMethodName = text(field(map, "paymentMethodName"));
    order.status = text(field(map, "status"), QStringLiteral("finance_pending"));
    order.lessonCount = integer(field(map, "lessonCount"));
    // Kept as a JSON number, so a whole amount stays an integer; a missing one becomes 0.
    order.amount = number(field(map, "amount"));
    return order;
}

QString SubjectPaymentOrder::idOf(const JsonObject& map)
{
    return text(field(map, "id"));
}

// Answers from the raw map. The usual text is compared as bytes, and only one with possible outer
// white space is converted, so " scheduled " counts as well.
bool SubjectPaymentOrder::isScheduled(const JsonObject& map)
{
    const auto* status = field(map, "status").if_string();
    if (!status || status->empty())
        return false;
    if (!mayNeedTrimming(*status))
        return *status == "scheduled";
    return text(field(map, "status")) == QLatin1String("scheduled");
}

QString SubjectPaymentOrder::amountText() const
{
    return textOf(amount);
}

// Copies the texts but only points to the nested objects, so `map` must outlive the plan.
SubjectPlanningPlan SubjectPlanningPlan::fromJson(const JsonObject& map)
{
    SubjectPlanningPlan plan;
    plan.raw = &map;
    plan.id = text(field(map, "id"));
    plan.studentName = text(field(map, "studentName"), QStringLiteral("未命名学生"));
    const JsonValue& grade = field(map, "grade");
    // The profile's grade stands in only for a null grade; a blank one gives the fallback text
    // instead.
    plan.grade
        = text(grade.is_null() ? field(subject_planning::map(field(map, "studentProfile")), "grade")
                               : grade,
               QStringLiteral("待设置"));
    plan.status = text(field(map, "status"), QStringLiteral("进行中"));
    plan.profileStatus = text(field(map, "profileStatus"), QStringLiteral("trial"));
    plan.subjectId = text(field(map, "subjectId"));
    plan.orderMaps = maps(field(subject_planning::map(field(map, "payment")), "orders"));
    plan.lessonMaps = maps(field(map, "upcomingLessons"));
    plan.assignments = maps(field(map, "assignments"));
    plan.path = maps(field(map, "path"));
    // Not null even when the plan has no metrics: it then points to the shared empty object.
    plan.serviceMetrics = &subject_planning::map(field(map, "serviceMetrics"));
    plan.archiveFiles = maps(field(map, "archiveFiles"));
    return plan;
}

std::vector<SubjectPaymentOrder> SubjectPlanningPlan::paymentOrders() const
{
    std::vector<SubjectPaymentOrder> orders;
    orders.reserve(orderMaps.size());
    for (const JsonObject* order : orderMaps)
        orders.push_back(SubjectPaymentOrder::fromJson(*order));
    return orders;
}

// The first order with this id wins when ids repeat; null when none has it. The pointer leads into
// the document.
const JsonObject* SubjectPlanningPlan::orderMap(const QString& id) const
{
    const auto found
        = std::find_if(orderMaps.begin(), orderMaps.end(), [&id](const JsonObject* order) {
              return SubjectPaymentOrder::idOf(*order) == id;
          });
    return found == orderMaps.end() ? nullptr : *found;
}

const JsonObject* SubjectPlanningPlan::lessonMap(const QString& id) const
{
    const auto found
        = std::find_if(lessonMaps.begin(), lessonMaps.end(), [&id](const JsonObject* lesson) {
              return SubjectLesson::idOf(*lesson) == id;
          });
    return found == lessonMaps.end() ? nullptr : *found;
}

bool SubjectPlanningPlan::hasOrder(const QString& id) const
{
    return orderMap(id) != nullptr;
}

bool SubjectPlanningPlan::hasLesson(const QString& id) const
{
    return lessonMap(id) != nullptr;
}

bool SubjectPlanningPlan::hasAssignment(const QString& id) const
{
    return std::any_of(assignments.begin(), assignments.end(), [&id](const JsonObject* assignment) {
        return text(field(*assignment, "id")) == id;
    });
}

std::vector<SubjectLesson> SubjectPlanningPlan::upcomingLessons() const
{
    std::vector<SubjectLesson> lessons;
    lessons.reserve(lessonMaps.size());
    for (const JsonObject* lesson : lessonMaps)
        lessons.push_back(SubjectLesson::fromJson(*lesson));
    return lessons;
}

// Everything collected here points into the document that m_document keeps alive.
SubjectPlanningSnapshot SubjectPlanningSnapshot::fromBootstrap(WorkspaceDocument document)
{
    SubjectPlanningSnapshot snapshot;
    // A null document is replaced by an empty one, so the reading below needs no special case.
    if (!document)
        document = std::make_shared<const SectionedDocument>();
    snapshot.m_document = std::move(document);
    // Bound to the stored document, because the parameter has been moved from by now.
    const SectionedDocument& bootstrap = *snapshot.m_document;

    const auto planMaps = maps(field(bootstrap, "plans"));
    snapshot.m_plans.reserve(planMaps.size());
    for (const JsonObject* plan : planMaps) {
        snapshot.m_plans.push_back(SubjectPlanningPlan::fromJson(*plan));
        // Counted on the raw maps, which spares building a record per lesson and order. A lesson
        // without a status counts as pending, and so does every order whose status is not
        // "scheduled".
        for (const JsonObject* lesson : snapshot.m_plans.back().lessonMaps)
            snapshot.m_pendingLessons += SubjectLesson::isClosed(*lesson) ? 0 : 1;
        for (const JsonObject* order : snapshot.m_plans.back().orderMaps)
            snapshot.m_pendingPayments += SubjectPaymentOrder::isScheduled(*order) ? 0 : 1;
    }
    snapshot.m_subjects = maps(field(bootstrap, "subjects"));

    // Ids as UTF-8: the lessons' ids are mostly taken straight from the document's texts.
    std::unordered_set<std::string> teacherIds;
    const auto addId = [&teacherIds](const QString& id) {
        // Empty ids stay out of the set; otherwise every user without an id would pass for a known
        // teacher.
        if (!id.isEmpty())
            teacherIds.insert(id.toStdString());
    };
    for (const JsonObject* slot : maps(field(bootstrap, "teacherAvailability"))) {
        const JsonValue& teacherId = field(*slot, "teacherId");
        addId(text(teacherId.is_null() ? field(*slot, "userId") : teacherId));
    }
    for (const JsonObject* subject : snapshot.m_subjects) {
        for (const QString& id : strings(field(*subject, "teacherIds")))
            addId(id);
    }
    for (const SubjectPlanningPlan& plan : snapshot.m_plans) {
        for (const JsonObject* lesson : plan.lessonMaps) {
            const JsonValue& teacherId = field(*lesson, "teacherId");
            const auto* id = teacherId.if_string();
            // Inserts the bytes directly when trimming would change nothing, which gives the same
            // key as the route through QString. The empty test must precede mayNeedTrimming.
            if (id && !id->empty() && !mayNeedTrimming(*id))
                teacherIds.emplace(id->data(), id->size());
            else
                addId(text(teacherId));
        }
    }
    for (const SubjectPlanningPlan& plan : snapshot.m_plans)
        addId(text(field(*plan.raw, "teacherId")));
    // Comes after all the id sources, because isTeacher needs the complete set: an id added later
    // would not be seen.
    for (const JsonObject* user : maps(field(bootstrap, "users"))) {
        if (isTeacher(*user, teacherIds))
            snapshot.m_teachers.push_back(user);
    }

    snapshot.m_lessonFeedbacks = maps(field(bootstrap, "lessonFeedbacks"));
    snapshot.m_riskItems = maps(field(bootstrap, "riskItems"));

    const JsonValue& available = field(bootstrap, "availableModules");
    // The tenant's setting is used only when "availableModules" is null; an empty list there means
    // no modules.
    snapshot.m_enabledModules = strings(
        available.is_null() ? field(map(field(bootstrap, "tenantSettings")), "enabledModules")
                            : available);
    return snapshot;
}

// The pointer refers to an element of m_plans, so it must not outlive this snapshot.
const SubjectPlanningPlan* SubjectPlanningSnapshot::planById(const QString& id) const
{
    for (const SubjectPlanningPlan& plan : m_plans) {
        if (plan.id == id)
            return &plan;
    }
    return nullptr;
}

int SubjectPlanningSnapshot::feedbackCount(const QString& planId) const
{
    return countByPlan(m_lessonFeedbacks, planId);
}

// Uses the same comparison as feedbackCount, so the size of the result equals that count; entries
// keep the document's order.
std::vector<const JsonObject*> SubjectPlanningSnapshot::feedbacksOf(const QString& planId) const
{
    std::vector<const JsonObject*> out;
    for (const JsonObject* entry : m_lessonFeedbacks) {
        if (textOf(field(*entry, "planId")) == planId)
            out.push_back(entry);
    }
    return out;
}

int SubjectPlanningSnapshot::riskCount(const QString& planId) const
{
    return countByPlan(m_riskItems, planId);
}

}  // namespace taliro
