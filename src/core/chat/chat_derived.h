#pragma once

// What the chat's views show, computed from the workspace document, the directory and the local
// marks: the sidebar lists with their order, filter, preview lines and unread counts, group
// members in role order, the rights of the current user, the in-chat search, the header texts,
// the previews of a message. Pure functions.

#include "core/chat/chat_conversation_index.h"
#include "core/chat/chat_dialog_port.h"
#include "core/chat/chat_local_state.h"
#include "core/chat/chat_people.h"
#include "core/chat/workspace_conversation.h"
#include "core/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace taliro {

// The label of a group's "type" ("班级群" for any other).
QString chatGroupType(const JsonObject& group);
// Rank of a member role: advisor, planner, teacher, sales, parent, student, then the rest.
int chatRoleOrder(const QString& role);

// The sidebar's one-line preview of a message; "暂无消息" without one.
QString chatSidebarPreview(const JsonObject* message);
// The pill text of an unread count: empty for 0 and less, "99+" from 100.
QString unreadPillText(qint64 count);

// The first person with that trimmed "id", or null.
const JsonObject* chatPersonById(const ChatPeople& people, const QString& id);

// The conversation search text and the list filter text, joined with a blank, trimmed and
// lower-cased.
QString chatSidebarQuery(const QString& conversationSearch, const QString& listFilter);

struct ChatListMarks
{
    const WorkspaceConversationDirectory& directory;
    const OrderedKeySet& pinned;
};

// The entries of a document list (one that is not a map reads as an empty map), without those
// whose "id" is `excludedId` when that is given.
std::vector<const JsonObject*> chatConversationEntries(const JsonValue& list,
                                                       const std::optional<QString>& excludedId
                                                       = std::nullopt);
// Pinned first, then by the directory's time (newest first, timed before untimed), then by name.
void sortChatConversations(std::vector<const JsonObject*>& list, const QString& kind,
                           const ChatListMarks& marks);
void sortChatConversations(std::vector<JsonObject>& list, const QString& kind,
                           const ChatListMarks& marks);
// The entries whose texts hold `query` (already joined and lower-cased), sorted.
std::vector<const JsonObject*> filterChatGroups(std::vector<const JsonObject*> groups,
                                                const QString& query, const ChatListMarks& marks);
std::vector<const JsonObject*> filterChatContacts(std::vector<const JsonObject*> contacts,
                                                  const QString& query, const ChatListMarks& marks);
std::vector<JsonObject> filterChatGroups(std::vector<JsonObject> groups, const QString& query,
                                         const ChatListMarks& marks);
std::vector<JsonObject> filterChatContacts(std::vector<JsonObject> contacts, const QString& query,
                                           const ChatListMarks& marks);

// Whether a message counts as unread against the read mark (unread unless both times parse and
// the message is not after the mark).
bool isChatUnreadAfterRead(const QString& readMark, const JsonObject& message);

struct ChatConversationFacts
{
    const ChatConversationIndex& messages;  // of the document, for the current user
    const WorkspaceConversationDirectory& directory;
    const JsonObject& locallyReadAt;  // conversation key -> time text
};

// The sidebar's latest line of a group or contact ("group" / "direct"): the directory's text,
// else the preview of the document's newest message.
QString chatLatestText(const ChatConversationFacts& facts, const QString& kind, const QString& id);
// The directory's count when the conversation has an entry; else the bootstrap messages of
// others after the read mark, at most 99.
qint64 chatUnreadCount(const ChatConversationFacts& facts, const QString& kind, const QString& id);

// Members of a group: the member context's "members" when one is loaded (`memberContext` not
// null), else the people listed in "memberUserIds"; filtered by `query` (trimmed, lower-cased
// inside) and ordered by role, then name.
std::vector<JsonObject> chatGroupMembers(const JsonObject& group, const ChatPeople& people,
                                         const JsonObject* memberContext, const QString& query);
bool canManageChatGroup(const JsonObject& user, const JsonObject& group);
bool canUseAiFeedback(const JsonObject& user);
// The group with the member context's non-empty "group" map laid over it.
JsonObject chatGroupWithMemberContext(const JsonObject& group, const JsonObject* memberContext);

// The lower-cased haystack the in-chat search looks through.
QString chatSearchHaystack(const JsonObject& message, const ChatPeople& people);
// Messages (in their order) whose haystack holds the trimmed, lower-cased query; none for an
// empty query.
template<typename Messages>
std::vector<JsonObject> chatSearchResults(const Messages& messages, const QString& query,
                                          const ChatPeople& people);
// "by", else the person's name, else "用户".
QString chatSearchSenderName(const JsonObject& message, const ChatPeople& people);
// A search result's second line ("聊天记录" when nothing is left).
QString chatSearchPreview(const JsonObject& message);
// The preview of a message in the forward dialog.
QString chatMessagePreview(const JsonObject& message);
// The message's "text" as the chat shows it: the text of a message that carries a file names
// that file ("上传文件：" + name), so it is shown without bidirectional controls.
QString chatShownText(const JsonObject& message);
// "未找到相关聊天记录" / "找到 N 条聊天记录".
QString chatSearchSummary(std::size_t count);

// The header's title and subtitle of the selection (group or contact may be null).
QString chatHeaderTitle(const JsonObject* group, const JsonObject* contact);
QString chatHeaderSubtitle(const JsonObject* group, const JsonObject* contact,
                           std::size_t memberCount);

// The forward targets: every group ("kind" "group", its name and type label), then every contact
// ("direct", the display name and role label); entries without id left out.
std::vector<ChatForwardTarget> chatForwardTargets(const std::vector<JsonObject>& groups,
                                                  const std::vector<JsonObject>& contacts);
// The favourites of an action reply: its "favorites" when that is a list (each entry as text),
// else none.
JsonArray chatFavoritesOfReply(const JsonObject& reply);

// The group contexts the lookups below prefer over the document (null while not loaded).
// The member context's "memberRequests", else the document's "groupMemberRequests" of the group.
std::vector<JsonObject> chatGroupMemberRequests(const JsonObject& group,
                                                const SectionedDocument& document,
                                                const JsonObject* memberContext);
// With a student context: its non-empty "plan", else none. Without: the document's plan whose
// "id" is the group's "planId".
std::optional<JsonObject> chatPlanForGroup(const JsonObject& group,
                                           const SectionedDocument& document,
                                           const JsonObject* studentContext);
// The "feedbacks" of the first loaded student context whose plan has the plan's id, else the
// document's "lessonFeedbacks" of that plan; none without a plan id.
std::vector<JsonObject> chatFeedbacksForPlan(const JsonObject* plan,
                                             const SectionedDocument& document,
                                             const std::vector<const JsonObject*>& studentContexts);

// "chat:" + ("group" with a "groupId", else "direct") + ":" + id is among the user's favourites.
bool isChatMessageFavorited(const JsonObject& user, const JsonObject& message);
// "group" when the message has a "groupId", else "direct".
QString chatSourceKind(const JsonObject& message);

// What a message's bubble holds, top to bottom.
struct MessageContentPlan
{
    bool favorite = false;  // the "已收藏" mark
    bool meeting = false;  // the meeting chip ("meetingRoomId")
    bool payment = false;  // the payment-order card
    bool voiceChip = false;  // a voice message with a file
    bool transcript = false;  // a voice message with a transcript
    bool fileChip = false;  // another message with a file
    bool text = false;  // the text (not for voice messages and payment orders)
};

MessageContentPlan messageContentPlan(const JsonObject& user, const JsonObject& message);

// The first "<digits> 秒" of the text as digits and two apostrophes; "1''" without one.
QString voiceDurationLabel(const JsonObject& message);

struct ComposerState
{
    bool sending = false;
    bool voiceStarting = false;
    bool voiceRecording = false;
    bool voiceFinishing = false;
};

struct ComposerEnablement
{
    bool voiceMode = false;
    bool attach = false;
    bool microphone = false;
    bool primary = false;
};

ComposerEnablement composerEnablement(const ComposerState& state);

// ---- template ----

template<typename Messages>
std::vector<JsonObject> chatSearchResults(const Messages& messages, const QString& query,
                                          const ChatPeople& people)
{
    std::vector<JsonObject> out;
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return out;
    for (const JsonObject& message : messages) {
        if (chatSearchHaystack(message, people).contains(needle))
            out.push_back(message);
    }
    return out;
}

}  // namespace taliro
