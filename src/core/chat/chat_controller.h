#pragma once

// The chat's state and logic without widgets: the selection, the conversation directory, the
// loaded message pages with their cursors, pending local messages, pins, mutes, read and clear
// marks (kept in the local state file), the group contexts and the reload with its
// jump-or-banner rule. The chat page renders it and forwards input; every change is announced
// by a signal of its own so a view redraws only what changed.
// Its parts hold their own state: the selection with the pending messages and the visible list
// (ChatSelection), the directory (ChatDirectory), the loaded message pages (ChatMessagePages),
// the group contexts (ChatGroupContexts), the caches of what the document says
// (ChatDocumentLookups), the local marks with their state file (ChatLocalMarks), the in-chat
// search (ChatMessageSearch), the sending flag with the status line and the sends of texts and
// files (ChatSends), the voice message in progress with its recorder (ChatVoiceMessages) and the
// message actions (ChatMessageActions). The controller ties them together: what a selection
// loads, what a read mark zeroes, when the list is at its latest message, where a stored message
// lands.

#include "core/chat/chat_derived.h"
#include "core/chat/chat_directory.h"
#include "core/chat/chat_document_lookups.h"
#include "core/chat/chat_group_contexts.h"
#include "core/chat/chat_local_marks.h"
#include "core/chat/chat_local_state.h"
#include "core/chat/chat_message_actions.h"
#include "core/chat/chat_message_pages.h"
#include "core/chat/chat_message_search.h"
#include "core/chat/chat_selection.h"
#include "core/chat/chat_sends.h"
#include "core/chat/chat_voice_messages.h"
#include "core/chat/chat_workspace_inputs.h"
#include "core/chat/conversation_message_store.h"
#include "core/chat/workspace_conversation.h"
#include "core/ports/voice_recorder.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace taliro {

class ChatScrollPort;

class ChatController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMessagePageSize = ChatMessagePages::kPageSize;
    static constexpr int kDirectoryPageSize = ChatDirectory::kPageSize;
    // Messages shown from the bootstrap document while no page of the conversation is loaded.
    static constexpr int kRecentMessageLimit = ChatSelection::kRecentMessageLimit;

    explicit ChatController(QObject* parent = nullptr);
    // Ends the sends still running (they touch nothing more) and writes a save still pending;
    // loads still running end without touching anything.
    ~ChatController() override;

    // The message list; not owned. Without one the list counts as "at the latest message".
    void setScrollPort(ChatScrollPort* port) { m_scroll = port; }

    // The first call starts the chat (local state file of the user, directory load); later calls
    // reload directory, newest page and contexts when the document or the revision changed.
    // Inputs with another user start over with that user's state file.
    void setInputs(ChatWorkspaceInputs inputs);
    const ChatWorkspaceInputs& inputs() const { return m_inputs; }
    QString currentUserId() const;

    // ---- selection ----
    ChatSection section() const { return m_selection.section(); }
    const QString& selectedKind() const { return m_selection.kind(); }
    const std::optional<QString>& selectedId() const { return m_selection.id(); }
    // kind + ":" + id; the id part is empty while nothing is selected.
    QString currentConversationKey() const;
    void selectGroup(QString id);
    void selectContact(QString id);
    void selectSection(ChatSection section);
    // Keeps the selection valid: an existing conversation stays; else the first group, else the
    // first contact (loaded after the current turn of the event loop); else none.
    void ensureSelection();

    // The bootstrap "serviceGroups" as maps, and "contactUsers" without the current user.
    std::vector<JsonObject> groups() const;
    std::vector<JsonObject> contacts() const;

    // ---- directory ----
    const WorkspaceConversationDirectory& directory() const { return m_directory.entries(); }
    void loadConversationDirectory() { m_directory.load(); }
    bool isDirectoryLoading() const { return m_directory.isLoading(); }

    // ---- messages ----
    void loadConversationMessages(QString kind, QString id, bool older = false);
    // The next older page of the selection (nothing while no id is selected).
    void loadOlderMessages();
    // Visible messages of the selection: its loaded page merged with its pending messages, else
    // the 120 newest bootstrap messages and pending ones; messages hidden by the clear mark left
    // out.
    const MessageList& messages() const { return m_selection.messages(); }
    bool isLoadingMessages() const;  // of the selection
    bool hasOlderMessages() const;  // of the selection
    // The stored cursor of a conversation: nothing when no page arrived, an empty optional
    // inside when the server said there is no older page.
    std::optional<std::optional<qint64>> messageCursor(const QString& key) const;
    const MessageList* loadedMessages(const QString& key) const;

    // Pending local messages of every conversation (kept by the sends); each change brings the
    // visible list up to date.
    const std::vector<PendingMessage>& pendingMessages() const { return m_sends.pendingMessages(); }
    // The pending message a visible message stands for, or null (a stored message).
    const PendingMessage* pendingMessageOf(const JsonObject& message) const;
    // Shows a stored message at once: in the bootstrap copy handed to the root and in the
    // loaded page of its conversation.
    void mergeImmediateMessageFor(const QString& kind, const JsonObject& stored);

    // ---- group contexts (normalised, by group id) ----
    void loadGroupContext(ChatContextTab tab, QString groupId) { m_contexts.load(tab, groupId); }
    void loadGroupContexts(const QString& groupId) { m_contexts.loadAll(groupId); }
    const JsonObject* groupContext(ChatContextTab tab, const QString& groupId) const
    {
        return m_contexts.context(tab, groupId);
    }
    // Whether a context load of any group runs.
    bool isLoadingGroupContexts() const { return m_contexts.isLoading(); }

    // ---- pins, mutes, clear and read marks ----
    bool isPinned(const QString& key) const { return m_marks.isPinned(key); }
    bool isMuted(const QString& key) const { return m_marks.isMuted(key); }
    const OrderedKeySet& pinnedKeys() const { return m_marks.pinned(); }
    const OrderedKeySet& mutedKeys() const { return m_marks.muted(); }
    void setPinned(const QString& key, bool pinned);
    void setMuted(const QString& key, bool muted);
    QString locallyClearedAt(const QString& key) const;
    QString locallyReadAt(const QString& key) const;
    // Hides the conversation's messages created at or before `isoTime`.
    void setLocallyClearedAt(const QString& key, const QString& isoTime);
    // Advances the read mark to the newest bootstrap or pending message (else the directory's
    // time); zeroes the directory count, saves and tells the server, only when the mark moves on.
    // `shownUpTo`: the creation time of the newest message the user sees at the end of the list;
    // the mark goes at least that far, and a conversation read that far shows no unread count
    // (a directory answered before the server heard of the read still counts them).
    void markConversationRead(QString kind, QString id, QString shownUpTo = {});
    // The selection; while the list is shown at its end, up to the newest message it shows.
    void markCurrentConversationRead();
    QString latestMessageCreatedAt(const QString& kind, const QString& id) const;
    // Path of the local state file of the current user; empty when the data folder is unusable.
    QString localConversationStateFile() const { return m_marks.path(); }

    // ---- derived lists ----
    // The bootstrap "users" followed by "contactUsers", read once per document (shared, so the
    // message list's rows read them without a copy).
    const ChatPeople& people() const { return *sharedPeople(); }
    std::shared_ptr<const ChatPeople> sharedPeople() const
    {
        return m_lookups.people(m_inputs.workspace);
    }
    ChatListMarks listMarks() const
    {
        return ChatListMarks{m_directory.entries(), m_marks.pinned()};
    }
    // What the document says of each conversation, made on first use after a new document.
    const ChatConversationIndex& conversationIndex() const
    {
        return m_lookups.index(m_inputs.workspace, currentUserId());
    }
    // The index when it has been made for the current document and user, else null (nothing made).
    const ChatConversationIndex* currentIndex() const
    {
        return m_lookups.currentIndex(m_inputs.workspace, currentUserId());
    }
    // Makes the index a share at a time: reads up to `messages` more of the document's messages;
    // true once it is made.
    bool buildConversationIndex(std::size_t messages) const
    {
        return m_lookups.buildIndex(m_inputs.workspace, currentUserId(), messages);
    }
    ChatConversationFacts conversationFacts() const;
    // The same for the sidebar's rows: while a new index is made in shares, that of the document
    // the rows were made from (finishing it here would take the turns' work in one go).
    ChatConversationFacts sidebarFacts() const;
    // The first group ("group") or contact other than the user ("direct") of the document with
    // that id, or null; valid while the document is the input.
    const JsonObject* conversationEntry(const QString& kind, const QString& id) const
    {
        return m_lookups.entry(m_inputs.workspace, currentUserId(), kind, id);
    }
    // The sidebar lists as entries of the current document (valid while it is the input).
    std::vector<const JsonObject*> filteredGroupEntries(const QString& conversationSearch,
                                                        const QString& listFilter) const;
    std::vector<const JsonObject*> filteredContactEntries(const QString& conversationSearch,
                                                          const QString& listFilter) const;
    // The sidebar lists for the joined query of both sidebar fields.
    std::vector<JsonObject> filteredGroups(const QString& conversationSearch,
                                           const QString& listFilter) const;
    std::vector<JsonObject> filteredContacts(const QString& conversationSearch,
                                             const QString& listFilter) const;
    QString latestText(const QString& kind, const QString& id) const;
    qint64 unreadCount(const QString& kind, const QString& id) const;
    // With kind "group" / "direct": the selected entry, or nothing.
    std::optional<JsonObject> selectedGroup() const;
    std::optional<JsonObject> selectedContact() const;
    // The group overlaid with its member context, and its members for `query`.
    JsonObject groupWithMemberContext(const JsonObject& group) const;
    std::vector<JsonObject> members(const JsonObject& group,
                                    const QString& query = QString()) const;

    // ---- in-chat search ----
    bool isChatSearchOpen() const { return m_search.isOpen(); }
    const QString& chatSearchText() const { return m_search.text(); }
    const std::optional<QString>& focusedMessageId() const { return m_search.focusedMessageId(); }
    void openChatSearch();
    // Clears the query and the highlighted message too.
    void closeChatSearch();
    void setChatSearchText(const QString& text);
    std::vector<JsonObject> chatSearchResults() const;
    // Indexes into messages() of the same results, without copying the messages.
    std::vector<int> chatSearchHitIndices() const;
    // Highlights the message and brings its row into view when it is among the visible messages.
    void focusMessage(const JsonObject& message);

    // ---- sending ----
    // The sending flag, the status line, snack bars and the composer's sends (ChatSends).
    ChatSends& sends() { return m_sends; }
    const ChatSends& sends() const { return m_sends; }

    // ---- message actions ----
    // Favourite, speech-to-text and forward of a stored message (ChatMessageActions).
    ChatMessageActions& messageActions() { return m_messageActions; }
    // The user's favourites as the server now has them: in the inputs' user, to the inputs'
    // favourites callback and in the currentUser section handed to the root.
    void adoptFavorites(const JsonArray& favorites);

    // ---- group context lookups (the loaded context first, else the document) ----
    std::vector<JsonObject> groupMemberRequests(const JsonObject& group) const;
    std::optional<JsonObject> planForGroup(const JsonObject& group) const;
    std::vector<JsonObject> feedbacksForPlan(const JsonObject* plan) const;

    // ---- reload and scrolling ----
    // Asks the root for a fresh document (which it keeps and feeds to every page) and jumps to
    // the latest message (at the end of the list) or shows the new-message banner. Failures
    // reach the caller unless silent.
    QCoro::Task<void> reload(bool silent = false);
    // The reload (not silent) as an op for the writes of the group tools; nothing once the chat
    // is gone.
    RefreshOp reloadOp();
    QString latestMessageSignature(const SectionedDocument& document) const;
    bool showNewMessageBanner() const { return m_showNewMessageBanner; }
    bool isChatAtLatest() const;
    // The list is on screen and at its end: the user sees its newest message.
    bool isLatestInView() const;
    // The list's scroll listener.
    void handleChatScroll();
    void jumpToLatest();
    // The user's own message went to (kind, id): when that conversation is shown, the list ends
    // at its end as jumpToLatest() does. Loading older pages, a search hit and a focused message
    // keep their own positions.
    void jumpToLatestOf(const QString& kind, const QString& id);

    // ---- hooks of the conversation menu, files and voice messages ----
    // Clears the highlighted message (the search stays as it is).
    void clearFocusedMessage();

    // ---- voice messages ----
    // The voice message in progress with the chat's one recorder.
    ChatVoiceMessages& voiceMessages() { return m_voiceMessages; }

Q_SIGNALS:
    // The directory, pins, mutes or the section changed (sidebar lists and badges).
    void sidebarChanged();
    // The read mark of one conversation moved on (its unread count); `key` is kind + ":" + id.
    void conversationMarked(const QString& key);
    // Another conversation is selected (header, tools pane; the list is reset too).
    void selectionChanged();
    // The visible message list: rows added before the first / after the last, rows replaced
    // (first..last), or anything else.
    void messagesInsertedAtTop(int count);
    void messagesInsertedAtEnd(int count);
    void messagesChanged(int first, int last);
    void messagesReset();
    // The loading or has-older flag of the selection.
    void messageLoadingChanged();
    void bannerChanged(bool shown);
    void groupContextChanged(taliro::ChatContextTab tab, const QString& groupId);
    // The search panel opened or closed, its query or the highlighted message changed.
    void chatSearchChanged();
    // The sending flag or the status line changed (ChatSends).
    void sendingChanged();
    // One write of the local state file finished (successfully or not).
    void localStateSaved(bool ok);
    // A voice flag, the recording's seconds or its target changed.
    void voiceChanged();
    // The composer's text is to be emptied (a recording starts).
    void composerTextCleared();

private:
    const SectionedDocument& document() const;
    void startForUser();
    void resetConversationState();
    void afterChange();
    void select(const QString& kind, const QString& id, ChatSection section);
    void setBanner(bool shown);
    // Brings messages() up to date and tells the view what changed; `change` is what a page
    // merge did to the selection's store.
    void refreshVisibleMessages(bool reset = false,
                                const ConversationMessageStore::Change* change = nullptr);
    bool belongsTo(const JsonObject& message, const QString& kind, const QString& id) const;
    // A page of `key` arrived (or failed: `change` is empty then).
    void onPageLoaded(const QString& key, const ConversationMessageStore::Change& change);

    QCoro::Task<void> persistConversationRead(QString kind, QString id);

    ChatWorkspaceInputs m_inputs;
    bool m_started = false;
    QString m_stateUserId;
    ChatScrollPort* m_scroll = nullptr;

    // The section, the selected conversation, the pending messages and the visible list.
    ChatSelection m_selection;
    bool m_showNewMessageBanner = false;
    ChatMessageSearch m_search;
    // The sending flag, the status line and the sends; the voice messages and the message
    // actions send through it.
    ChatSends m_sends{this};

    // The voice message in progress with its recorder.
    ChatVoiceMessages m_voiceMessages{this};
    ChatMessageActions m_messageActions{this};

    // Pins, mutes, clear and read marks with their state file.
    ChatLocalMarks m_marks;

    ChatDirectory m_directory;
    ChatMessagePages m_pages;
    ChatGroupContexts m_contexts;

    // The people, the conversation index and the entries of the current document.
    ChatDocumentLookups m_lookups;
};

}  // namespace taliro
