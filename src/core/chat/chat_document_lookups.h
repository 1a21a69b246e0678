#pragma once

// What a workspace document says, read once per set of sections and user and kept until those
// sections change: the people ("users", "contactUsers"), the conversation index and the newest
// message time of one conversation ("groupMessages", "directMessages"), the entries by id
// ("serviceGroups", "contactUsers"). Each answer is for the document and user handed in; a cache
// made from other sections (compared by owner, so a freed section whose memory a new one reuses
// is never taken for it) or for another user is made again. A refetch that changed only the
// messages keeps the people and the entries; one that changed neither keeps everything.

#include "core/chat/chat_conversation_index.h"
#include "core/chat/chat_people.h"
#include "core/json/json.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace taliro {

class ChatDocumentLookups
{
public:
    // The bootstrap "users" followed by "contactUsers" of `document` (shared, so the message
    // list's rows read them without a copy).
    std::shared_ptr<const ChatPeople> people(const WorkspaceDocument& document) const;
    // The index of `document` for `userId`, made on first use.
    const ChatConversationIndex& index(const WorkspaceDocument& document,
                                       const QString& userId) const;
    // The index when it has been made for `document` and `userId`, else null (nothing made).
    const ChatConversationIndex* currentIndex(const WorkspaceDocument& document,
                                              const QString& userId) const;
    // While the index of `document` for `userId` is being made a share at a time (buildIndex),
    // the last one made for `userId`: what the rows made from it still show until the new one is
    // done. Else index().
    const ChatConversationIndex& shownIndex(const WorkspaceDocument& document,
                                            const QString& userId) const;
    // Makes the index of `document` for `userId` a share at a time: reads up to `messages` more
    // of its messages; true once the index is made (index() then gives it without a pass).
    bool buildIndex(const WorkspaceDocument& document, const QString& userId,
                    std::size_t messages) const;
    // The first group ("group") or contact other than the user ("direct") with that id, or null.
    const JsonObject* entry(const WorkspaceDocument& document, const QString& userId,
                            const QString& kind, const QString& id) const;
    // The newest creation time of the conversation's document messages: from the index when
    // made, else read from this conversation's messages only, once per document.
    std::optional<AppDateTime> latestTime(const WorkspaceDocument& document, const QString& userId,
                                          const QString& kind, const QString& id) const;

    // A stored message merged into `document` gives the next one: when the index is of
    // `document`, it takes the message now, and documentReplaced(...) adopts the document handed
    // back (until endMerge) without a new pass.
    void beginMerge(const WorkspaceDocument& document, const QString& kind,
                    const JsonObject& stored, bool added);
    void endMerge() { m_merging = false; }
    // The input went from `oldDocument` to `newDocument`.
    void documentReplaced(const WorkspaceDocument& oldDocument,
                          const WorkspaceDocument& newDocument);

private:
    // index(): built from the sections m_indexSections stamped; a document made by merging a
    // message into the indexed one is adopted without a new pass.
    mutable std::optional<ChatConversationIndex> m_index;
    mutable SectionStamp m_indexSections{{"groupMessages", "directMessages"}};
    // buildIndex(): the index being made, of the sections m_buildingSections stamped.
    mutable std::optional<ChatConversationIndex> m_building;
    mutable SectionStamp m_buildingSections{{"groupMessages", "directMessages"}};
    bool m_merging = false;
    struct EntryLookup
    {
        QString userId;
        QHash<QString, const JsonObject*> groups;
        QHash<QString, const JsonObject*> contacts;
    };
    mutable std::optional<EntryLookup> m_entries;
    mutable SectionStamp m_entrySections{{"serviceGroups", "contactUsers"}};
    // The one entry asked for since the lists changed while no lookup was made.
    struct EntryAsked
    {
        QString userId;
        QString kind;
        QString id;
        const JsonObject* entry = nullptr;
    };
    mutable std::optional<EntryAsked> m_entryAsked;
    mutable SectionStamp m_entryAskedSections{{"serviceGroups", "contactUsers"}};
    // The newest document time of one conversation, read without an index (the read mark).
    struct LatestRead
    {
        QString userId;
        QString key;
        std::optional<AppDateTime> latest;
    };
    mutable std::optional<LatestRead> m_latestRead;
    mutable SectionStamp m_latestReadSections{{"groupMessages", "directMessages"}};
    mutable std::shared_ptr<const ChatPeople> m_people;
    mutable SectionStamp m_peopleSections{{"users", "contactUsers"}};
};

}  // namespace taliro
