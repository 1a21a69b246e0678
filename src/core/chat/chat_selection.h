#pragma once

// The chat's selection and what its message list shows: the sidebar section, the selected
// conversation (kind and id), and the visible messages of the selection — its loaded page merged
// with its pending messages, else its newest bootstrap messages and pending ones — without those
// hidden by its clear mark. Each change of the list is told as rows added at either end, rows
// replaced, or a reset, so a list view redraws only what changed.

#include "core/chat/chat_conversation_index.h"
#include "core/chat/conversation_message_store.h"
#include "core/chat/pending_message.h"
#include "core/json/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace taliro {

enum class ChatSection { friends, groups };

// A text to compare values with as textValue() reads them: a string that needs no trimming (ids
// as servers write them) by its bytes, without making a text of it.
class ChatTextMatch
{
public:
    explicit ChatTextMatch(const QString& text) : m_text(text), m_utf8(text.toUtf8()) { }
    bool operator()(const JsonValue& value) const;

private:
    QString m_text;
    QByteArray m_utf8;
};

// Whether a message belongs to a conversation as user `me` sees it: a group's by its "groupId",
// a contact's from them to `me` or the other way round (ids compared as textValue reads them).
class ChatConversationMatch
{
public:
    ChatConversationMatch(const QString& kind, const QString& id, const QString& me);
    bool operator()(const JsonObject& message) const;

private:
    bool m_group;
    ChatTextMatch m_id;
    ChatTextMatch m_me;
};

class ChatSelection : public QObject
{
    Q_OBJECT
public:
    // Messages shown from the bootstrap document while no page of the conversation is loaded.
    static constexpr int kRecentMessageLimit = 120;

    // What the visible list is made of besides the selection, read at each refresh.
    struct Sources
    {
        const SectionedDocument* document = nullptr;  // the bootstrap document
        // Its index when made (else its lists are read).
        const ChatConversationIndex* index = nullptr;
        QString userId;
        QString clearedAt;  // the selection's clear mark
        std::shared_ptr<ConversationMessageStore> store;  // the selection's loaded page, or null
        // The pending messages of every conversation (the sends'), or none.
        const std::vector<PendingMessage>* pending = nullptr;
    };

    using QObject::QObject;

    ChatSection section() const { return m_section; }
    const QString& kind() const { return m_kind; }
    const std::optional<QString>& id() const { return m_id; }
    // kind + ":" + id; the id part is empty while nothing is selected.
    QString key() const;
    bool is(const QString& kind, const QString& id) const { return m_id == id && m_kind == kind; }

    // False when it was the section already.
    bool setSection(ChatSection section);
    void select(const QString& kind, const QString& id);
    // Nothing selected (the kind stays).
    void clear() { m_id.reset(); }
    // As at the start: the groups, kind "group", nothing selected, no list.
    void reset();

    // The visible messages (valid until the next refresh).
    const MessageList& messages() const { return *m_visible; }
    // Brings messages() up to date and tells what changed: everything anew with `reset`, else
    // the difference; `change` is what a page merge did to the selection's store.
    void refresh(const Sources& sources, bool reset = false,
                 const ConversationMessageStore::Change* change = nullptr);
    // The message `id` shows otherwise than it did (a pending message's state, which its row
    // paints): its row, when the list holds it, is told as replaced.
    void messageShownChanged(const QString& id);

Q_SIGNALS:
    // Rows added before the first / after the last, rows replaced (first..last), or anything else.
    void messagesInsertedAtTop(int count);
    void messagesInsertedAtEnd(int count);
    void messagesChanged(int first, int last);
    void messagesReset();

private:
    std::vector<JsonObject> compute(const Sources& sources) const;
    bool hasPendingFor(const Sources& sources) const;
    void emitDifference(const MessageList& previous, const MessageList& next);
    void emitChange(const ConversationMessageStore::Change& change, std::size_t size);

    ChatSection m_section = ChatSection::groups;
    QString m_kind = QStringLiteral("group");
    std::optional<QString> m_id;
    // messages(): the selection's store itself when nothing is laid over it, else m_owned.
    MessageList m_owned;
    const MessageList* m_visible = &m_owned;
    std::shared_ptr<ConversationMessageStore> m_shownStore;  // the store shown, kept while shown
    QString m_shownKey;
};

}  // namespace taliro
