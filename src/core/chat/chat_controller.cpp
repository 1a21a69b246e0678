/*
 * Ties the chat's parts together: inputs, page loads, scrolls and selections go in, calls on the
 * parts and signals to the view come out. setInputs() is the main way in; it starts over for
 * another user or reloads the directory and the selected conversation, then makes sure something
 * valid is selected and refreshes the visible list. The visible list is rebuilt through
 * refreshVisibleMessages(), which gathers the sources and leaves the comparison to ChatSelection.
 * Read marks move through markConversationRead(), whatever set them off. Callbacks and awaited
 * operations can replace the inputs or outlive the controller, so they are copied out of the
 * inputs first and a QPointer is checked before members are used again.
 */
#include "core/chat/chat_controller.h"

#include "core/api/api_client.h"
#include "core/app_exception.h"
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

// The kind is also the first half of a conversation key: the group with id 7 has the key
// "group:7", the contact with id 7 "direct:7", so equal ids of the two kinds do not collide.
const QString kGroup = QStringLiteral("group");
const QString kDirect = QStringLiteral("direct");

// A static, because document() hands out a reference and needs an object that outlives the call
// while there is no workspace yet.
const SectionedDocument& emptyDocument()
{
    static const SectionedDocument kEmpty;
    return kEmpty;
}

// A free function rather than a coroutine lambda inside reloadOp(): the frame owns its copy of the
// guard, while a lambda's captures live in the lambda object, which may be destroyed before the
// coroutine resumes.
QCoro::Task<void> reloadChat(QPointer<ChatController> chat)
{
    if (!chat)
        co_return;
    co_await chat->reload(false);
}

}  // namespace

ChatController::ChatController(QObject* parent) : QObject(parent)
{
    connect(&m_sends, &ChatSends::changed, this, &ChatController::sendingChanged);
    connect(&m_sends, &ChatSends::pendingMessagesChanged, this,
            [this] { refreshVisibleMessages(); });
    // A pending message's state is no part of what the list holds of it: its row paints the new
    // state.
    connect(&m_sends, &ChatSends::pendingMessageChanged, &m_selection,
            &ChatSelection::messageShownChanged);
    connect(&m_marks, &ChatLocalMarks::saved, this, &ChatController::localStateSaved);
    connect(&m_voiceMessages, &ChatVoiceMessages::changed, this, &ChatController::voiceChanged);
    connect(&m_voiceMessages, &ChatVoiceMessages::composerTextCleared, this,
            &ChatController::composerTextCleared);
    // The search's haystacks (once built) follow the visible list before anyone else hears of the
    // change.
    connect(&m_selection, &ChatSelection::messagesInsertedAtTop, this, [this](int count) {
        if (m_search.hasHaystacks())
            m_search.insertedAtTop(messages(), count, people());
    });
    connect(&m_selection, &ChatSelection::messagesInsertedAtEnd, this, [this](int count) {
        if (m_search.hasHaystacks())
            m_search.insertedAtEnd(messages(), count, people());
    });
    connect(&m_selection, &ChatSelection::messagesChanged, this, [this](int first, int last) {
        if (m_search.hasHaystacks())
            m_search.changed(messages(), first, last, people());
    });
    connect(&m_selection, &ChatSelection::messagesReset, this, [this] { m_search.invalidate(); });
    // These follow the search's own connections on purpose. Qt calls the receivers of a signal in
    // the order they were connected, so a view that asks for search hits while handling one of
    // these finds haystacks that already match the new list.
    connect(&m_selection, &ChatSelection::messagesInsertedAtTop, this,
            &ChatController::messagesInsertedAtTop);
    connect(&m_selection, &ChatSelection::messagesInsertedAtEnd, this,
            &ChatController::messagesInsertedAtEnd);
    connect(&m_selection, &ChatSelection::messagesChanged, this, &ChatController::messagesChanged);
    connect(&m_selection, &ChatSelection::messagesReset, this, &ChatController::messagesReset);
    connect(&m_directory, &ChatDirectory::changed, this, [this] {
        // A new directory counts what came since the server last heard of a read; the open
        // conversation, shown at its end, is read up to its newest message.
        if (isLatestInView())
            markCurrentConversationRead();
        Q_EMIT sidebarChanged();
    });
    connect(&m_contexts, &ChatGroupContexts::changed, this, &ChatController::groupContextChanged);
    // Loads of other conversations are not announced: the loading flag the view can ask for is
    // that of the selection.
    connect(&m_pages, &ChatMessagePages::loadStarted, this, [this](const QString& key) {
        if (key == currentConversationKey())
            Q_EMIT messageLoadingChanged();
    });
    connect(&m_pages, &ChatMessagePages::loadEnded, this, &ChatController::onPageLoaded);
}

// Members are destroyed in reverse order of declaration, so the marks, pages and directory would
// be gone before m_sends. The sends are therefore ended by hand while every part still exists.
ChatController::~ChatController()
{
    // Before any part goes: a send ending now touches nothing of the chat.
    m_sends.endSends();
    m_marks.flush();
}

const SectionedDocument& ChatController::document() const
{
    return m_inputs.workspace ? *m_inputs.workspace : emptyDocument();
}

QString ChatController::currentUserId() const
{
    return textValue(field(m_inputs.user, "id"));
}

// The old document, revision and refetch count are copied before the move, since they decide below
// what has to be loaded again. The order matters: the parts get their operation before anything
// loads, and the lookups learn of the new document before afterChange() looks up entries in it.
void ChatController::setInputs(ChatWorkspaceInputs inputs)
{
    const WorkspaceDocument oldDocument = m_inputs.workspace;
    const int oldRevision = m_inputs.revision;
    const quint64 oldRefetches = m_inputs.refetches;
    m_inputs = std::move(inputs);
    // The parts read through the client's operation (none without one: nothing loads).
    m_directory.setGet(m_inputs.ops.get);
    m_pages.setGet(m_inputs.ops.get);
    m_contexts.setGet(m_inputs.ops.get);
    if (m_inputs.workspace != oldDocument) {
        // The haystacks are built with people(), which comes from the document, so they are stale
        // even when the messages themselves stay the same.
        m_search.invalidate();
        m_lookups.documentReplaced(oldDocument, m_inputs.workspace);
    }
    // m_started is needed beside the id: on a first call without a readable user id both ids are
    // empty and compare equal, and the chat would otherwise not start.
    const bool newUser = !m_started || currentUserId() != m_stateUserId;
    if (newUser) {
        // Only the directory is loaded here. The first page and the contexts follow from the
        // selection that ensureSelection() makes in afterChange().
        startForUser();
    } else if (m_inputs.workspace != oldDocument || m_inputs.revision != oldRevision
               || m_inputs.refetches != oldRefetches) {
        // Every refetch, whatever it changed: the directory and the open conversation's
        // messages are the server's own, not the document's.
        loadConversationDirectory();
        // An entry without a readable id can be selected with an empty id; there is nothing to ask
        // the server for then.
        if (const auto& id = m_selection.id(); id && !id->isEmpty()) {
            loadConversationMessages(m_selection.kind(), *id);
            if (m_selection.kind() == kGroup)
                loadGroupContexts(*id);
        }
    }
    afterChange();
}

// Runs with the new inputs already in place, so currentUserId() is the new user while m_marks
// still holds the previous one's state and file. That is why the flush must come before the reset
// and the reset before open().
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
    // The selection goes first. Clearing the pending messages can set off a refresh, and a refresh
    // may mark the selected conversation read, which would record the previous user's conversation
    // under the new user's id.
    m_selection.reset();
    m_sends.clearPendingMessages();
    m_showNewMessageBanner = false;
    m_marks.reset();
    m_directory.reset();
    m_pages.reset();
    m_contexts.reset();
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
    return m_selection.key();
}

// Copies every group; filteredGroupEntries() gives pointers into the document instead.
std::vector<JsonObject> ChatController::groups() const
{
    return listOfMaps(field(document(), "serviceGroups"));
}

std::vector<JsonObject> ChatController::contacts() const
{
    std::vector<JsonObject> out = listOfMaps(field(document(), "contactUsers"));
    const QString me = currentUserId();
    out.erase(std::remove_if(
                  out.begin(), out.end(),
                  [&](const JsonObject& contact) { return textValue(field(contact, "id")) == me; }),
              out.end());
    return out;
}

// Chooses only when the selected conversation is no longer in the document, so a user's choice
// survives a refetch. The first group wins over all contacts; a contact is considered only when
// there is no group.
void ChatController::ensureSelection()
{
    const JsonValue& groupList = field(document(), "serviceGroups");
    const JsonValue& contactList = field(document(), "contactUsers");
    const QString me = currentUserId();
    if (m_selection.id() && conversationEntry(m_selection.kind(), *m_selection.id()))
        return;
    std::optional<QString> group;
    // Only the front entry is looked at. If its id is unreadable, `group` still holds a value, an
    // empty string, and no contact is tried.
    if (const JsonArray* array = groupList.if_array(); array && !array->empty())
        group = textValue(field(asMap(array->front()), "id"));
    std::optional<QString> contact;
    if (!group) {
        if (const JsonArray* array = contactList.if_array()) {
            for (const JsonValue& entry : *array) {
                const QString id = textValue(field(asMap(entry), "id"));
                // The user may be listed among the contacts: with user 5 and contacts 5, 8, 9 the
                // choice is 8.
                if (id != me) {
                    contact = id;
                    break;
                }
            }
        }
    }
    if (!group && !contact) {
        // Nothing left to show: a vanished conversation is not kept selected.
        if (m_selection.id()) {
            m_selection.clear();
            Q_EMIT selectionChanged();
            refreshVisibleMessages(true);
        }
        return;
    }
    const QString& kind = group ? kGroup : kDirect;
    const QString& id = group ? *group : *contact;
    // conversationEntry() may not find an entry with an empty id, so the check at the top fails
    // for it each time. Without this test every new input would select it again, closing the
    // search and resetting the list.
    if (m_selection.is(kind, id))
        return;  // an entry without a readable id: already chosen
    select(kind, id, group ? ChatSection::groups : ChatSection::friends);
    // The first page and the contexts load once the current turn of the event loop is done.
    QTimer::singleShot(0, this, [this] {
        // The selection is read when the timer fires, not captured, because the user may have
        // picked another conversation in between. With `this` as context the call is dropped if
        // the controller is gone.
        const std::optional<QString> id = m_selection.id();
        if (!id || id->isEmpty())
            return;
        loadConversationMessages(m_selection.kind(), *id);
        if (m_selection.kind() == kGroup)
            loadGroupContexts(*id);
    });
}

// Switches what is shown and loads nothing; the callers do that, selectGroup() and selectContact()
// at once, ensureSelection() one turn later. The list is reset rather than compared, since its
// rows belong to another conversation.
void ChatController::select(const QString& kind, const QString& id, ChatSection section)
{
    m_selection.select(kind, id);
    const bool sectionChanged = m_selection.setSection(section);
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

// The id is taken by value: a caller may pass selectedId() itself, which select() overwrites.
// Selecting the group already shown is no shortcut: it runs all steps again and so asks for the
// page and the contexts anew.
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
    if (m_selection.setSection(section))
        Q_EMIT sidebarChanged();
}

// ---- messages ----

void ChatController::loadConversationMessages(QString kind, QString id, bool older)
{
    m_pages.load(kind, id, older);
}

void ChatController::loadOlderMessages()
{
    if (const auto& id = m_selection.id(); id && !id->isEmpty())
        loadConversationMessages(m_selection.kind(), *id, true);
}

void ChatController::onPageLoaded(const QString& key,
                                  const ConversationMessageStore::Change& change)
{
    // A page that arrives after the user has moved on stays in m_pages under its own key and is
    // picked up by refreshVisibleMessages() when that conversation is selected again.
    if (key != currentConversationKey())
        return;
    Q_EMIT messageLoadingChanged();
    refreshVisibleMessages(false, &change);
}

bool ChatController::isLoadingMessages() const
{
    return m_pages.isLoading(currentConversationKey());
}

bool ChatController::hasOlderMessages() const
{
    return m_pages.hasOlder(currentConversationKey());
}

std::optional<std::optional<qint64>> ChatController::messageCursor(const QString& key) const
{
    return m_pages.cursor(key);
}

const MessageList* ChatController::loadedMessages(const QString& key) const
{
    return m_pages.messages(key);
}

const PendingMessage* ChatController::pendingMessageOf(const JsonObject& message) const
{
    // Spares reading the message's id in the usual case of nothing pending, as this may be asked
    // for each row.
    if (m_sends.pendingMessages().empty())
        return nullptr;
    return m_sends.pendingMessage(textValue(field(message, messagekey::kId)));
}

bool ChatController::belongsTo(const JsonObject& message, const QString& kind,
                               const QString& id) const
{
    return ChatConversationMatch(kind, id, currentUserId())(message);
}

// Collects what the visible list is made of and passes it to ChatSelection, whose signals then
// reach the search and the view. With `reset` the list counts as a new one; `change` describes a
// page merge, so that only the touched rows need handling.
void ChatController::refreshVisibleMessages(bool reset,
                                            const ConversationMessageStore::Change* change)
{
    const QString key = currentConversationKey();
    ChatSelection::Sources sources;
    sources.document = &document();
    // Null while no index has been made. conversationIndex() would make it here and read the whole
    // document during a refresh.
    sources.index = currentIndex();
    sources.userId = currentUserId();
    sources.clearedAt = locallyClearedAt(key);
    if (m_selection.id())
        sources.store = m_pages.store(key);
    sources.pending = &m_sends.pendingMessages();
    m_selection.refresh(sources, reset, change);
    // Without an attached list isChatAtLatest() is true as well, so the conversation is still
    // marked read, but only up to what the document, the pending messages or the directory know;
    // see markCurrentConversationRead().
    if (isChatAtLatest())
        markCurrentConversationRead();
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
    // Other conversations need no refresh: their clear mark is read when they are selected.
    if (key == currentConversationKey())
        refreshVisibleMessages(true);
}

// Takes the later of the document's newest time and the pending messages' times; a document time
// of 10:00 and a pending message of 10:05 give 10:05. Times that cannot be parsed or are not above
// zero are skipped, and the result is empty when none is left. Loaded pages are not consulted,
// which is why callers pass `shownUpTo`.
QString ChatController::latestMessageCreatedAt(const QString& kind, const QString& id) const
{
    std::optional<AppDateTime> latest
        = m_lookups.latestTime(m_inputs.workspace, currentUserId(), kind, id);
    for (const PendingMessage& pending : m_sends.pendingMessages()) {
        const JsonObject& message = pending.message;
        if (!belongsTo(message, kind, id))
            continue;
        const auto created = parseAppDateTime(field(message, messagekey::kCreatedAt));
        if (created && created->microsecondsSinceEpoch > 0
            && (!latest || created->microsecondsSinceEpoch > latest->microsecondsSinceEpoch))
            latest = created;
    }
    return latest ? formatAppDateTime(*latest) : QString();
}

// The mark only moves forward. With a newest document message of 10:00, `shownUpTo` 10:05 and a
// stored mark of 10:02, the mark becomes 10:05, the count is zeroed and the server is told; the
// same call again finds 10:05 stored and sends nothing. This makes it cheap enough to call on each
// scroll and refresh at the end of the list.
void ChatController::markConversationRead(QString kind, QString id, QString shownUpTo)
{
    if (id.isEmpty())
        return;
    const QString key = conversationKey(kind, id);
    const WorkspaceConversation* entry = m_directory.entry(key);
    QString mark = latestMessageCreatedAt(kind, id);
    // A conversation with no message in the document or pending still gets a mark from the
    // directory's time.
    if (mark.isEmpty() && entry && entry->updatedAt())
        mark = formatAppDateTime(*entry->updatedAt());
    auto markTime = parseAppDateTime(JsonValue(fromQString(mark)));
    if (!shownUpTo.isEmpty()) {
        // A live reply is in the loaded page long before it is in a document.
        const auto shownTime = parseAppDateTime(JsonValue(fromQString(shownUpTo)));
        if (shownTime
            && (!markTime
                || shownTime->microsecondsSinceEpoch > markTime->microsecondsSinceEpoch)) {
            mark = shownUpTo;
            markTime = shownTime;
        }
    }
    // Neither messages nor directory gave a usable time: nothing is stored, so a later call can
    // still set the mark.
    if (mark.isEmpty() || !markTime)
        return;
    const auto stored = parseAppDateTime(JsonValue(fromQString(locallyReadAt(key))));
    if (stored && markTime->microsecondsSinceEpoch <= stored->microsecondsSinceEpoch) {
        // Read that far already: what the user sees carries no unread count, and the server
        // has heard of this read.
        if (!shownUpTo.isEmpty() && m_directory.clearUnread(key))
            Q_EMIT conversationMarked(key);
        return;
    }
    // The mark and the directory count are both updated before the signal, because listeners read
    // the unread count from them. The request goes last and is not waited for.
    m_marks.setReadAt(key, mark);
    m_directory.clearUnread(key);
    Q_EMIT conversationMarked(key);
    persistConversationRead(kind, id);
}

void ChatController::markCurrentConversationRead()
{
    if (!m_selection.id())
        return;
    QString shownUpTo;
    // Only a list really on screen proves that the user saw its messages. The list runs from
    // oldest to newest, so the search goes backwards and stops at the first message with a usable
    // time.
    if (isLatestInView()) {
        const MessageList& shown = m_selection.messages();
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            const auto created = parseAppDateTime(field(*it, messagekey::kCreatedAt));
            if (created && created->microsecondsSinceEpoch > 0) {
                shownUpTo = formatAppDateTime(*created);
                break;
            }
        }
    }
    markConversationRead(m_selection.kind(), *m_selection.id(), shownUpTo);
}

// The arguments are copies, since the caller's strings are gone once the coroutine is suspended.
// After the co_await no member is touched, so the controller may be destroyed while the request
// runs.
QCoro::Task<void> ChatController::persistConversationRead(QString kind, QString id)
{
    const PostOp post = m_inputs.ops.post;
    if (!post)
        co_return;
    JsonObject body;
    body["kind"] = fromQString(kind);
    body["conversationId"] = fromQString(id);
    try {
        co_await post(QStringLiteral("/api/chat/read"), body);
    } catch (...) {
        // The local mark stands; the server hears of the next one.
    }
}

// ---- reload and scrolling ----

QString ChatController::latestMessageSignature(const SectionedDocument& document) const
{
    if (!m_selection.id())
        return {};
    const JsonValue& list
        = field(document, m_selection.kind() == kGroup ? "groupMessages" : "directMessages");
    const JsonObject* best = nullptr;
    if (const JsonArray* array = list.if_array()) {
        const ChatConversationMatch belongs(m_selection.kind(), *m_selection.id(), currentUserId());
        for (const JsonValue& entry : *array) {
            const JsonObject* message = entry.if_object();
            if (!message || !belongs(*message))
                continue;
            // The whole list is scanned, whatever its order. Of two messages that compare equal
            // the earlier entry stays, so the same list gives the same signature.
            if (!best || compareMessagesByCreatedAt(*message, *best) > 0)
                best = message;
        }
    }
    if (!best)
        return {};
    return textValue(field(*best, messagekey::kId)) + u':'
        + textValue(field(*best, messagekey::kCreatedAt));
}

QCoro::Task<void> ChatController::reload(bool silent)
{
    QPointer<ChatController> self(this);
    // The root fetches the document, keeps it and feeds it to every page, this one too.
    const auto refetch = m_inputs.refetchWorkspace;
    // Both values must be taken before the wait: during it the fresh document is fed back through
    // setInputs(), and new rows below would make a list that was at its end look scrolled up.
    const QString before = latestMessageSignature(document());
    const bool atEnd = isChatAtLatest();
    try {
        // Thrown inside the try so that a missing client is treated like a failed request:
        // swallowed when silent, passed on otherwise.
        if (!refetch)
            throw TextException(QStringLiteral("no server client"));
        const WorkspaceDocument fresh = co_await refetch();
        // The controller may have been destroyed during the wait; no member may be used before
        // this check.
        if (!self || !fresh)
            co_return;
        const QString after = latestMessageSignature(*fresh);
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

RefreshOp ChatController::reloadOp()
{
    QPointer<ChatController> guard(this);
    return [guard] { return reloadChat(guard); };
}

// A missing or detached list counts as being at the end, so a reload then jumps rather than
// showing the banner. isLatestInView() is the strict form and is false in that case, as nobody has
// seen the messages.
bool ChatController::isChatAtLatest() const
{
    if (!m_scroll || !m_scroll->isAttached())
        return true;
    return m_scroll->distanceToEnd() <= ChatScrollPort::kAtEndTolerance;
}

bool ChatController::isLatestInView() const
{
    return m_scroll && m_scroll->isAttached() && isChatAtLatest();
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

// When the list is not yet at its end, this marks only what the document, pending messages or
// directory know. handleChatScroll() marks up to the last shown message once the scrolling arrives
// there.
void ChatController::jumpToLatest()
{
    setBanner(false);
    markCurrentConversationRead();
    if (m_scroll && m_scroll->isAttached())
        m_scroll->animateToEnd(ChatScrollPort::kScrollAnimation);
}

void ChatController::jumpToLatestOf(const QString& kind, const QString& id)
{
    if (m_selection.is(kind, id))
        jumpToLatest();
}

// ---- derived lists ----

ChatConversationFacts ChatController::conversationFacts() const
{
    return ChatConversationFacts{conversationIndex(), m_directory.entries(),
                                 m_marks.state().locallyReadAt};
}

ChatConversationFacts ChatController::sidebarFacts() const
{
    return ChatConversationFacts{m_lookups.shownIndex(m_inputs.workspace, currentUserId()),
                                 m_directory.entries(), m_marks.state().locallyReadAt};
}

std::vector<const JsonObject*>
ChatController::filteredGroupEntries(const QString& conversationSearch,
                                     const QString& listFilter) const
{
    return filterChatGroups(chatConversationEntries(field(document(), "serviceGroups")),
                            chatSidebarQuery(conversationSearch, listFilter), listMarks());
}

std::vector<const JsonObject*>
ChatController::filteredContactEntries(const QString& conversationSearch,
                                       const QString& listFilter) const
{
    return filterChatContacts(
        chatConversationEntries(field(document(), "contactUsers"), currentUserId()),
        chatSidebarQuery(conversationSearch, listFilter), listMarks());
}

std::vector<JsonObject> ChatController::filteredGroups(const QString& conversationSearch,
                                                       const QString& listFilter) const
{
    return filterChatGroups(groups(), chatSidebarQuery(conversationSearch, listFilter),
                            listMarks());
}

std::vector<JsonObject> ChatController::filteredContacts(const QString& conversationSearch,
                                                         const QString& listFilter) const
{
    return filterChatContacts(contacts(), chatSidebarQuery(conversationSearch, listFilter),
                              listMarks());
}

QString ChatController::latestText(const QString& kind, const QString& id) const
{
    return chatLatestText(conversationFacts(), kind, id);
}

qint64 ChatController::unreadCount(const QString& kind, const QString& id) const
{
    return chatUnreadCount(conversationFacts(), kind, id);
}

// Returns a copy, which stays valid after the document is replaced, unlike the pointer from
// conversationEntry(). Nothing is returned when the selected id is no longer in the document.
std::optional<JsonObject> ChatController::selectedGroup() const
{
    if (m_selection.kind() != kGroup || !m_selection.id())
        return std::nullopt;
    if (const JsonObject* group = conversationEntry(kGroup, *m_selection.id()))
        return *group;
    return std::nullopt;
}

std::optional<JsonObject> ChatController::selectedContact() const
{
    if (m_selection.kind() != kDirect || !m_selection.id())
        return std::nullopt;
    if (const JsonObject* contact = conversationEntry(kDirect, *m_selection.id()))
        return *contact;
    return std::nullopt;
}

JsonObject ChatController::groupWithMemberContext(const JsonObject& group) const
{
    return chatGroupWithMemberContext(
        group, groupContext(ChatContextTab::members, textValue(field(group, "id"))));
}

std::vector<JsonObject> ChatController::members(const JsonObject& group, const QString& query) const
{
    return chatGroupMembers(group, people(),
                            groupContext(ChatContextTab::members, textValue(field(group, "id"))),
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
    // `focused` was read before close(), which drops the highlight, so that the rows are painted
    // again without it. The signal is the controller's own, not the selection's: the haystacks are
    // left alone, as only the look of the rows changed.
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
    // A query of blanks counts as no query and gives no hits, without touching the haystacks.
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
    // The row is negative when the message is not in the visible list; then nothing is scrolled.
    // All rows are announced as changed because the previously highlighted one has to lose its
    // highlight too.
    const int row = m_search.focus(message, list);
    Q_EMIT chatSearchChanged();
    if (!list.empty())
        Q_EMIT messagesChanged(0, int(list.size()) - 1);
    // The row is brought into view at its real position and height, not at row x a fixed height.
    if (row >= 0 && m_scroll && m_scroll->isAttached())
        m_scroll->bringRowIntoView(row, ChatScrollPort::kScrollAnimation);
}

void ChatController::clearFocusedMessage()
{
    if (m_search.clearFocusedMessage())
        Q_EMIT chatSearchChanged();
}

// ---- stored messages ----

void ChatController::mergeImmediateMessageFor(const QString& kind, const JsonObject& stored)
{
    const bool group = kind == kGroup;
    const char* listKey = group ? "groupMessages" : "directMessages";
    // The list stays as it is (entries that are not maps too, which no reader shows), the
    // stored message in front: the index adopts it with the message added.
    JsonArray array;
    if (const JsonArray* list = field(document(), listKey).if_array())
        array = *list;
    const QString storedId = textValue(field(stored, messagekey::kId));
    // With [m2, m1] in the document, storing m3 gives [m3, m2, m1], while storing m2 again leaves
    // the list as it is. A message without an id cannot be compared and is not added here, though
    // it is still offered to the loaded page.
    const bool added = !storedId.isEmpty()
        && std::none_of(array.begin(), array.end(), [&](const JsonValue& entry) {
               const JsonObject* message = entry.if_object();
               return message && textValue(field(*message, messagekey::kId)) == storedId;
           });
    if (added)
        array.insert(array.begin(), JsonValue(stored));
    SectionedDocument changes;
    changes.set(listKey, adoptSection(JsonValue(std::move(array))));

    QString conversation;
    if (group) {
        conversation = textValue(field(stored, messagekey::kGroupId));
    } else {
        const QString from = textValue(field(stored, messagekey::kFromUserId));
        // A direct conversation is named after the other person. For user 5, a message from 5 to 8
        // and one from 8 to 5 both belong to "direct:8".
        conversation
            = from == currentUserId() ? textValue(field(stored, messagekey::kToUserId)) : from;
    }
    const QString key = conversationKey(kind, conversation);
    if (const std::optional<ConversationMessageStore::Change> change = m_pages.merge(key, stored)) {
        // The page takes the message before the root is told, so the visible list shows it even
        // when no workspace callback is set.
        if (key == currentConversationKey())
            refreshVisibleMessages(false, &*change);
    }
    // A copy, because the call can lead back into setInputs(), which replaces m_inputs and with it
    // the callback that is still running.
    const auto onChanged = m_inputs.onWorkspaceChanged;
    if (!onChanged)
        return;
    // The document that comes back is the indexed one plus this message: the index takes the
    // message instead of reading the whole document again when it comes back as the input.
    m_lookups.beginMerge(m_inputs.workspace, kind, stored, added);
    QPointer<ChatController> self(this);
    // The root may feed the new document back during this call; setInputs() then reaches the
    // lookups between beginMerge() and endMerge(). The callback may also destroy the controller,
    // hence the check after it.
    onChanged(std::move(changes));
    if (self)
        m_lookups.endMerge();
}

// ---- message actions' hooks ----

void ChatController::adoptFavorites(const JsonArray& favorites)
{
    // The controller's own copy is updated first, so that whatever the callbacks set off already
    // reads the new favourites here.
    m_inputs.user["favorites"] = favorites;
    if (const auto onFavorites = m_inputs.onFavoritesChanged)
        onFavorites(favorites);
    // Starts from the document's current section, because the change carries currentUser as a
    // whole: setting only the favourites would lose the other fields.
    JsonObject currentUser = asMap(field(document(), "currentUser"));
    currentUser["favorites"] = favorites;
    SectionedDocument changes;
    changes.set("currentUser", adoptSection(JsonValue(std::move(currentUser))));
    if (const auto onChanged = m_inputs.onWorkspaceChanged)
        onChanged(std::move(changes));
}

// ---- group context lookups ----

std::vector<JsonObject> ChatController::groupMemberRequests(const JsonObject& group) const
{
    return chatGroupMemberRequests(
        group, document(), groupContext(ChatContextTab::members, textValue(field(group, "id"))));
}

std::optional<JsonObject> ChatController::planForGroup(const JsonObject& group) const
{
    return chatPlanForGroup(group, document(),
                            groupContext(ChatContextTab::student, textValue(field(group, "id"))));
}

// Only the plan is given, not its group, so all loaded contexts of the student tab are passed on
// instead of a single group's as in planForGroup().
std::vector<JsonObject> ChatController::feedbacksForPlan(const JsonObject* plan) const
{
    return chatFeedbacksForPlan(plan, document(), m_contexts.loaded(ChatContextTab::student));
}

}  // namespace taliro
