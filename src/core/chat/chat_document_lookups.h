#pragma once

// What a workspace document says, read once per document and user and kept until another one
// comes: the people, the conversation index, the entries by id, the newest message time of one
// conversation. Each answer is for the document and user handed in; a cache made for another
// document (compared by owner, so a freed document whose memory a new one reuses is never taken
// for it) or user is made again.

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
    // index(): built for m_indexDocument; a document made by merging a message into the indexed
    // one is adopted without a new pass.
    mutable std::optional<ChatConversationIndex> m_index;
    mutable std::weak_ptr<const SectionedDocument> m_indexDocument;
    bool m_merging = false;
    struct EntryLookup
    {
        std::weak_ptr<const SectionedDocument> document;
        QString userId;
        QHash<QString, const JsonObject*> groups;
        QHash<QString, const JsonObject*> contacts;
    };
    mutable std::optional<EntryLookup> m_entries;
    // The one entry asked for since a new document while no lookup was made.
    struct EntryAsked
    {
        std::weak_ptr<const SectionedDocument> document;
        QString userId;
        QString kind;
        QString id;
        const JsonObject* entry = nullptr;
    };
    mutable std::optional<EntryAsked> m_entryAsked;
    // The newest document time of one conversation, read without an index (the read mark).
    struct LatestRead
    {
        std::weak_ptr<const SectionedDocument> document;
        QString userId;
        QString key;
        std::optional<AppDateTime> latest;
    };
    mutable std::optional<LatestRead> m_latestRead;
    mutable std::weak_ptr<const SectionedDocument> m_peopleDocument;
    mutable std::shared_ptr<const ChatPeople> m_people;
};

}  // namespace taliro
