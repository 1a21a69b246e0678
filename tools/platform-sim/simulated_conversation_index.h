#pragma once

// The chat directory and message pages of the simulator, indexed once per document: the
// messages of each conversation (newest first) with the counts the directory answers from, and
// the conversation entries in directory order. A page of either answer costs its own entries
// only. It points into the document, so it is dropped whenever the document changes.

#include "core/json/json.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace taliro::platformsim {

class SimulatedConversationIndex
{
public:
    explicit SimulatedConversationIndex(const JsonObject& document);

    struct Conversation
    {
        std::vector<const JsonObject*> messages;  // newest first (stable for equal times)
        QHash<QString, qint64> sentBy;  // sender id -> messages sent
    };

    // The group's messages, or null when it has none.
    const Conversation* group(const QString& groupId) const;
    // The messages between the two people (either direction), or null.
    const Conversation* direct(const QString& userId, const QString& otherId) const;

    // The directory of `userId`: every service group, then every contact but the user.
    qint64 entryCount(const QString& userId) const;
    struct Entry
    {
        bool group = false;
        const JsonObject* map = nullptr;  // null for an entry that is not a map
    };
    Entry entry(const QString& userId, qint64 index) const;

    // Messages of others in the conversation; with a read mark only those created after it.
    static qint64 unreadCount(const Conversation& conversation, const QString& userId, bool group,
                              const std::optional<QDateTime>& readMark);

private:
    static QString directKey(const QString& a, const QString& b);
    // Positions in "contactUsers" of the entries whose id is `userId` (left out of the user's
    // directory).
    const std::vector<qint64>& ownPositions(const QString& userId) const;

    QHash<QString, Conversation> m_groups;
    QHash<QString, Conversation> m_directs;
    std::vector<const JsonObject*> m_groupEntries;
    std::vector<const JsonObject*> m_contactEntries;
    QHash<QString, std::vector<qint64>> m_contactPositions;  // contact id -> positions
};

}  // namespace taliro::platformsim
