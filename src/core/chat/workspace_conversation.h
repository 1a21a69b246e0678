#pragma once

// The chat's data model: conversation keys, the directory entry, the directory loader, the merge
// of message lists, the group-context normalisers and the names of the message keys. Pure: no
// state and no I/O of its own (the directory loader is handed the page fetch).

#include "core/json/json.h"
#include "core/json/lenient.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace taliro {

namespace chatkind {
inline constexpr const char* kGroup = "group";
inline constexpr const char* kDirect = "direct";
}  // namespace chatkind

// Keys of a message map, as every chat view reads them.
namespace messagekey {
inline constexpr const char* kId = "id";
inline constexpr const char* kGroupId = "groupId";
inline constexpr const char* kUserId = "userId";
inline constexpr const char* kFromUserId = "fromUserId";
inline constexpr const char* kToUserId = "toUserId";
inline constexpr const char* kBy = "by";
inline constexpr const char* kFromName = "fromName";
inline constexpr const char* kRole = "role";
inline constexpr const char* kKind = "kind";
inline constexpr const char* kText = "text";
inline constexpr const char* kCreatedAt = "createdAt";
inline constexpr const char* kAt = "at";
inline constexpr const char* kTranscription = "transcription";
inline constexpr const char* kFileOriginalName = "fileOriginalName";
inline constexpr const char* kFileMimeType = "fileMimeType";
inline constexpr const char* kFileStorageName = "fileStorageName";
inline constexpr const char* kFileDataUrl = "fileDataUrl";
inline constexpr const char* kMeetingRoomId = "meetingRoomId";
inline constexpr const char* kMeetingId = "meetingId";
inline constexpr const char* kMeetingEntryId = "meetingEntryId";
inline constexpr const char* kMeetingEntry = "meetingEntry";
inline constexpr const char* kRoomId = "roomId";
inline constexpr const char* kPlanId = "planId";
inline constexpr const char* kPaymentSubjects = "paymentSubjects";
inline constexpr const char* kPaymentAmount = "paymentAmount";
inline constexpr const char* kPaymentLessonCount = "paymentLessonCount";
inline constexpr const char* kPaymentMethodName = "paymentMethodName";
inline constexpr const char* kPaymentMerchantLabel = "paymentMerchantLabel";
inline constexpr const char* kPaymentStatus = "paymentStatus";
inline constexpr const char* kTenantId = "tenantId";
}  // namespace messagekey

// kind + ":" + id.
QString conversationKey(const QString& kind, const QString& id);

// An entry of the conversation directory.
class WorkspaceConversation
{
public:
    WorkspaceConversation() = default;
    WorkspaceConversation(QString id, QString kind, QString title, QString subtitle,
                          qint64 memberCount, qint64 unreadCount,
                          std::optional<AppDateTime> updatedAt, QString lastMessageText);

    static WorkspaceConversation fromJson(const JsonObject& json);
    // The same entry with no unread messages.
    WorkspaceConversation copyWith() const;

    const QString& id() const { return m_id; }
    const QString& kind() const { return m_kind; }
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    qint64 memberCount() const { return m_memberCount; }
    qint64 unreadCount() const { return m_unreadCount; }
    const std::optional<AppDateTime>& updatedAt() const { return m_updatedAt; }
    const QString& lastMessageText() const { return m_lastMessageText; }
    QString key() const { return conversationKey(m_kind, m_id); }

    friend bool operator==(const WorkspaceConversation&, const WorkspaceConversation&) = default;

private:
    QString m_id;
    QString m_kind;
    QString m_title;
    QString m_subtitle;
    qint64 m_memberCount = 0;
    qint64 m_unreadCount = 0;
    std::optional<AppDateTime> m_updatedAt;
    QString m_lastMessageText;
};

using WorkspaceConversationDirectory = QHash<QString, WorkspaceConversation>;

// A whole number as the chat's counters and cursors take it: an integer as it is, a text holding
// a decimal integer; nothing for reals ("5.0" too), flags, null and anything else.
std::optional<qint64> chatInteger(const JsonValue& value);

// The directory entries of a list, by conversation key; a later entry replaces an earlier one.
// Non-maps, entries without an id and kinds other than "group"/"direct" are skipped.
WorkspaceConversationDirectory parseWorkspaceConversations(const JsonValue& value);

using ConversationPageFetch = std::function<QCoro::Task<JsonObject>(qint64 cursor)>;
inline constexpr int kMaxDirectoryPages = 100;

// Follows "nextCursor" from cursor 0 while it grows, at most 100 pages; a failing page fails the
// whole load.
QCoro::Task<WorkspaceConversationDirectory>
loadWorkspaceConversationDirectory(ConversationPageFetch fetchPage);

// The trimmed text form of "id" (empty when missing).
QString messageKey(const JsonObject& message);

// Orders messages by "createdAt": two times that parse compare as times, otherwise the texts
// compare code unit by code unit. Mixed lists get one fixed total order (the times in order,
// the unreadable texts in order, the two merged by text), so sorting is always well defined.
void sortMessagesByCreatedAt(std::vector<JsonObject>& messages);
// < 0, 0, > 0 as `a` was created before, with or after `b` by the pairwise rule above.
int compareMessagesByCreatedAt(const JsonObject& a, const JsonObject& b);

// base then extra: one copy per id (the later copy wins whole), the messages without id first in
// walk order, then the others ordered by creation time.
std::vector<JsonObject> mergeWorkspaceMessages(const std::vector<JsonObject>& base,
                                               const std::vector<JsonObject>& extra);

// "kind" is "voice", "fileMimeType" begins with "audio/" or the file name looks like audio.
bool isVoiceMessage(const JsonObject& message);

// {"group": map, "members": [...], "memberRequests": [...]}
JsonObject normalizeWorkspaceMemberContext(const JsonValue& value);
// {"plan": map, "feedbacks": [...]}
JsonObject normalizeWorkspaceStudentContext(const JsonValue& value);
// {"planId": text, "assignments": [...], "resources": [...], "archiveFiles": [...]}
JsonObject normalizeWorkspaceMaterialsContext(const JsonValue& value);

}  // namespace taliro
