#include "core/chat/chat_controller.h"

#include "core/api/api_client.h"
#include "core/chat/chat_scroll_port.h"
#include "core/chat/chat_voice_messages.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/net/query_encoding.h"
#include "core/storage/app_folders.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace taliro {

namespace {

const QString kGroup = QStringLiteral("group");
const QString kDirect = QStringLiteral("direct");

const JsonObject& emptyDocument()
{
    static const JsonObject kEmpty;
    return kEmpty;
}

QCoro::Task<JsonObject> fetchDirectoryPage(QPointer<ApiClient> api, qint64 cursor)
{
    if (!api)
        throw TextException(QStringLiteral("no server client"));
    co_return co_await api->get(QStringLiteral("/api/chat/conversations?limit=%1&cursor=%2")
                                    .arg(ChatController::kDirectoryPageSize)
                                    .arg(cursor));
}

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

// A text to compare values with as textValue() reads them, without making a text of a string
// value that needs no trimming (ids as servers write them): its bytes are compared.
class TextMatch
{
public:
    explicit TextMatch(const QString& text) : m_text(text), m_utf8(text.toUtf8()) {}

    bool operator()(const JsonValue& value) const
    {
        if (const boost::json::string* raw = value.if_string()) {
            if (raw->empty())
                return m_text.isEmpty();
            const auto plain = [](char c) { return c > 0x20 && c < 0x7F; };
            if (plain(raw->front()) && plain(raw->back()))
                return std::string_view(raw->data(), raw->size())
                       == std::string_view(m_utf8.constData(), std::size_t(m_utf8.size()));
        }
        return textValue(value) == m_text;
    }

private:
    QString m_text;
    QByteArray m_utf8;
};

// Whether a message belongs to a conversation as the current user `me` sees it: a group's by its
// "groupId", a contact's from or to them and the other way round.
class ConversationMatch
{
public:
    ConversationMatch(const QString& kind, const QString& id, const QString& me)
        : m_group(kind == kGroup), m_id(id), m_me(me)
    {
    }

    bool operator()(const JsonObject& message) const
    {
        if (m_group)
            return m_id(field(message, messagekey::kGroupId));
        const JsonValue& from = field(message, messagekey::kFromUserId);
        const JsonValue& to = field(message, messagekey::kToUserId);
        return (m_me(from) && m_id(to)) || (m_id(from) && m_me(to));
    }

private:
    bool m_group;
    TextMatch m_id;
    TextMatch m_me;
};

// Whether `indexed` was taken from `document` (compared by owner, so a freed document whose
// memory a new one reuses is never taken for it).
bool sameDocument(const std::weak_ptr<const JsonObject>& indexed, const WorkspaceDocument& document)
{
    return !indexed.owner_before(document) && !document.owner_before(indexed);
}

}  // namespace

ChatController::ChatController(QObject* parent) : QObject(parent), m_voice(chatvoice::kVoiceLimitSeconds)
{
    connect(&m_marks, &ChatLocalMarks::saved, this, &ChatController::localStateSaved);
    connect(&m_voice, &ChatVoiceRecording::ticked, this, &ChatController::voiceTick);
}

ChatController::~ChatController()
{
    m_marks.flush();
}

const JsonObject& ChatController::document() const
{
    return m_inputs.workspace ? *m_inputs.workspace : emptyDocument();
}

QString ChatController::currentUserId() const
{
    return textValue(field(m_inputs.user, "id"));
}

void ChatController::setInputs(ChatWorkspaceInputs inputs)
{
    const WorkspaceDocument oldDocument = m_inputs.workspace;
    const int oldRevision = m_inputs.revision;
    m_inputs = std::move(inputs);
    if (m_inputs.workspace != oldDocument) {
        m_search.invalidate();
        if (m_mergingIntoIndex && m_index && sameDocument(m_indexDocument, oldDocument))
            m_indexDocument = m_inputs.workspace;  // the merged message is in the index already
    }
    const bool newUser = !m_started || currentUserId() != m_stateUserId;
    if (newUser) {
        startForUser();
    } else if (m_inputs.workspace != oldDocument || m_inputs.revision != oldRevision) {
        loadConversationDirectory();
        if (m_selectedId && !m_selectedId->isEmpty()) {
            loadConversationMessages(m_selectedKind, *m_selectedId);
            if (m_selectedKind == kGroup)
                loadGroupContexts(*m_selectedId);
        }
    }
    afterChange();
}

void ChatController::startForUser()
{
    if (m_started) {
        // The previous user's last change lands in that user's file before anything else.
        m_marks.flush();
        resetConversationState();
    }
    m_started = true;
    m_stateUserId = currentUserId();
    // Read at once (the file is small), so no selection or save can run on an empty state first.
    m_marks.open(storage::userDataFile(chatStateFileName(m_stateUserId)));
    Q_EMIT sidebarChanged();
    loadConversationDirectory();
}

void ChatController::resetConversationState()
{
    ++m_generation;
    m_section = ChatSection::groups;
    m_selectedKind = kGroup;
    m_selectedId.reset();
    m_showNewMessageBanner = false;
    m_marks.reset();
    m_pending.clear();
    m_directory.clear();
    m_directoryLoading = false;
    m_directoryReloadRequested = false;
    m_messagePages.clear();
    m_messageCursors.clear();
    m_loadingMessageKeys.clear();
    m_messageReloadKeys.clear();
    for (ContextSlot& contexts : m_contexts)
        contexts = ContextSlot();
    Q_EMIT selectionChanged();
    refreshVisibleMessages(true);
}

void ChatController::afterChange()
{
    ensureSelection();
    refreshVisibleMessages();
}

// ---- selection ----

QString ChatController::currentConversationKey() const
{
    return conversationKey(m_selectedKind, m_selectedId.value_or(QString()));
}

std::vector<JsonObject> ChatController::groups() const
{
    return listOfMaps(field(document(), "serviceGroups"));
}

std::vector<JsonObject> ChatController::contacts() const
{
    std::vector<JsonObject> out = listOfMaps(field(document(), "contactUsers"));
    const QString me = currentUserId();
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const JsonObject& contact) { return textValue(field(contact, "id")) == me; }),
              out.end());
    return out;
}

void ChatController::ensureSelection()
{
    const JsonValue& groupList = field(document(), "serviceGroups");
    const JsonValue& contactList = field(document(), "contactUsers");
    const QString me = currentUserId();
    if (m_selectedId && conversationEntry(m_selectedKind, *m_selectedId))
        return;
    std::optional<QString> group;
    if (const JsonArray* array = groupList.if_array(); array && !array->empty())
        group = textValue(field(asMap(array->front()), "id"));
    std::optional<QString> contact;
    if (!group) {
        if (const JsonArray* array = contactList.if_array()) {
            for (const JsonValue& entry : *array) {
                const QString id = textValue(field(asMap(entry), "id"));
                if (id != me) {
                    contact = id;
                    break;
                }
            }
        }
    }
    if (!group && !contact) {
        // Nothing left to show: a vanished conversation is not kept selected.
        if (m_selectedId) {
            m_selectedId.reset();
            Q_EMIT selectionChanged();
            refreshVisibleMessages(true);
        }
        return;
    }
    const QString& kind = group ? kGroup : kDirect;
    const QString& id = group ? *group : *contact;
    if (m_selectedId == id && m_selectedKind == kind)
        return;  // an entry without a readable id: already chosen
    select(kind, id, group ? ChatSection::groups : ChatSection::friends);
    // The first page and the contexts load once the current turn of the event loop is done.
    QTimer::singleShot(0, this, [this] {
        if (!m_selectedId || m_selectedId->isEmpty())
            return;
        loadConversationMessages(m_selectedKind, *m_selectedId);
        if (m_selectedKind == kGroup)
            loadGroupContexts(*m_selectedId);
    });
}

void ChatController::select(const QString& kind, const QString& id, ChatSection section)
{
    m_selectedKind = kind;
    m_selectedId = id;
    const bool sectionChanged = m_section != section;
    m_section = section;
    closeChatSearch();
    Q_EMIT selectionChanged();
    if (sectionChanged)
        Q_EMIT sidebarChanged();
    refreshVisibleMessages(true);
    // A conversation opens at its newest message (also while the list is hidden: it is empty
    // then, and stays at its end when the page arrives).
    if (m_scroll)
        m_scroll->jumpToEnd();
}

void ChatController::selectGroup(QString id)
{
    select(kGroup, id, ChatSection::groups);
    setBanner(false);
    markConversationRead(kGroup, id);
    loadConversationMessages(kGroup, id);
    loadGroupContexts(id);
    // The selection has brought the message list up to date; only a vanished id changes it.
    ensureSelection();
}

void ChatController::selectContact(QString id)
{
    select(kDirect, id, ChatSection::friends);
    setBanner(false);
    markConversationRead(kDirect, id);
    loadConversationMessages(kDirect, id);
    ensureSelection();
}

void ChatController::selectSection(ChatSection section)
{
    if (m_section == section)
        return;
    m_section = section;
    Q_EMIT sidebarChanged();
}

// ---- directory ----

void ChatController::loadConversationDirectory()
{
    if (m_directoryLoading) {
        m_directoryReloadRequested = true;
        return;
    }
    if (!m_inputs.api)
        return;
    m_directoryLoading = true;
    runDirectoryLoad(m_generation);
}

QCoro::Task<void> ChatController::runDirectoryLoad(quint64 generation)
{
    QPointer<ChatController> self(this);
    const QPointer<ApiClient> api = m_inputs.api;
    std::optional<WorkspaceConversationDirectory> loaded;
    try {
        ConversationPageFetch fetch = [api](qint64 cursor) { return fetchDirectoryPage(api, cursor); };
        loaded = co_await loadWorkspaceConversationDirectory(std::move(fetch));
    } catch (...) {
        // Silent: the previous directory stays.
    }
    if (!self || generation != m_generation)
        co_return;
    if (loaded) {
        // The same directory again (a reload that found nothing new) changes no row.
        const bool changed = *loaded != m_directory;
        m_directory = std::move(*loaded);
        if (changed)
            Q_EMIT sidebarChanged();
    }
    m_directoryLoading = false;
    if (m_directoryReloadRequested) {
        m_directoryReloadRequested = false;
        loadConversationDirectory();
    }
}

// ---- messages ----

void ChatController::loadConversationMessages(QString kind, QString id, bool older)
{
    if (id.isEmpty())
        return;
    const QString key = conversationKey(kind, id);
    if (m_loadingMessageKeys.contains(key)) {
        if (!older)
            m_messageReloadKeys.insert(key);
        return;
    }
    qint64 cursor = 0;
    if (older) {
        const auto found = m_messageCursors.constFind(key);
        if (found == m_messageCursors.cend() || !found->has_value())
            return;
        cursor = **found;
    }
    if (!m_inputs.api)
        return;
    m_loadingMessageKeys.insert(key);
    if (key == currentConversationKey())
        Q_EMIT messageLoadingChanged();
    runMessageLoad(kind, id, older, cursor, m_generation);
}

void ChatController::loadOlderMessages()
{
    if (m_selectedId && !m_selectedId->isEmpty())
        loadConversationMessages(m_selectedKind, *m_selectedId, true);
}

QCoro::Task<void> ChatController::runMessageLoad(QString kind, QString id, bool older, qint64 cursor,
                                                  quint64 generation)
{
    QPointer<ChatController> self(this);
    const QPointer<ApiClient> api = m_inputs.api;
    const QString key = conversationKey(kind, id);
    const QString path = QStringLiteral("/api/chat/messages?kind=") + encodeQueryComponent(kind) +
                         QStringLiteral("&conversationId=") + encodeQueryComponent(id) +
                         QStringLiteral("&limit=%1&cursor=%2").arg(kMessagePageSize).arg(cursor);
    std::optional<JsonObject> reply;
    try {
        if (api)
            reply = co_await api->get(path);
    } catch (...) {
        // Silent: nothing is stored or shown.
    }
    if (!self || generation != m_generation)
        co_return;
    ConversationMessageStore::Change change;
    if (reply) {
        std::shared_ptr<ConversationMessageStore>& store = m_messagePages[key];
        if (!store) {
            store = std::make_shared<ConversationMessageStore>();
            change.reset = true;
        }
        const ConversationMessageStore::Change merged = store->merge(listOfMaps(field(*reply, "items")));
        if (!change.reset)
            change = merged;
        const std::optional<qint64> next = chatInteger(field(*reply, "nextCursor"));
        // The first page sets the cursor and older pages move it on; a reload of the newest
        // page never moves it back.
        if (older || !m_messageCursors.contains(key))
            m_messageCursors.insert(key, next);
    }
    m_loadingMessageKeys.remove(key);
    if (key == currentConversationKey()) {
        Q_EMIT messageLoadingChanged();
        refreshVisibleMessages(false, &change);
    }
    if (m_messageReloadKeys.remove(key))
        loadConversationMessages(kind, id);
}

bool ChatController::isLoadingMessages() const
{
    return m_loadingMessageKeys.contains(currentConversationKey());
}

bool ChatController::hasOlderMessages() const
{
    const auto found = m_messageCursors.constFind(currentConversationKey());
    return found != m_messageCursors.cend() && found->has_value();
}

std::optional<std::optional<qint64>> ChatController::messageCursor(const QString& key) const
{
    const auto found = m_messageCursors.constFind(key);
    if (found == m_messageCursors.cend())
        return std::nullopt;
    return *found;
}

const MessageList* ChatController::loadedMessages(const QString& key) const
{
    const auto found = m_messagePages.constFind(key);
    return found == m_messagePages.cend() ? nullptr : &(*found)->messages();
}

void ChatController::setPendingMessages(std::vector<JsonObject> messages)
{
    m_pending = std::move(messages);
    refreshVisibleMessages();
}

bool ChatController::belongsTo(const JsonObject& message, const QString& kind, const QString& id) const
{
    return ConversationMatch(kind, id, currentUserId())(message);
}

std::vector<JsonObject> ChatController::computeVisibleMessages() const
{
    std::vector<JsonObject> out;
    if (!m_selectedId)
        return out;
    const QString& kind = m_selectedKind;
    const QString& id = *m_selectedId;
    const QString key = currentConversationKey();
    const auto clear = parseAppDateTime(JsonValue(fromQString(locallyClearedAt(key))));
    const auto shown = [&](const JsonObject& message) {
        if (!clear)
            return true;
        const auto created = parseAppDateTime(field(message, messagekey::kCreatedAt));
        return !created || created->microsecondsSinceEpoch > clear->microsecondsSinceEpoch;
    };
    std::vector<JsonObject> pending;
    for (const JsonObject& message : m_pending) {
        if (belongsTo(message, kind, id))
            pending.push_back(message);
    }
    if (const auto page = m_messagePages.constFind(key); page != m_messagePages.cend()) {
        const MessageList& stored = (*page)->messages();
        std::vector<JsonObject> loaded(stored.begin(), stored.end());
        std::vector<JsonObject> merged = pending.empty() ? std::move(loaded) : mergeWorkspaceMessages(loaded, pending);
        if (!clear)
            return merged;
        for (JsonObject& message : merged) {
            if (shown(message))
                out.push_back(std::move(message));
        }
        return out;
    }
    // The conversation's own messages through the index when the sidebar has had it made for this
    // document; else (a hidden page makes none) or when it does not fit, the whole list.
    const ChatConversationIndex* index = currentIndex();
    if (const auto own = index ? index->messagesIn(document(), kind, key) : std::nullopt) {
        for (const JsonObject* message : *own) {
            if (shown(*message))
                out.push_back(*message);
        }
    } else if (const JsonArray* array = field(document(), kind == kGroup ? "groupMessages" : "directMessages").if_array()) {
        const ConversationMatch belongs(kind, id, currentUserId());
        for (const JsonValue& entry : *array) {
            const JsonObject* message = entry.if_object();
            if (!message) {
                // A non-map entry reads as an empty map, which belongs to no conversation.
                continue;
            }
            if (belongs(*message) && shown(*message))
                out.push_back(*message);
        }
    }
    for (JsonObject& message : pending) {
        if (shown(message))
            out.push_back(std::move(message));
    }
    sortMessagesByCreatedAt(out);
    if (out.size() > std::size_t(kRecentMessageLimit))
        out.erase(out.begin(), out.end() - kRecentMessageLimit);
    return out;
}

bool ChatController::hasPendingFor(const QString& kind, const QString& id) const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [&](const JsonObject& message) { return belongsTo(message, kind, id); });
}

void ChatController::refreshVisibleMessages(bool reset, const ConversationMessageStore::Change* change)
{
    m_search.invalidate();
    const QString key = currentConversationKey();
    const bool sameConversation = key == m_visibleKey;
    m_visibleKey = key;
    const bool wasStore = m_visible != &m_visibleOwned;
    std::shared_ptr<ConversationMessageStore> store;
    if (m_selectedId) {
        if (const auto found = m_messagePages.constFind(key); found != m_messagePages.cend())
            store = *found;
    }
    const bool showStore = store && locallyClearedAt(key).isEmpty() &&
                           !hasPendingFor(m_selectedKind, m_selectedId.value_or(QString()));
    if (showStore) {
        const MessageList& next = store->messages();
        if (reset || !sameConversation) {
            m_visible = &next;
            m_visibleOwned.clear();
            Q_EMIT messagesReset();
        } else if (wasStore && m_visible == &next) {
            // The store changed in place (or not at all): it says how.
            if (change)
                emitChange(*change, next.size());
        } else if (!wasStore) {
            m_visible = &next;
            const MessageList previous = std::move(m_visibleOwned);
            m_visibleOwned.clear();
            emitDifference(previous, next);
        } else {
            m_visible = &next;
            Q_EMIT messagesReset();
        }
    } else {
        std::vector<JsonObject> computed = computeVisibleMessages();
        MessageList next(std::make_move_iterator(computed.begin()), std::make_move_iterator(computed.end()));
        // A store shown until now that has just changed no longer holds the old rows.
        const bool previousKnown = !(wasStore && change && !change->empty());
        if (reset || !sameConversation || !previousKnown) {
            m_visibleOwned = std::move(next);
            m_visible = &m_visibleOwned;
            Q_EMIT messagesReset();
        } else if (wasStore) {
            const MessageList& previous = *m_visible;
            m_visibleOwned = std::move(next);
            m_visible = &m_visibleOwned;
            emitDifference(previous, m_visibleOwned);
        } else {
            const MessageList previous = std::move(m_visibleOwned);
            m_visibleOwned = std::move(next);
            m_visible = &m_visibleOwned;
            emitDifference(previous, m_visibleOwned);
        }
    }
    if (isChatAtLatest())
        markCurrentConversationRead();
}

void ChatController::emitChange(const ConversationMessageStore::Change& change, std::size_t size)
{
    if (change.reset) {
        Q_EMIT messagesReset();
        return;
    }
    if (change.insertedCount > 0) {
        if (std::size_t(change.insertedFirst + change.insertedCount) == size) {
            Q_EMIT messagesInsertedAtEnd(change.insertedCount);
        } else if (change.insertedFirst == 0) {
            Q_EMIT messagesInsertedAtTop(change.insertedCount);
        } else {
            Q_EMIT messagesReset();
            return;
        }
    }
    if (!change.replacedRows.empty())
        Q_EMIT messagesChanged(change.replacedRows.front(), change.replacedRows.back());
}

void ChatController::emitDifference(const MessageList& previous, const MessageList& next)
{
    // Rows added above or below the old ones, the old ones in their order; else a reset.
    const auto sameId = [](const JsonObject& a, const JsonObject& b) { return messageKey(a) == messageKey(b); };
    const std::size_t oldSize = previous.size();
    const std::size_t newSize = next.size();
    if (newSize < oldSize) {
        Q_EMIT messagesReset();
        return;
    }
    const std::size_t added = newSize - oldSize;
    std::size_t offset = 0;
    if (std::equal(previous.begin(), previous.end(), next.begin() + std::ptrdiff_t(added), sameId) && added > 0)
        offset = added;
    else if (!std::equal(previous.begin(), previous.end(), next.begin(), sameId)) {
        Q_EMIT messagesReset();
        return;
    }
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < oldSize; ++i) {
        if (previous[i] != next[i + offset]) {
            if (first < 0)
                first = int(i + offset);
            last = int(i + offset);
        }
    }
    if (added > 0) {
        if (offset > 0)
            Q_EMIT messagesInsertedAtTop(int(added));
        else
            Q_EMIT messagesInsertedAtEnd(int(added));
    }
    if (first >= 0)
        Q_EMIT messagesChanged(first, last);
}

// ---- group contexts ----

void ChatController::loadGroupContexts(const QString& groupId)
{
    loadGroupContext(ChatContextTab::members, groupId);
    loadGroupContext(ChatContextTab::student, groupId);
    loadGroupContext(ChatContextTab::materials, groupId);
}

void ChatController::loadGroupContext(ChatContextTab tab, QString groupId)
{
    if (groupId.isEmpty())
        return;
    ContextSlot& contexts = slot(tab);
    if (contexts.loading.contains(groupId)) {
        contexts.reloads.insert(groupId);
        return;
    }
    if (!m_inputs.api)
        return;
    contexts.loading.insert(groupId);
    runContextLoad(tab, groupId, m_generation);
}

QCoro::Task<void> ChatController::runContextLoad(ChatContextTab tab, QString groupId, quint64 generation)
{
    QPointer<ChatController> self(this);
    const QPointer<ApiClient> api = m_inputs.api;
    const QString path = QStringLiteral("/api/chat/context?kind=group&conversationId=") +
                         encodeQueryComponent(groupId) + QStringLiteral("&tab=") + QLatin1String(tabName(tab));
    std::optional<JsonObject> reply;
    try {
        if (api)
            reply = co_await api->get(path);
    } catch (...) {
        // Silent: the previous context stays.
    }
    if (!self || generation != m_generation)
        co_return;
    ContextSlot& contexts = slot(tab);
    if (reply) {
        contexts.contexts.insert(groupId, normalizeContext(tab, JsonValue(std::move(*reply))));
        Q_EMIT groupContextChanged(tab, groupId);
    }
    contexts.loading.remove(groupId);
    if (contexts.reloads.remove(groupId))
        loadGroupContext(tab, groupId);
}

const JsonObject* ChatController::groupContext(ChatContextTab tab, const QString& groupId) const
{
    const auto& contexts = m_contexts[std::size_t(tab)].contexts;
    const auto found = contexts.constFind(groupId);
    return found == contexts.cend() ? nullptr : &*found;
}

bool ChatController::isLoadingGroupContexts() const
{
    return std::any_of(m_contexts.begin(), m_contexts.end(), [](const ContextSlot& slot) { return !slot.loading.isEmpty(); });
}

// ---- pins, mutes and marks ----

void ChatController::setPinned(const QString& key, bool pinned)
{
    if (m_marks.setPinned(key, pinned))
        Q_EMIT sidebarChanged();
}

void ChatController::setMuted(const QString& key, bool muted)
{
    if (m_marks.setMuted(key, muted))
        Q_EMIT sidebarChanged();
}

QString ChatController::locallyClearedAt(const QString& key) const
{
    return m_marks.clearedAt(key);
}

QString ChatController::locallyReadAt(const QString& key) const
{
    return m_marks.readAt(key);
}

void ChatController::setLocallyClearedAt(const QString& key, const QString& isoTime)
{
    m_marks.setClearedAt(key, isoTime);
    if (key == currentConversationKey())
        refreshVisibleMessages(true);
}

QString ChatController::latestMessageCreatedAt(const QString& kind, const QString& id) const
{
    const QString key = conversationKey(kind, id);
    std::optional<AppDateTime> latest;
    if (const ChatConversationIndex* index = currentIndex()) {
        latest = index->latestTime(key);
    } else if (m_latestRead && m_latestRead->key == key && sameDocument(m_latestRead->document, m_inputs.workspace)
               && m_latestRead->userId == currentUserId()) {
        latest = m_latestRead->latest;
    } else {
        // Without an index (the sidebar has not asked for one): this conversation's messages
        // only, once per document.
        if (const JsonArray* list = field(document(), kind == kGroup ? "groupMessages" : "directMessages").if_array()) {
            const ConversationMatch belongs(kind, id, currentUserId());
            for (const JsonValue& entry : *list) {
                const JsonObject* message = entry.if_object();
                if (!message || !belongs(*message))
                    continue;
                const auto created = parseAppDateTime(field(*message, messagekey::kCreatedAt));
                if (created && created->microsecondsSinceEpoch > 0 &&
                    (!latest || created->microsecondsSinceEpoch > latest->microsecondsSinceEpoch))
                    latest = created;
            }
        }
        m_latestRead = LatestRead{m_inputs.workspace, currentUserId(), key, latest};
    }
    for (const JsonObject& message : m_pending) {
        if (!belongsTo(message, kind, id))
            continue;
        const auto created = parseAppDateTime(field(message, messagekey::kCreatedAt));
        if (created && created->microsecondsSinceEpoch > 0 &&
            (!latest || created->microsecondsSinceEpoch > latest->microsecondsSinceEpoch))
            latest = created;
    }
    return latest ? formatAppDateTime(*latest) : QString();
}

void ChatController::markConversationRead(QString kind, QString id)
{
    if (id.isEmpty())
        return;
    const QString key = conversationKey(kind, id);
    const auto entry = m_directory.find(key);
    QString mark = latestMessageCreatedAt(kind, id);
    if (mark.isEmpty() && entry != m_directory.end() && entry->updatedAt())
        mark = formatAppDateTime(*entry->updatedAt());
    if (mark.isEmpty())
        return;
    const auto stored = parseAppDateTime(JsonValue(fromQString(locallyReadAt(key))));
    const auto markTime = parseAppDateTime(JsonValue(fromQString(mark)));
    if (!markTime || (stored && markTime->microsecondsSinceEpoch <= stored->microsecondsSinceEpoch))
        return;
    m_marks.setReadAt(key, mark);
    if (entry != m_directory.end() && entry->unreadCount() != 0)
        *entry = entry->copyWith();
    Q_EMIT conversationMarked(key);
    persistConversationRead(kind, id);
}

void ChatController::markCurrentConversationRead()
{
    if (m_selectedId)
        markConversationRead(m_selectedKind, *m_selectedId);
}

QCoro::Task<void> ChatController::persistConversationRead(QString kind, QString id)
{
    const QPointer<ApiClient> api = m_inputs.api;
    if (!api)
        co_return;
    JsonObject body;
    body["kind"] = fromQString(kind);
    body["conversationId"] = fromQString(id);
    try {
        co_await api->post(QStringLiteral("/api/chat/read"), body);
    } catch (...) {
        // The local mark stands; the server hears of the next one.
    }
}

// ---- reload and scrolling ----

QString ChatController::latestMessageSignature(const JsonObject& document) const
{
    if (!m_selectedId)
        return {};
    const JsonValue& list = field(document, m_selectedKind == kGroup ? "groupMessages" : "directMessages");
    const JsonObject* best = nullptr;
    if (const JsonArray* array = list.if_array()) {
        const ConversationMatch belongs(m_selectedKind, *m_selectedId, currentUserId());
        for (const JsonValue& entry : *array) {
            const JsonObject* message = entry.if_object();
            if (!message || !belongs(*message))
                continue;
            if (!best || compareMessagesByCreatedAt(*message, *best) > 0)
                best = message;
        }
    }
    if (!best)
        return {};
    return textValue(field(*best, messagekey::kId)) + u':' + textValue(field(*best, messagekey::kCreatedAt));
}

QCoro::Task<void> ChatController::reload(bool silent)
{
    QPointer<ChatController> self(this);
    const QPointer<ApiClient> api = m_inputs.api;
    const QString before = latestMessageSignature(document());
    const bool atEnd = isChatAtLatest();
    try {
        if (!api)
            throw TextException(QStringLiteral("no server client"));
        JsonObject reply = co_await api->get(QStringLiteral("/api/bootstrap"));
        if (!self)
            co_return;
        JsonObject fresh = normalizeWorkspaceBootstrap(JsonValue(std::move(reply)));
        const QString after = latestMessageSignature(fresh);
        const auto onChanged = m_inputs.onWorkspaceChanged;
        if (onChanged)
            onChanged(std::move(fresh));
        if (!self)
            co_return;
        if (!after.isEmpty() && after != before) {
            if (atEnd)
                QTimer::singleShot(0, this, &ChatController::jumpToLatest);
            else
                setBanner(true);
        }
    } catch (...) {
        if (!silent)
            throw;
    }
}

bool ChatController::isChatAtLatest() const
{
    if (!m_scroll || !m_scroll->isAttached())
        return true;
    return m_scroll->distanceToEnd() <= ChatScrollPort::kAtEndTolerance;
}

void ChatController::setBanner(bool shown)
{
    if (m_showNewMessageBanner == shown)
        return;
    m_showNewMessageBanner = shown;
    Q_EMIT bannerChanged(shown);
}

void ChatController::handleChatScroll()
{
    if (!isChatAtLatest())
        return;
    setBanner(false);
    markCurrentConversationRead();
}

void ChatController::jumpToLatest()
{
    setBanner(false);
    markCurrentConversationRead();
    if (m_scroll && m_scroll->isAttached())
        m_scroll->animateToEnd(ChatScrollPort::kScrollAnimation);
}

void ChatController::jumpToLatestOf(const QString& kind, const QString& id)
{
    if (m_selectedId == id && m_selectedKind == kind)
        jumpToLatest();
}

// ---- derived lists ----

std::shared_ptr<const ChatPeople> ChatController::sharedPeople() const
{
    if (!m_people || !sameDocument(m_peopleDocument, m_inputs.workspace)) {
        m_people = std::make_shared<const ChatPeople>(ChatPeople::of(m_inputs.workspace));
        m_peopleDocument = m_inputs.workspace;
    }
    return m_people;
}

const ChatConversationIndex& ChatController::conversationIndex() const
{
    if (!currentIndex()) {
        m_index.emplace(document(), currentUserId());
        m_indexDocument = m_inputs.workspace;
    }
    return *m_index;
}

const ChatConversationIndex* ChatController::currentIndex() const
{
    const bool current = m_index && sameDocument(m_indexDocument, m_inputs.workspace)
                         && m_index->currentUserId() == currentUserId();
    return current ? &*m_index : nullptr;
}

ChatConversationFacts ChatController::conversationFacts() const
{
    return ChatConversationFacts{conversationIndex(), m_directory, m_marks.state().locallyReadAt};
}

std::vector<const JsonObject*> ChatController::filteredGroupEntries(const QString& conversationSearch,
                                                                    const QString& listFilter) const
{
    return filterChatGroups(chatConversationEntries(field(document(), "serviceGroups")),
                            chatSidebarQuery(conversationSearch, listFilter), listMarks());
}

std::vector<const JsonObject*> ChatController::filteredContactEntries(const QString& conversationSearch,
                                                                      const QString& listFilter) const
{
    return filterChatContacts(chatConversationEntries(field(document(), "contactUsers"), currentUserId()),
                              chatSidebarQuery(conversationSearch, listFilter), listMarks());
}

std::vector<JsonObject> ChatController::filteredGroups(const QString& conversationSearch, const QString& listFilter) const
{
    return filterChatGroups(groups(), chatSidebarQuery(conversationSearch, listFilter), listMarks());
}

std::vector<JsonObject> ChatController::filteredContacts(const QString& conversationSearch,
                                                         const QString& listFilter) const
{
    return filterChatContacts(contacts(), chatSidebarQuery(conversationSearch, listFilter), listMarks());
}

QString ChatController::latestText(const QString& kind, const QString& id) const
{
    return chatLatestText(conversationFacts(), kind, id);
}

qint64 ChatController::unreadCount(const QString& kind, const QString& id) const
{
    return chatUnreadCount(conversationFacts(), kind, id);
}

const JsonObject* ChatController::conversationEntry(const QString& kind, const QString& id) const
{
    const QString me = currentUserId();
    const bool lookupCurrent = m_entries && sameDocument(m_entries->document, m_inputs.workspace) && m_entries->userId == me;
    if (!lookupCurrent) {
        const bool onThisDocument = m_entryAsked && sameDocument(m_entryAsked->document, m_inputs.workspace)
                                    && m_entryAsked->userId == me;
        if (onThisDocument && m_entryAsked->kind == kind && m_entryAsked->id == id)
            return m_entryAsked->entry;
        if (!onThisDocument) {
            // The first entry asked for after a new document (the selection, as a rule) is
            // looked for in its list; a second one makes the lookup of every entry.
            const JsonObject* found = nullptr;
            const TextMatch same(id);
            const bool contact = kind != kGroup;
            if (!(contact && id == me)) {
                if (const JsonArray* array = field(document(), contact ? "contactUsers" : "serviceGroups").if_array()) {
                    for (const JsonValue& value : *array) {
                        const JsonObject* entry = value.if_object();
                        if (entry && same(field(*entry, "id"))) {
                            found = entry;
                            break;
                        }
                    }
                }
            }
            m_entryAsked = EntryAsked{m_inputs.workspace, me, kind, id, found};
            return found;
        }
        EntryLookup lookup{m_inputs.workspace, me, {}, {}};
        const auto fill = [](const JsonValue& list, QHash<QString, const JsonObject*>& into,
                             const std::optional<QString>& skipped) {
            if (const JsonArray* array = list.if_array()) {
                for (const JsonValue& value : *array) {
                    const JsonObject* entry = value.if_object();
                    if (!entry)
                        continue;  // what is not a map has no id
                    const QString id = textValue(field(*entry, "id"));
                    if (id != skipped)
                        if (!into.contains(id))
                            into.insert(id, entry);
                }
            }
        };
        fill(field(document(), "serviceGroups"), lookup.groups, std::nullopt);
        fill(field(document(), "contactUsers"), lookup.contacts, me);
        m_entries = std::move(lookup);
        m_entryAsked.reset();
    }
    const auto& entries = kind == kGroup ? m_entries->groups : m_entries->contacts;
    return entries.value(id, nullptr);
}

std::optional<JsonObject> ChatController::selectedGroup() const
{
    if (m_selectedKind != kGroup || !m_selectedId)
        return std::nullopt;
    if (const JsonObject* group = conversationEntry(kGroup, *m_selectedId))
        return *group;
    return std::nullopt;
}

std::optional<JsonObject> ChatController::selectedContact() const
{
    if (m_selectedKind != kDirect || !m_selectedId)
        return std::nullopt;
    if (const JsonObject* contact = conversationEntry(kDirect, *m_selectedId))
        return *contact;
    return std::nullopt;
}

JsonObject ChatController::groupWithMemberContext(const JsonObject& group) const
{
    return chatGroupWithMemberContext(group,
                                      groupContext(ChatContextTab::members, textValue(field(group, "id"))));
}

std::vector<JsonObject> ChatController::members(const JsonObject& group, const QString& query) const
{
    return chatGroupMembers(group, people(), groupContext(ChatContextTab::members, textValue(field(group, "id"))),
                            query);
}

// ---- in-chat search ----

void ChatController::openChatSearch()
{
    if (m_search.open())
        Q_EMIT chatSearchChanged();
}

void ChatController::closeChatSearch()
{
    const bool focused = m_search.focusedMessageId().has_value();
    const bool changed = m_search.close();
    if (focused)
        Q_EMIT messagesChanged(0, int(messages().size()) - 1);
    if (changed)
        Q_EMIT chatSearchChanged();
}

void ChatController::setChatSearchText(const QString& text)
{
    if (m_search.setText(text))
        Q_EMIT chatSearchChanged();
}

std::vector<int> ChatController::chatSearchHitIndices() const
{
    if (m_search.text().trimmed().isEmpty())
        return {};
    return m_search.hitIndices(messages(), people());
}

std::vector<JsonObject> ChatController::chatSearchResults() const
{
    std::vector<JsonObject> out;
    const MessageList& list = messages();
    for (const int i : chatSearchHitIndices())
        out.push_back(list[std::size_t(i)]);
    return out;
}

void ChatController::focusMessage(const JsonObject& message)
{
    const MessageList& list = messages();
    const int row = m_search.focus(message, list);
    Q_EMIT chatSearchChanged();
    if (!list.empty())
        Q_EMIT messagesChanged(0, int(list.size()) - 1);
    // The row is brought into view at its real position and height, not at row x a fixed height.
    if (row >= 0 && m_scroll && m_scroll->isAttached())
        m_scroll->bringRowIntoView(row, ChatScrollPort::kScrollAnimation);
}

// ---- sending ----

void ChatController::setStatusText(const QString& text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT sendingChanged();
}

void ChatController::clearFocusedMessage()
{
    if (m_search.clearFocusedMessage())
        Q_EMIT chatSearchChanged();
}

void ChatController::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

qint64 ChatController::nextLocalMicros()
{
    using namespace std::chrono;
    const qint64 now = m_clock ? m_clock()
                               : duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    m_lastLocalMicros = std::max(now, m_lastLocalMicros + 1);
    return m_lastLocalMicros;
}

bool ChatController::sendText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_selectedId)
        return false;
    const QString kind = m_selectedKind;
    const QString id = *m_selectedId;
    JsonObject local = chatLocalTextMessage(m_inputs.user, kind, id, trimmed, nextLocalMicros());
    const QString localId = textValue(field(local, messagekey::kId));
    m_statusText.clear();
    m_sending = true;
    m_pending.push_back(std::move(local));
    Q_EMIT sendingChanged();
    refreshVisibleMessages();
    jumpToLatestOf(kind, id);
    runTextSend(localId, kind, id, trimmed);
    return true;
}

void ChatController::retryLocalTextMessage(const JsonObject& message)
{
    const QString localId = textValue(field(message, messagekey::kId));
    const QString kind = textValue(field(message, messagekey::kLocalKind));
    const QString id = textValue(field(message, messagekey::kLocalConversationId));
    const QString text = textValue(field(message, messagekey::kLocalText));
    if (localId.isEmpty() || kind.isEmpty() || id.isEmpty() || text.isEmpty())
        return;
    m_statusText.clear();
    m_sending = true;
    replacePending(localId, [](JsonObject& entry) {
        entry[messagekey::kLocalStatus] = "sending";
        entry[messagekey::kLocalError] = "";
    });
    Q_EMIT sendingChanged();
    jumpToLatestOf(kind, id);
    runTextSend(localId, kind, id, text);
}

void ChatController::replacePending(const QString& localId, const std::function<void(JsonObject&)>& change)
{
    for (JsonObject& entry : m_pending) {
        if (textValue(field(entry, messagekey::kId)) == localId)
            change(entry);
    }
    refreshVisibleMessages();
}

QCoro::Task<void> ChatController::runTextSend(QString localId, QString kind, QString id, QString text)
{
    QPointer<ChatController> self(this);
    const QPointer<ApiClient> api = m_inputs.api;
    JsonObject body;
    QString path;
    if (kind == kGroup) {
        path = QStringLiteral("/api/group-messages");
        body["groupId"] = jsonText(id);
    } else {
        path = QStringLiteral("/api/direct-messages");
        body["toUserId"] = jsonText(id);
    }
    body["text"] = jsonText(text);
    std::optional<JsonObject> stored;
    QString error;
    try {
        if (!api)
            throw TextException(QStringLiteral("no server client"));
        stored = co_await api->post(path, body);
    } catch (...) {
        error = readableApiError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!stored) {
        m_sending = false;
        m_statusText = QStringLiteral("消息发送失败，点击红色感叹号重试");
        replacePending(localId, [&error](JsonObject& entry) {
            entry[messagekey::kLocalStatus] = "failed";
            entry[messagekey::kLocalError] = jsonText(error);
        });
        Q_EMIT sendingChanged();
        co_return;
    }
    std::erase_if(m_pending, [&](const JsonObject& entry) { return textValue(field(entry, messagekey::kId)) == localId; });
    m_sending = false;
    Q_EMIT sendingChanged();
    refreshVisibleMessages();
    mergeImmediateMessageFor(kind, *stored);
    if (!self)
        co_return;
    // The stored message may land elsewhere than the pending one did.
    jumpToLatestOf(kind, id);
    co_await reload(true);
}

void ChatController::mergeImmediateMessageFor(const QString& kind, const JsonObject& stored)
{
    const bool group = kind == kGroup;
    const char* listKey = group ? "groupMessages" : "directMessages";
    JsonObject copy = document();
    // The list stays as it is (entries that are not maps too, which no reader shows), the
    // stored message in front: the index adopts it with the message added.
    JsonArray array;
    if (const JsonArray* list = field(copy, listKey).if_array())
        array = *list;
    const QString storedId = textValue(field(stored, messagekey::kId));
    const bool added = !storedId.isEmpty() && std::none_of(array.begin(), array.end(), [&](const JsonValue& entry) {
                           const JsonObject* message = entry.if_object();
                           return message && textValue(field(*message, messagekey::kId)) == storedId;
                       });
    if (added)
        array.insert(array.begin(), JsonValue(stored));
    copy[listKey] = std::move(array);

    QString conversation;
    if (group) {
        conversation = textValue(field(stored, messagekey::kGroupId));
    } else {
        const QString from = textValue(field(stored, messagekey::kFromUserId));
        conversation = from == currentUserId() ? textValue(field(stored, messagekey::kToUserId)) : from;
    }
    const QString key = conversationKey(kind, conversation);
    if (const auto page = m_messagePages.constFind(key); page != m_messagePages.cend()) {
        const ConversationMessageStore::Change change = (*page)->merge({stored});
        if (key == currentConversationKey())
            refreshVisibleMessages(false, &change);
    }
    const auto onChanged = m_inputs.onWorkspaceChanged;
    if (!onChanged)
        return;
    // The document handed on is the indexed one plus this message: the index takes the message
    // instead of reading the whole document again when it comes back as the input.
    const bool indexed = m_index && sameDocument(m_indexDocument, m_inputs.workspace);
    if (indexed && added)
        m_index->addNewest(kind, stored);
    QPointer<ChatController> self(this);
    m_mergingIntoIndex = indexed;
    onChanged(std::move(copy));
    if (self)
        m_mergingIntoIndex = false;
}

}  // namespace taliro
