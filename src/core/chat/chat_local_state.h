#pragma once

// What the chat remembers on this machine per user: pinned and muted conversations and the local
// clear and read marks, kept in "chat_state_<user id>.json" in the per-user data folder.

#include "core/json/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace taliro {

// Conversation keys in the order they were added, with constant-time lookup.
class OrderedKeySet
{
public:
    bool contains(const QString& key) const { return m_index.contains(key); }
    // False when the key was already there.
    bool insert(const QString& key);
    bool remove(const QString& key);
    const QStringList& keys() const { return m_keys; }
    qsizetype size() const { return m_keys.size(); }
    void reserve(qsizetype size);

private:
    QStringList m_keys;
    QSet<QString> m_index;
};

struct ChatLocalState
{
    OrderedKeySet pinned;
    OrderedKeySet muted;
    JsonObject locallyClearedAt;  // conversation key -> ISO 8601 time text
    JsonObject locallyReadAt;  // conversation key -> ISO 8601 time text

    // Reads the file's object leniently: each key of the wrong type reads as empty, the others
    // still load; list entries and mark values are taken through their trimmed text form, empty
    // ones dropped from the lists.
    static ChatLocalState fromJson(const JsonValue& value);
    // {"pinnedConversations":[...],"mutedConversations":[...],"locallyClearedAt":{...},"locallyReadAt":{...}}
    JsonObject toJson() const;
    // The compact file text.
    QByteArray toFileBytes() const;
};

// "chat_state_" + the user id ("anonymous" when empty) + ".json"; every byte of the id outside
// [A-Za-z0-9._-] is percent-encoded, so the id can never name another file or folder.
QString chatStateFileName(const QString& userId);

// The state read from `path`. A missing, unreadable, non-UTF-8 or non-JSON file gives an empty
// state (logged under "taliro.chat" unless the file is simply missing).
ChatLocalState loadChatLocalState(const QString& path);

// Writes the state atomically (owner-only); false (logged) on failure.
bool saveChatLocalState(const QString& path, const ChatLocalState& state);

}  // namespace taliro
