#pragma once

// What the sidebar shows of each conversation, read from the workspace document's group and
// direct messages in one pass: the preview of its newest message (the lists are newest first),
// the newest creation time, the creation times of the messages that can count as unread (those
// of others to the current user), and where its messages lie in the list, so opening a
// conversation reads its own messages only. Built once per document, at once or a share of the
// messages at a time (build()); a message merged into the front of its list is added without a
// new pass. Holds no pointer into the document.

#include "core/json/json.h"
#include "core/json/lenient.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace taliro {

class ChatConversationIndex
{
public:
    ChatConversationIndex() = default;
    // Made of every message at once.
    ChatConversationIndex(const SectionedDocument& document, const QString& currentUserId);
    // Nothing read yet: build() reads the messages.
    explicit ChatConversationIndex(const QString& currentUserId) : m_userId(currentUserId) { }

    // Reads up to `messages` more messages of `document` (the same document at every call);
    // true once all of them are read.
    bool build(const SectionedDocument& document, std::size_t messages);

    const QString& currentUserId() const { return m_userId; }

    // A message of `kind` ("group" / "direct") now first in its list of the document.
    void addNewest(const QString& kind, const JsonObject& message);

    // The sidebar preview of the conversation's first message in the document; "暂无消息" without
    // one.
    QString latestPreview(const QString& key) const;
    // The newest time among the conversation's messages whose "createdAt" parses (after the epoch).
    std::optional<AppDateTime> latestTime(const QString& key) const;
    // Messages of others to the current user after `readMark` (every one when the mark or the
    // message's time does not parse), at most 99.
    qint64 unreadAfter(const QString& key, const QString& readMark) const;

    // The conversation key of a message as the current user sees it ("group:" + group id, or
    // "direct:" + the other person), empty for a direct message the user is not part of.
    QString keyOf(const QString& kind, const JsonObject& message) const;

    // The messages of conversation `key` in the list of `kind` of `document` (the document this
    // index was made from, with the messages added since at the front of their lists), in the
    // list's order; nothing when the list does not fit what the index holds.
    std::optional<std::vector<const JsonObject*>>
    messagesIn(const SectionedDocument& document, const QString& kind, const QString& key) const;

private:
    struct Conversation
    {
        std::optional<QString> preview;  // of the first message
        std::optional<AppDateTime> latest;
        // Creation times (microseconds; none when unreadable) of the messages that can be unread.
        std::vector<std::optional<qint64>> othersCreated;
        // The last count asked for, with its mark.
        mutable std::optional<std::pair<QString, qint64>> unread;
        // Where its messages lie, counted from the end of the list (so a message added at the
        // front moves none of them), in the list's order.
        std::vector<std::uint32_t> fromEnd;
    };

    void add(const QString& kind, const JsonObject& message, bool newest, std::uint32_t fromEnd);
    static std::size_t listIndex(const QString& kind);

    QString m_userId;
    QHash<QString, Conversation> m_conversations;
    std::array<std::uint32_t, 2> m_listSizes{};  // entries of the group and direct lists
    // Where build() goes on: the list (0 group, 1 direct, 2 all read) and the entry in it.
    std::size_t m_buildingList = 0;
    std::uint32_t m_buildingAt = 0;
};

}  // namespace taliro
