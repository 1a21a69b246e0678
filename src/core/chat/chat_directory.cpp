/*
 * Keeps the chat's conversations by key and refreshes them through a coroutine that reads the
 * pages with the read operation handed in. load() starts that coroutine or, while one runs, just
 * notes that another is wanted; the running one starts it when it ends. reset() raises a
 * generation number, and a coroutine that finds its own number out of date leaves without touching
 * the state.
 */
#include "core/chat/chat_directory.h"

#include "core/app_exception.h"

#include <QPointer>

namespace taliro {

namespace {

QCoro::Task<JsonObject> fetchPage(GetOp get, qint64 cursor)
{
    co_return co_await get(QStringLiteral("/api/chat/conversations?limit=%1&cursor=%2")
                               .arg(ChatDirectory::kPageSize)
                               .arg(cursor));
}

}  // namespace

const WorkspaceConversation* ChatDirectory::entry(const QString& key) const
{
    const auto found = m_entries.constFind(key);
    return found == m_entries.cend() ? nullptr : &*found;
}

bool ChatDirectory::clearUnread(const QString& key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end() || found->unreadCount() == 0)
        return false;
    *found = found->copyWith();
    return true;
}

void ChatDirectory::load()
{
    if (m_loading) {
        m_rerun = true;
        return;
    }
    if (!m_get)
        return;
    m_loading = true;
    run(m_generation);
}

void ChatDirectory::reset()
{
    // The raised number also keeps an older load from clearing the flags of one started after the
    // reset.
    ++m_generation;
    m_entries.clear();
    m_loading = false;
    m_rerun = false;
}

QCoro::Task<void> ChatDirectory::run(quint64 generation)
{
    QPointer<ChatDirectory> self(this);
    const GetOp get = m_get;
    std::optional<WorkspaceConversationDirectory> loaded;
    try {
        ConversationPageFetch fetch = [get](qint64 cursor) { return fetchPage(get, cursor); };
        loaded = co_await loadWorkspaceConversationDirectory(std::move(fetch));
    } catch (...) {
        // Silent: the previous directory stays.
    }
    if (!self || generation != m_generation)
        co_return;
    if (loaded) {
        // The same directory again (a reload that found nothing new) changes no row.
        const bool different = *loaded != m_entries;
        m_entries = std::move(*loaded);
        if (different)
            Q_EMIT changed();
    }
    // Cleared before the load() below, which would otherwise just set the rerun flag again and
    // start nothing.
    m_loading = false;
    if (m_rerun) {
        m_rerun = false;
        load();
    }
}

}  // namespace taliro
