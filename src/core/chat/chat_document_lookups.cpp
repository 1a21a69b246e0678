/*
 * Answers questions about a workspace document from caches that are filled when first asked. Each
 * cache carries a stamp of the sections it was read from, and where the answer depends on the
 * user, the user id too; an answer is reused while both still match. The conversation index can be
 * made in one pass or in shares, with the finished one kept beside the one in the making. A merge
 * updates the finished index in place and moves its stamp to the next document.
 */
#include "core/chat/chat_document_lookups.h"

#include "core/chat/chat_derived.h"
#include "core/chat/chat_selection.h"
#include "core/chat/workspace_conversation.h"

#include <limits>

namespace taliro {

namespace {

const QString kGroup = QStringLiteral("group");

const SectionedDocument& documentOf(const WorkspaceDocument& document)
{
    // Stands in for a null document, so the lookups read empty lists instead of testing for null;
    // static, because a reference to it is returned.
    static const SectionedDocument kEmpty;
    return document ? *document : kEmpty;
}

}  // namespace

std::shared_ptr<const ChatPeople>
ChatDocumentLookups::people(const WorkspaceDocument& document) const
{
    if (!m_people || !m_peopleSections.matches(documentOf(document))) {
        // A new object replaces the old one rather than changing it, so a holder of the earlier
        // pointer keeps reading unchanged people.
        m_people = std::make_shared<const ChatPeople>(ChatPeople::of(document));
        m_peopleSections.stamp(documentOf(document));
    }
    return m_people;
}

const ChatConversationIndex& ChatDocumentLookups::index(const WorkspaceDocument& document,
                                                        const QString& userId) const
{
    // No limit on messages means the pass runs to its end. It goes on from a share already read
    // for the same sections and user, so that work is not repeated.
    if (!currentIndex(document, userId))
        buildIndex(document, userId, std::numeric_limits<std::size_t>::max());
    return *m_index;
}

const ChatConversationIndex& ChatDocumentLookups::shownIndex(const WorkspaceDocument& document,
                                                            const QString& userId) const
{
    const bool building = m_building && m_buildingSections.matches(documentOf(document))
        && m_building->currentUserId() == userId;
    // The older index is good enough just for the same user. After a change of user, or with no
    // index yet, index() below finishes the work at once.
    if (building && m_index && m_index->currentUserId() == userId)
        return *m_index;
    return index(document, userId);
}

bool ChatDocumentLookups::buildIndex(const WorkspaceDocument& document, const QString& userId,
                                     std::size_t messages) const
{
    if (currentIndex(document, userId))
        return true;
    const SectionedDocument& lists = documentOf(document);
    // A half-made index is continued while sections and user stay the same; otherwise its shares
    // describe other messages and it starts again from nothing.
    if (!m_building || !m_buildingSections.matches(lists)
        || m_building->currentUserId() != userId) {
        m_building.emplace(userId);
        m_buildingSections.stamp(lists);
    }
    if (!m_building->build(lists, messages))
        return false;
    // The finished index is replaced here and not earlier, so shownIndex() has the previous one to
    // give while shares are still being read.
    m_index = std::move(*m_building);
    m_building.reset();
    m_indexSections.stamp(lists);
    return true;
}

const ChatConversationIndex* ChatDocumentLookups::currentIndex(const WorkspaceDocument& document,
                                                               const QString& userId) const
{
    const bool current = m_index && m_indexSections.matches(documentOf(document))
        && m_index->currentUserId() == userId;
    return current ? &*m_index : nullptr;
}

const JsonObject* ChatDocumentLookups::entry(const WorkspaceDocument& document, const QString& me,
                                             const QString& kind, const QString& id) const
{
    const SectionedDocument& lists = documentOf(document);
    // The answers come in three stages. Asking for contact "u7" first scans one list, asking for
    // "u7" again returns the kept result, and asking for group "g1" next fills both hashes, which
    // then serve further ids until the lists or the user change.
    const bool lookupCurrent
        = m_entries && m_entrySections.matches(lists) && m_entries->userId == me;
    if (!lookupCurrent) {
        const bool onThisDocument
            = m_entryAsked && m_entryAskedSections.matches(lists) && m_entryAsked->userId == me;
        if (onThisDocument && m_entryAsked->kind == kind && m_entryAsked->id == id)
            return m_entryAsked->entry;
        if (!onThisDocument) {
            // The first entry asked for after the lists changed (the selection, as a rule) is
            // looked for in its list; a second one makes the lookup of every entry.
            const JsonObject* found = nullptr;
            const ChatTextMatch same(id);
            const bool contact = kind != kGroup;
            // The user's own id gives null without a scan, matching the full lookup, which skips
            // it among the contacts.
            if (!(contact && id == me)) {
                if (const JsonArray* array
                    = field(lists, contact ? "contactUsers" : "serviceGroups").if_array()) {
                    for (const JsonValue& value : *array) {
                        const JsonObject* entry = value.if_object();
                        if (entry && same(field(*entry, "id"))) {
                            found = entry;
                            break;
                        }
                    }
                }
            }
            // A null result is kept as well, so asking again for an id that is not there does not
            // scan again. The pointer leads into the document's own list, which is why it is used
            // just while the stamp matches.
            m_entryAsked = EntryAsked{me, kind, id, found};
            m_entryAskedSections.stamp(lists);
            return found;
        }
        EntryLookup lookup{me, {}, {}};
        const auto fill = [](const JsonValue& list, QHash<QString, const JsonObject*>& into,
                             const std::optional<QString>& skipped) {
            if (const JsonArray* array = list.if_array()) {
                for (const JsonValue& value : *array) {
                    const JsonObject* entry = value.if_object();
                    if (!entry)
                        continue;  // what is not a map has no id
                    const QString id = textValue(field(*entry, "id"));
                    // For groups `skipped` is empty and differs from any id, so none is left out.
                    // The first entry of a repeated id wins, as in the scan above, which stops at
                    // its first match.
                    if (id != skipped)
                        if (!into.contains(id))
                            into.insert(id, entry);
                }
            }
        };
        fill(field(lists, "serviceGroups"), lookup.groups, std::nullopt);
        fill(field(lists, "contactUsers"), lookup.contacts, me);
        m_entries = std::move(lookup);
        m_entrySections.stamp(lists);
        m_entryAsked.reset();
    }
    // Any kind other than "group" is looked up among the contacts, as in the single scan.
    const auto& entries = kind == kGroup ? m_entries->groups : m_entries->contacts;
    return entries.value(id, nullptr);
}

std::optional<AppDateTime> ChatDocumentLookups::latestTime(const WorkspaceDocument& document,
                                                           const QString& userId,
                                                           const QString& kind,
                                                           const QString& id) const
{
    const QString key = conversationKey(kind, id);
    if (const ChatConversationIndex* made = currentIndex(document, userId))
        return made->latestTime(key);
    // The kept answer may itself be empty: a conversation without a usable time is not read again
    // either.
    if (m_latestRead && m_latestRead->key == key
        && m_latestReadSections.matches(documentOf(document)) && m_latestRead->userId == userId)
        return m_latestRead->latest;
    // Without an index (the sidebar has not asked for one): this conversation's messages only,
    // once per version of its list.
    std::optional<AppDateTime> latest;
    if (const JsonArray* list
        = field(documentOf(document), kind == kGroup ? "groupMessages" : "directMessages")
              .if_array()) {
        const ChatConversationMatch belongs(kind, id, userId);
        for (const JsonValue& entry : *list) {
            const JsonObject* message = entry.if_object();
            if (!message || !belongs(*message))
                continue;
            const auto created = parseAppDateTime(field(*message, messagekey::kCreatedAt));
            // Times at or before the epoch count as none. With 0, 5 and 3 microseconds, 0 is
            // passed over, 5 is taken and 3 does not replace it.
            if (created && created->microsecondsSinceEpoch > 0
                && (!latest || created->microsecondsSinceEpoch > latest->microsecondsSinceEpoch))
                latest = created;
        }
    }
    m_latestRead = LatestRead{userId, key, latest};
    m_latestReadSections.stamp(documentOf(document));
    return latest;
}

void ChatDocumentLookups::beginMerge(const WorkspaceDocument& document, const QString& kind,
                                     const JsonObject& stored, bool added)
{
    const bool indexed = m_index && m_indexSections.matches(documentOf(document));
    // From here until documentReplaced() the index is one message ahead of the sections its stamp
    // names. A message that was not added leaves the index as it is, yet the next document is
    // still adopted.
    if (indexed && added)
        m_index->addNewest(kind, stored);
    m_merging = indexed;
}

void ChatDocumentLookups::documentReplaced(const WorkspaceDocument& oldDocument,
                                           const WorkspaceDocument& newDocument)
{
    // The old document must be the one the index was stamped for; otherwise the stamp stays, and
    // the next request makes the index again. The merging flag is left set, so several
    // replacements in a row can be followed until endMerge().
    if (m_merging && m_index && m_indexSections.matches(documentOf(oldDocument)))
        m_indexSections.stamp(
            documentOf(newDocument));  // the merged message is in the index already
}

}  // namespace taliro
