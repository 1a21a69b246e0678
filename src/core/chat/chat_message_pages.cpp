/*
 * Fetches a conversation's messages page by page and merges each reply into that conversation's
 * store. load() decides whether a request may start and marks the key as loading; run() reads,
 * merges, moves the cursor, takes the mark off and then starts a newest-page load asked for in
 * between. The generation number ties a running request to the state it began with, so a reset()
 * makes its result void.
 */
#include "core/chat/chat_message_pages.h"

#include "core/chat/chat_quiet_read.h"
#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"
#include "core/net/query_encoding.h"

#include <QPointer>

namespace taliro {

void ChatMessagePages::load(const QString& kind, const QString& id, bool older)
{
    if (id.isEmpty())
        return;
    const QString key = conversationKey(kind, id);
    if (m_loading.contains(key)) {
        if (!older)
            m_reloads.insert(key);
        return;
    }
    qint64 cursor = 0;
    if (older) {
        const auto found = m_cursors.constFind(key);
        // Two cases end here: no entry (no page has come yet) and an entry holding nothing (there
        // is no older page).
        if (found == m_cursors.cend() || !found->has_value())
            return;
        cursor = **found;
    }
    if (!m_get)
        return;
    // Marked before the signal, so a slot of loadStarted that asks for the same key finds it
    // running and starts no second request.
    m_loading.insert(key);
    Q_EMIT loadStarted(key);
    run(kind, id, older, cursor, m_generation);
}

QCoro::Task<void> ChatMessagePages::run(QString kind, QString id, bool older, qint64 cursor,
                                        quint64 generation)
{
    QPointer<ChatMessagePages> self(this);
    const GetOp get = m_get;
    const QString key = conversationKey(kind, id);
    // arg() applies to the last literal alone, so a "%1" within the encoded kind or id is not
    // taken for a place marker. A newest-page load ends in "&limit=40&cursor=0".
    const QString path = QStringLiteral("/api/chat/messages?kind=") + encodeQueryComponent(kind)
        + QStringLiteral("&conversationId=") + encodeQueryComponent(id)
        + QStringLiteral("&limit=%1&cursor=%2").arg(kPageSize).arg(cursor);
    // A failure is silent: nothing is stored or shown.
    std::optional<JsonObject> reply = co_await readQuietly(get, path);
    // After a reset() the loading mark is left alone: it was cleared there, and a mark under this
    // key now would belong to a newer load.
    if (!self || generation != m_generation)
        co_return;
    ConversationMessageStore::Change change;
    if (reply) {
        std::shared_ptr<ConversationMessageStore>& store = m_stores[key];
        if (!store) {
            store = std::make_shared<ConversationMessageStore>();
            change.reset = true;
        }
        const ConversationMessageStore::Change merged
            = store->merge(listOfMaps(field(*reply, "items")));
        if (!change.reset)
            change = merged;
        // Stored even when it holds nothing, as that entry is what stops further older loads. If
        // older pages have moved the cursor from 500 to 460, a newest-page reload answering 500
        // leaves it at 460.
        const std::optional<qint64> next = chatInteger(field(*reply, "nextCursor"));
        // The first page sets the cursor and older pages move it on; a reload of the newest
        // page never moves it back.
        if (older || !m_cursors.contains(key))
            m_cursors.insert(key, next);
    }
    // Taken off before loadEnded, so its slots see the load as over and may start the next one. If
    // one does, the load() below only queues itself again.
    m_loading.remove(key);
    Q_EMIT loadEnded(key, change);
    // A slot may have reset or deleted this object.
    if (!self || generation != m_generation)
        co_return;
    if (m_reloads.remove(key))
        load(kind, id);
}

std::optional<std::optional<qint64>> ChatMessagePages::cursor(const QString& key) const
{
    const auto found = m_cursors.constFind(key);
    if (found == m_cursors.cend())
        return std::nullopt;
    return *found;
}

bool ChatMessagePages::hasOlder(const QString& key) const
{
    const auto found = m_cursors.constFind(key);
    return found != m_cursors.cend() && found->has_value();
}

const MessageList* ChatMessagePages::messages(const QString& key) const
{
    const auto found = m_stores.constFind(key);
    return found == m_stores.cend() ? nullptr : &(*found)->messages();
}

std::optional<ConversationMessageStore::Change> ChatMessagePages::merge(const QString& key,
                                                                        const JsonObject& message)
{
    const auto found = m_stores.constFind(key);
    if (found == m_stores.cend())
        return std::nullopt;
    return (*found)->merge({message});
}

void ChatMessagePages::reset()
{
    ++m_generation;
    m_stores.clear();
    m_cursors.clear();
    m_loading.clear();
    m_reloads.clear();
}

}  // namespace taliro
