#pragma once

// The conversation menu of the chat header and what its dialogs show, without widgets: the four
// rows, pinning, muting and clearing the conversation on this device only (the local state
// file; nothing reaches the server), the information lines, the group's history rows and the
// group materials sections.

#include "core/chat/conversation_message_store.h"
#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace taliro {

class ChatController;

namespace chatmenu {

enum class MenuRowKind { information, pin, mute, clear };
enum class MenuIcon { person, info, unpin, pin, bell, bellOff, clean };

struct MenuRow
{
    MenuRowKind kind;
    MenuIcon icon;
    QString title;
    QString subtitle;  // may be empty
};

// The rows for a group (else a contact) named `name`, pinned and muted as given.
std::vector<MenuRow> conversationMenuRows(bool group, const QString& name, bool pinned, bool muted);
// The rows for the chat's selection; empty while nothing is selected.
std::vector<MenuRow> conversationMenuRows(const ChatController& chat);

// Flip the selection's key in the pinned or muted keys, set the status line, save the state file.
void togglePinned(ChatController& chat);
void toggleMuted(ChatController& chat);

inline const QString kClearTitle = QStringLiteral("清空本机聊天记录");
inline const QString kClearText = QStringLiteral(
    "只会隐藏当前设备上此会话现有消息，云端记录、企业后台记录和其他成员记录都不会被删除。");
inline const QString kClearConfirm = QStringLiteral("清空本机显示");
// The clear mark of the selection set to `localNow` (ISO-8601 local time without zone), the
// highlighted message cleared, the status line set, the state file saved.
void clearLocalConversation(ChatController& chat, const QDateTime& localNow);
QString localClearMark(const QDateTime& localNow);

struct InfoLine
{
    QString label;
    QString value;
};
struct ConversationInfo
{
    QString title;
    std::vector<InfoLine> lines;
};
ConversationInfo contactInfo(const JsonObject& contact);
ConversationInfo groupInfo(const JsonObject& group, std::size_t memberCount);
// Of the selection (a contact's map empty when none is found).
ConversationInfo conversationInfo(const ChatController& chat);

struct HistoryRow
{
    QString title;
    QString subtitle;
    QString time;
};
std::vector<HistoryRow> groupHistoryRows(const MessageList& messages);

// The group materials dialog: sections in order, each only with entries.
enum class MaterialIcon { open, lock, none };
struct MaterialRow
{
    QString title;
    QString subtitle;
    MaterialIcon icon = MaterialIcon::none;
    QString url;  // empty: the row does nothing
    QString fileName;  // what the download is called
    QString mimeType;
};
struct MaterialSection
{
    QString title;
    std::vector<MaterialRow> rows;
};
// `messages` are the visible messages of the conversation; `context` the group's normalised
// materials context (null reads as empty lists).
std::vector<MaterialSection> materialSections(const MessageList& messages,
                                              const JsonObject* context, const QString& baseUrl);

}  // namespace chatmenu
}  // namespace taliro
