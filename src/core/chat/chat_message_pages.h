#pragma once

// The message pages the chat has loaded, per conversation key: each conversation's messages in
// a store (pages merged as they come) and the cursor of its next older page. Loads are
// single-flight per key: a newest-page load asked for while one runs runs once more after it, an
// older one is dropped. The first page sets the cursor, each older page moves it on, and a
// reload of the newest page never moves it back. Failed loads are silent; nothing is dropped
// from the stores (switching conversations keeps every loaded list).

#include "core/api/page_operations.h"
#include "core/chat/conversation_message_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace taliro {

class ChatMessagePages : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 40;

    using QObject::QObject;

    // The client's read operation; without one nothing loads.
    void setGet(GetOp get) { m_get = std::move(get); }

    // The newest page (cursor 0), or the next older one of a conversation that has a cursor.
    void load(const QString& kind, const QString& id, bool older = false);
    bool isLoading(const QString& key) const { return m_loading.contains(key); }
    bool isLoadingAny() const { return !m_loading.isEmpty(); }

    // Nothing while no page arrived; an empty optional inside when the server said there is no
    // older page.
    std::optional<std::optional<qint64>> cursor(const QString& key) const;
    bool hasOlder(const QString& key) const;
    // The conversation's store, or null before its first page (held by pointer: a view may show
    // its list without copying it).
    std::shared_ptr<ConversationMessageStore> store(const QString& key) const
    {
        return m_stores.value(key);
    }
    const MessageList* messages(const QString& key) const;
    // A stored message merged into a conversation loaded before; nothing when none was.
    std::optional<ConversationMessageStore::Change> merge(const QString& key,
                                                          const JsonObject& message);

    // Empty again (another user); loads still running drop their results.
    void reset();

Q_SIGNALS:
    // A load of `key` started.
    void loadStarted(const QString& key);
    // A load of `key` ended, having merged `change` into its store (an empty change when it failed;
    // a new store is reported as a reset).
    void loadEnded(const QString& key, const taliro::ConversationMessageStore::Change& change);

private:
    QCoro::Task<void> run(QString kind, QString id, bool older, qint64 cursor, quint64 generation);

    GetOp m_get;
    QHash<QString, std::shared_ptr<ConversationMessageStore>> m_stores;
    QHash<QString, std::optional<qint64>> m_cursors;
    QSet<QString> m_loading;
    QSet<QString> m_reloads;
    quint64 m_generation = 0;
};

}  // namespace taliro
