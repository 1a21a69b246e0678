/*
 * Fetches a group's contexts through the injected read operation and keeps each normalised reply
 * in the slot of its tab. load() admits a request and run() is the coroutine that carries it out,
 * stores the reply, emits changed() and then starts a rerun if one was asked for meanwhile.
 * reset() shares m_generation with them: a run carries the number it started with and stops once
 * the two differ.
 */
#include "core/chat/chat_group_contexts.h"

#include "core/chat/chat_quiet_read.h"
#include "core/chat/workspace_conversation.h"
#include "core/net/query_encoding.h"

#include <QPointer>

#include <algorithm>

namespace taliro {

namespace {

const char* tabName(ChatContextTab tab)
{
    switch (tab) {
    case ChatContextTab::members:
        return "members";
    case ChatContextTab::student:
        return "student";
    case ChatContextTab::materials:
        return "materials";
    }
    return "members";
}

JsonObject normalizeContext(ChatContextTab tab, const JsonValue& reply)
{
    switch (tab) {
    case ChatContextTab::members:
        return normalizeWorkspaceMemberContext(reply);
    case ChatContextTab::student:
        return normalizeWorkspaceStudentContext(reply);
    case ChatContextTab::materials:
        return normalizeWorkspaceMaterialsContext(reply);
    }
    return {};
}

}  // namespace

void ChatGroupContexts::loadAll(const QString& groupId)
{
    load(ChatContextTab::members, groupId);
    load(ChatContextTab::student, groupId);
    load(ChatContextTab::materials, groupId);
}

void ChatGroupContexts::load(ChatContextTab tab, const QString& groupId)
{
    if (groupId.isEmpty())
        return;
    Slot& contexts = slot(tab);
    if (contexts.loading.contains(groupId)) {
        contexts.reloads.insert(groupId);
        return;
    }
    if (!m_get)
        return;
    // The mark must be set before run(), which starts at once and may finish without suspending;
    // set afterwards, it would never be removed and the group would count as loading for good.
    contexts.loading.insert(groupId);
    run(tab, groupId, m_generation);
}

QCoro::Task<void> ChatGroupContexts::run(ChatContextTab tab, QString groupId, quint64 generation)
{
    QPointer<ChatGroupContexts> self(this);
    const GetOp get = m_get;
    const QString path = QStringLiteral("/api/chat/context?kind=group&conversationId=")
        + encodeQueryComponent(groupId) + QStringLiteral("&tab=") + QLatin1String(tabName(tab));
    // A failure is silent: the previous context stays.
    std::optional<JsonObject> reply = co_await readQuietly(get, path);
    // After a reset the slots may already hold a newer run's mark for this group, so an outdated
    // run must leave without touching them.
    if (!self || generation != m_generation)
        co_return;
    if (reply) {
        slot(tab).contexts.insert(groupId, normalizeContext(tab, JsonValue(std::move(*reply))));
        Q_EMIT changed(tab, groupId);
        // A receiver of changed() may have called reset() or deleted this object, hence the second
        // check.
        if (!self || generation != m_generation)
            co_return;
    }
    // Unmarked before load(), which would otherwise only note another reload. Three requests
    // during one run give one rerun, as the set holds the group once.
    slot(tab).loading.remove(groupId);
    if (slot(tab).reloads.remove(groupId))
        load(tab, groupId);
}

// The pointer leads into the hash, so use it before the next insert or reset().
const JsonObject* ChatGroupContexts::context(ChatContextTab tab, const QString& groupId) const
{
    const auto& contexts = m_slots[std::size_t(tab)].contexts;
    const auto found = contexts.constFind(groupId);
    return found == contexts.cend() ? nullptr : &*found;
}

std::vector<const JsonObject*> ChatGroupContexts::loaded(ChatContextTab tab) const
{
    const auto& contexts = m_slots[std::size_t(tab)].contexts;
    std::vector<const JsonObject*> out;
    out.reserve(std::size_t(contexts.size()));
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it)
        out.push_back(&it.value());
    return out;
}

bool ChatGroupContexts::isLoading() const
{
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [](const Slot& slot) { return !slot.loading.isEmpty(); });
}

void ChatGroupContexts::reset()
{
    ++m_generation;
    for (Slot& contexts : m_slots)
        contexts = Slot();
}

}  // namespace taliro
