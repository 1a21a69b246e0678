/*
 * Computes what the classroom may do, shows and sends, as functions of their arguments with no
 * state beyond constant tables. ClassroomDecisions::of reads the user's rights from the document,
 * and the card builders combine them with a plan's records to choose texts and buttons. What the
 * user enters goes through the check functions, whose payloads the body builders turn into JSON,
 * while the path builders refuse ids that cannot be a path segment. Some status texts link these
 * steps: the one reviewBody writes is the one assignmentCards shows as done.
 */
#include "core/subject_planning/classroom_rules.h"

#include "core/api/path_segment.h"
#include "core/attachments/file_types.h"

#include <QDateTime>
#include <QHash>

namespace taliro::subject_planning {

namespace {

// An empty `wanted` gives false, so a list left empty in a CapabilityRule grants nothing.
bool holdsAny(const QStringList& held, const QStringList& wanted)
{
    for (const QString& code : wanted) {
        if (held.contains(code))
            return true;
    }
    return false;
}

QStringList enabledCodes(const SectionedDocument& document)
{
    const JsonValue& available = field(document, "availableModules");
    // Falls back to the tenant's modules only when "availableModules" is null. A list that is
    // present but empty counts as no modules at all.
    return strings(available.is_null()
                       ? field(map(field(document, "tenantSettings")), "enabledModules")
                       : available);
}

QString fileCount(qsizetype count)
{
    return QString::number(count);
}

}  // namespace

bool hasCapability(const SectionedDocument& document, const CapabilityRule& rule)
{
    const JsonObject& user = map(field(document, "user"));
    const QString role = text(field(user, "role"));
    // Comes before the grants, so a student who holds "homework.create" still may not publish.
    if (rule.deniedRoles.contains(role))
        return false;
    // Codes may stand in either field; one match in the merged list is enough.
    QStringList permissions = strings(field(user, "permissions"));
    permissions += strings(field(user, "permissionCodes"));
    if (holdsAny(permissions, rule.permissions))
        return true;
    if (rule.allowedRoles.contains(role))
        return true;
    // The last resort. With "homework" enabled, a "planner" without any permission code may
    // publish, but a user with no role may not.
    return !role.isEmpty() && holdsAny(enabledCodes(document), rule.modules);
}

ClassroomDecisions ClassroomDecisions::of(const SectionedDocument& document)
{
    // The lists stand in the order modules, permissions, allowed roles, denied roles. No role is
    // allowed outright here, so even a teacher needs a permission code or the enabled module.
    static const CapabilityRule publish{
        {"homework"}, {"homework.create", "assignment.create"}, {}, {"student", "parent"}};
    // The listed roles may review even when "homework" is not enabled. Other roles, except the
    // denied two, need a code or the module.
    static const CapabilityRule review{{"homework"},
                                       {"homework.review", "assignment.review"},
                                       {"teacher", "advisor", "leader", "tenant_admin", "admin"},
                                       {"student", "parent"}};
    static const CapabilityRule feedback{{"feedback"},
                                         {"feedback.create", "lesson_feedback.create"},
                                         {"teacher", "planner", "tenant_admin", "admin"},
                                         {}};
    ClassroomDecisions decisions;
    decisions.mayPublish = hasCapability(document, publish);
    decisions.mayReview = hasCapability(document, review);
    decisions.mayWriteFeedback = hasCapability(document, feedback);
    // An exact match: a "parent" is not a student and gets no submit button.
    decisions.isStudent
        = text(field(map(field(document, "user")), "role")) == QLatin1String("student");
    return decisions;
}

QString mimeFor(const QString& fileName)
{
    // Without a dot lastIndexOf gives -1, so mid(0) takes the whole name: "README" becomes
    // "readme" and finds no type, while a file called just "pdf" counts as a PDF. "Plan.v2.PDF"
    // gives "pdf".
    const QString extension = fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower();
    static const QHash<QString, QString> types{
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

QString attachmentName(const JsonObject& attachment)
{
    for (const char* key : {"name", "fileName", "originalName"}) {
        const JsonValue& value = field(attachment, key);
        // The first key that is not null decides; later keys are not tried even if its value
        // yields just the fallback. Direction controls are removed because they can make a name
        // display in another order than it is stored, hiding its real extension.
        if (!value.is_null())
            return withoutBidiControls(text(value, QStringLiteral("附件")));
    }
    return QStringLiteral("附件");
}

const JsonObject* lessonFeedbackRecord(const SubjectPlanningSnapshot& snapshot,
                                       const QString& planId, const QString& lessonId)
{
    for (const JsonObject* record : snapshot.lessonFeedbacks()) {
        // Both ids must match, so an equal lesson id under another plan is not taken.
        if (text(field(*record, "planId")) == planId
            && text(field(*record, "lessonId")) == lessonId)
            return record;
    }
    return nullptr;
}

bool isFeedbackSent(const JsonObject& record)
{
    const JsonValue& sent = field(record, "sent");
    // The type test guards get_bool, which needs a boolean. A text "true" or a number 1 counts as
    // not sent.
    return sent.is_bool() && sent.get_bool();
}

const std::array<FeedbackField, 7>& feedbackFields()
{
    // The keys double as the JSON keys in feedbackDraftBody, and this order is the order they are
    // sent in. The last number is minimumLines.
    static const std::array<FeedbackField, 7> fields{{
        {"focusPoint", QStringLiteral("本节重点"), 1},
        {"scoreValue", QStringLiteral("课堂评分/表现等级"), 1},
        {"progress", QStringLiteral("课程进度"), 1},
        {"performance", QStringLiteral("课堂表现"), 2},
        {"gains", QStringLiteral("本次收获"), 2},
        {"training", QStringLiteral("课后训练"), 2},
        {"encouragement", QStringLiteral("给学生的话"), 2},
    }};
    return fields;
}

std::vector<ClassroomCard> assignmentCards(const SubjectPlanningPlan& plan,
                                           const ClassroomDecisions& decisions)
{
    std::vector<ClassroomCard> cards;
    cards.reserve(plan.assignments.size());
    for (const JsonObject* record : plan.assignments) {
        ClassroomCard card;
        card.id = text(field(*record, "id"));
        card.title = text(field(*record, "title"), QStringLiteral("未命名作业"));
        card.chip = text(field(*record, "status"), QStringLiteral("待提交"));
        // Derived from the shown text, so it must equal the status reviewBody sends. A record
        // without a status shows "待提交" and is not done.
        card.chipDone = card.chip == QStringLiteral("已批改");
        card.lines.append(QStringLiteral("截止：")
                          + text(field(*record, "due"), QStringLiteral("待设置")));
        // Skipped when empty, so the card gets no blank line.
        if (const QString description = text(field(*record, "description")); !description.isEmpty())
            card.lines.append(description);
        const auto attachments = maps(field(*record, "attachments"));
        if (!attachments.empty()) {
            card.lines.append(QStringLiteral("作业附件 ") + fileCount(qsizetype(attachments.size()))
                              + QStringLiteral(" 个"));
            for (const JsonObject* attachment : attachments)
                card.attachmentChips.append(attachmentName(*attachment));
        }
        const auto submitted = maps(field(*record, "submissionFiles"));
        if (!submitted.empty())
            card.lines.append(QStringLiteral("学生已提交 ") + fileCount(qsizetype(submitted.size()))
                              + QStringLiteral(" 个文件"));
        if (const QString feedback = text(field(*record, "teacherFeedback")); !feedback.isEmpty())
            card.footer = QStringLiteral("老师批改：") + feedback;
        // Offered whatever the status is; files already submitted change just the wording, to
        // "补充提交".
        if (decisions.isStudent)
            card.buttons.push_back(
                {CardAction::submit,
                 submitted.empty() ? QStringLiteral("提交作业") : QStringLiteral("补充提交")});
        // Only a submitted assignment can be reviewed. With decisions from ClassroomDecisions::of,
        // no card has both buttons, as the review rule denies students.
        if (decisions.mayReview && card.chip == QStringLiteral("已提交"))
            card.buttons.push_back({CardAction::review, QStringLiteral("批改作业")});
        cards.push_back(std::move(card));
    }
    return cards;
}

std::vector<ClassroomCard> lessonCards(const SubjectPlanningSnapshot& snapshot,
                                       const SubjectPlanningPlan& plan,
                                       const ClassroomDecisions& decisions)
{
    std::vector<ClassroomCard> cards;
    cards.reserve(plan.lessonMaps.size());
    // The plan's feedback records by lesson, read once for all the cards; the first record of a
    // lesson is its record, as lessonFeedbackRecord finds it.
    QHash<QString, const JsonObject*> feedbacks;
    for (const JsonObject* record : snapshot.lessonFeedbacks()) {
        // Filtering by plan first lets the lesson id alone serve as the key.
        if (text(field(*record, "planId")) != plan.id)
            continue;
        const QString lessonId = text(field(*record, "lessonId"));
        // insert() would replace an earlier entry and make the last record win, so the card could
        // show another record than lessonFeedbackRecord returns.
        if (!feedbacks.contains(lessonId))
            feedbacks.insert(lessonId, record);
    }
    // The loop variable hides the helper map() inside this body.
    for (const JsonObject* map : plan.lessonMaps) {
        const SubjectLesson lesson = SubjectLesson::fromJson(*map);
        const JsonObject* record = feedbacks.value(lesson.id, nullptr);
        // A missing record and an unsent draft both count as not sent and share one chip; the
        // buttons below tell them apart.
        const bool sent = record && isFeedbackSent(*record);
        ClassroomCard card;
        card.id = lesson.id;
        card.title = lesson.subjectName + QStringLiteral(" · ") + lesson.courseType;
        card.chip = sent ? QStringLiteral("已发送") : QStringLiteral("待填写/待发送");
        card.chipDone = sent;
        card.lines.append(lesson.startsAt + QStringLiteral(" · ") + lesson.teacherName);
        if (record) {
            const JsonValue& draft = field(*record, "aiDraft");
            // A draft that is not null wins over "performance", which stands in only when there is
            // none.
            card.lines.append(text(draft.is_null() ? field(*record, "performance") : draft,
                                   QStringLiteral("反馈草稿已保存")));
        }
        if (decisions.mayWriteFeedback) {
            card.buttons.push_back(
                {CardAction::editFeedback,
                 record ? QStringLiteral("查看/修改课后反馈") : QStringLiteral("填写课后反馈")});
            // Sending needs a saved record that has not gone out. So a lesson without a record
            // offers filling in, a draft offers editing and sending, and a sent one offers just
            // viewing or editing.
            if (record && !sent)
                card.buttons.push_back(
                    {CardAction::sendFeedback, QStringLiteral("确认发送到服务群")});
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

std::variant<QString, AssignmentPayload> checkAssignment(const AssignmentDraft& draft)
{
    // Filled by position, so the order must follow the members of AssignmentPayload. Trimming
    // comes before the checks, so a title of spaces counts as empty.
    AssignmentPayload payload{draft.title.trimmed(), draft.description.trimmed(),
                              draft.due.trimmed(), draft.files, draft.resourceIds};
    // Reports one error at a time, the title before the deadline. An empty description is
    // accepted.
    if (payload.title.isEmpty())
        return QStringLiteral("请填写作业名称");
    if (payload.due.isEmpty())
        return QStringLiteral("请选择截止时间");
    return payload;
}

std::variant<QString, SubmissionPayload> checkSubmission(const QString& text,
                                                         const QList<PickedAttachment>& files)
{
    const QString trimmed = text.trimmed();
    // Either a text or a file is enough, so files may be submitted with an empty text.
    if (trimmed.isEmpty() && files.isEmpty())
        return QStringLiteral("请填写说明或至少选择一个文件");
    return SubmissionPayload{trimmed, files};
}

QString dueText(const QDateTime& value)
{
    // An invalid date gives an empty string, which checkAssignment refuses when it arrives as the
    // deadline.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

std::vector<LibraryResource> libraryResources(const SectionedDocument& document)
{
    const JsonValue& library = field(document, "resourceLibrary");
    std::vector<LibraryResource> resources;
    // "resources" is read only if "resourceLibrary" is null; an empty library stays empty.
    for (const JsonObject* entry :
         maps(library.is_null() ? field(document, "resources") : library)) {
        const QString name = text(field(*entry, "name"));
        // An empty "name" falls through to "title", so an entry with neither is still listed,
        // under the default name.
        resources.push_back(
            {text(field(*entry, "id")),
             name.isEmpty() ? text(field(*entry, "title"), QStringLiteral("未命名资料")) : name});
    }
    return resources;
}

JsonObject encodedFile(const QString& name, const QString& dataUrl)
{
    JsonObject file;
    file["name"] = fromQString(name);
    file["data"] = fromQString(dataUrl);
    return file;
}

JsonObject assignmentBody(const AssignmentPayload& payload, JsonArray files)
{
    JsonObject body;
    body["title"] = fromQString(payload.title);
    body["description"] = fromQString(payload.description);
    body["due"] = fromQString(payload.due);
    JsonArray ids;
    for (const QString& id : payload.resourceIds)
        ids.push_back(jsonText(id));
    // Sent even when nothing was ticked, as an empty array.
    body["resourceIds"] = std::move(ids);
    body["files"] = std::move(files);
    return body;
}

JsonObject submissionBody(const QString& text, JsonArray files)
{
    JsonObject body;
    // Carries no status, unlike reviewBody.
    body["submissionText"] = fromQString(text);
    body["files"] = std::move(files);
    return body;
}

JsonObject reviewBody(const QString& text)
{
    JsonObject body;
    body["teacherFeedback"] = fromQString(text);
    // Must stay the same text that assignmentCards compares with, or a reviewed assignment would
    // not show as done.
    body["status"] = "已批改";
    return body;
}

JsonObject feedbackDraftBody(const QString& planId, const QString& lessonId,
                             const QHash<QString, QString>& fields)
{
    JsonObject body;
    body["planId"] = fromQString(planId);
    body["lessonId"] = fromQString(lessonId);
    // Walks the fixed table rather than `fields`, so the seven keys are always sent and unknown
    // keys in `fields` are dropped.
    for (const FeedbackField& entry : feedbackFields())
        body[entry.key] = fromQString(fields.value(QLatin1String(entry.key)));
    return body;
}

JsonObject sendFeedbackBody(const JsonObject& record)
{
    JsonObject body;
    body["sent"] = true;
    // Of the record only the draft is sent on; its other fields are left out of the body.
    body["aiDraft"] = fromQString(text(field(record, "aiDraft")));
    return body;
}

std::optional<QString> assignmentsPath(const QString& planId)
{
    const auto plan = encodePathSegment(planId);
    if (!plan)
        return std::nullopt;
    return QStringLiteral("/api/assignments/") + *plan;
}

std::optional<QString> assignmentPath(const QString& planId, const QString& assignmentId)
{
    const auto plan = assignmentsPath(planId);
    const auto assignment = encodePathSegment(assignmentId);
    // Gives no hint which id failed; listedAssignmentPath works that out for its notice. Plan "p1"
    // and assignment "a2" give "/api/assignments/p1/a2".
    if (!plan || !assignment)
        return std::nullopt;
    return *plan + u'/' + *assignment;
}

std::optional<QString> lessonFeedbackPath(const QString& recordId)
{
    const auto record = encodePathSegment(recordId);
    // An empty id would otherwise leave a path ending in "/", which names no single record.
    if (!record)
        return std::nullopt;
    return QStringLiteral("/api/lesson-feedbacks/") + *record;
}

}  // namespace taliro::subject_planning
