#pragma once

// The rules of the online classroom without widgets: who may publish, review, submit and write
// feedback, what the assignment and lesson cards show, the dialog checks, and the request paths
// and bodies (keys in the order they go on the wire).

#include "core/attachments/picked_attachment.h"
#include "core/subject_planning/subject_planning_snapshot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>

namespace taliro::subject_planning {

// The module, permission and role codes one decision is made of.
struct CapabilityRule
{
    QStringList modules;
    QStringList permissions;
    QStringList allowedRoles;
    QStringList deniedRoles;
};

// The denied role wins; then any held permission code; then an allowed role; then an enabled
// module, but only for a user with a role.
bool hasCapability(const SectionedDocument& document, const CapabilityRule& rule);

struct ClassroomDecisions
{
    bool mayPublish = false;
    bool mayReview = false;
    bool mayWriteFeedback = false;
    bool isStudent = false;

    static ClassroomDecisions of(const SectionedDocument& document);
    friend bool operator==(const ClassroomDecisions&, const ClassroomDecisions&) = default;
};

// The type a file travels under, from the text after its last ".".
QString mimeFor(const QString& fileName);
// "name", else "fileName", else "originalName" (the first present and not null); "附件".
QString attachmentName(const JsonObject& attachment);

// The first feedback record of that plan and lesson, or null.
const JsonObject* lessonFeedbackRecord(const SubjectPlanningSnapshot& snapshot,
                                       const QString& planId, const QString& lessonId);
// Only the boolean true counts.
bool isFeedbackSent(const JsonObject& record);

// The seven teacher fields of a lesson feedback, in their fixed order.
struct FeedbackField
{
    const char* key;
    QString label;
    int minimumLines;
};
const std::array<FeedbackField, 7>& feedbackFields();

// ---- what the cards show ----

enum class CardAction { none, submit, review, editFeedback, sendFeedback };

struct CardButton
{
    CardAction action = CardAction::none;
    QString text;
    friend bool operator==(const CardButton&, const CardButton&) = default;
};

struct ClassroomCard
{
    QString id;  // the assignment id, or the lesson id
    QString title;
    QString chip;
    bool chipDone = false;  // "已发送", "已批改"
    QStringList lines;  // the grey lines under the title
    QStringList attachmentChips;
    QString footer;  // under a divider ("老师批改：...")
    std::vector<CardButton> buttons;
    friend bool operator==(const ClassroomCard&, const ClassroomCard&) = default;
};

std::vector<ClassroomCard> assignmentCards(const SubjectPlanningPlan& plan,
                                           const ClassroomDecisions& decisions);
std::vector<ClassroomCard> lessonCards(const SubjectPlanningSnapshot& snapshot,
                                       const SubjectPlanningPlan& plan,
                                       const ClassroomDecisions& decisions);

// ---- dialog results ----

struct AssignmentPayload
{
    QString title;
    QString description;
    QString due;
    QList<PickedAttachment> files;
    QStringList resourceIds;  // in the order they were ticked
};
struct AssignmentDraft
{
    QString title;
    QString description;
    QString due;
    QList<PickedAttachment> files;
    QStringList resourceIds;
};
// The error text, or the payload with its texts trimmed.
std::variant<QString, AssignmentPayload> checkAssignment(const AssignmentDraft& draft);

struct SubmissionPayload
{
    QString text;
    QList<PickedAttachment> files;
};
std::variant<QString, SubmissionPayload> checkSubmission(const QString& text,
                                                         const QList<PickedAttachment>& files);

// "2025-03-07 20:00"
QString dueText(const QDateTime& value);

// A library resource offered in the publish dialog: "resourceLibrary", else "resources".
struct LibraryResource
{
    QString id;
    QString name;  // "name", else "title"; "未命名资料"
};
std::vector<LibraryResource> libraryResources(const SectionedDocument& document);

// ---- requests ----

// An encoded file: {"name", "data"}.
JsonObject encodedFile(const QString& name, const QString& dataUrl);
JsonObject assignmentBody(const AssignmentPayload& payload, JsonArray files);
JsonObject submissionBody(const QString& text, JsonArray files);
JsonObject reviewBody(const QString& text);
// "planId", "lessonId", then the seven fields (missing keys as "").
JsonObject feedbackDraftBody(const QString& planId, const QString& lessonId,
                             const QHash<QString, QString>& fields);
JsonObject sendFeedbackBody(const JsonObject& record);

// The ids as single encoded segments; nothing for an empty, "." or ".." id.
std::optional<QString> assignmentsPath(const QString& planId);
std::optional<QString> assignmentPath(const QString& planId, const QString& assignmentId);
std::optional<QString> lessonFeedbackPath(const QString& recordId);

inline const QString kMissingRecordIdText = QStringLiteral("记录缺少有效编号");

}  // namespace taliro::subject_planning
