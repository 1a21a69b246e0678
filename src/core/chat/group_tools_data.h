#pragma once

// What the group tools pane reads and sends, as pure functions: the group's member requests, its
// student plan and that plan's lesson feedbacks (preferring the loaded group contexts), the
// pending requests, the people who may be invited, the lesson number rule, the feedback request
// body and the paths of the member-request and lesson-feedback services (each id one encoded
// segment; nothing for an id that cannot be one).

#include "core/chat/chat_derived.h"
#include "core/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace taliro {

// The group lookups (member requests, plan, feedbacks) are in chat_derived.h.

// Requests whose "status" is "pending", in their order.
std::vector<JsonObject> pendingMemberRequests(const std::vector<JsonObject>& requests);

// People who may be proposed for the group: with an id, not "platform_admin", not a member
// (the group's "memberUserIds" when it is a list) and not invited by a pending request, each id
// once; ordered by role name, then display name.
std::vector<JsonObject> inviteCandidates(const JsonObject& group, const ChatPeople& people,
                                         const std::vector<JsonObject>& requests);

// The trimmed text as a whole number; 1 for anything else (also beyond the 64-bit range).
qint64 lessonNumberFromText(const QString& text);

struct LessonFeedbackFields
{
    QString lessonNo;
    QString lessonType;
    QString focusPoint;
    QString scoreValue;
    QString progress;
    QString performance;
    QString gains;
    QString training;
    QString encouragement;
};

// The create body, keys in the order the service reads them.
JsonObject lessonFeedbackCreateBody(const QString& planId, const LessonFeedbackFields& fields);

// "/api/service-groups/<group>/member-requests" and ".../member-requests/<request>".
std::optional<QString> memberRequestsPath(const QString& groupId);
std::optional<QString> memberRequestPath(const QString& groupId, const QString& requestId);
inline constexpr char kLessonFeedbacksPath[] = "/api/lesson-feedbacks";
std::optional<QString> lessonFeedbackPath(const QString& feedbackId);
// What the action shows instead of sending when a record's id cannot go into the path.
QString missingRecordIdText();

}  // namespace taliro
