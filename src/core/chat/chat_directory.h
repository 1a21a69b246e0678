#pragma once

// The chat's conversation directory: every page of "/api/chat/conversations" read into one map
// by conversation key, loaded single-flight with one rerun (a load asked for while one runs runs
// once more when it ends). A failed load is silent and keeps the previous directory; a load that
// brings the same directory again changes nothing.

#include "core/api/page_operations.h"
#include "core/chat/workspace_conversation.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace taliro {

class ChatDirectory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    using QObject::QObject;

    // The client's read operation; without one nothing loads.
    void setGet(GetOp get) { m_get = std::move(get); }

    const WorkspaceConversationDirectory& entries() const { return m_entries; }
    // The entry of `key`, or null.
    const WorkspaceConversation* entry(const QString& key) const;
    // The entry's unread count set to 0 (a read mark moved on); nothing without an entry.
    // Whether the entry had a count to clear.
    bool clearUnread(const QString& key);

    void load();
    bool isLoading() const { return m_loading; }

    // Empty again (another user); loads still running drop their results.
    void reset();

Q_SIGNALS:
    // A load brought a directory other than the one held.
    void changed();

private:
    QCoro::Task<void> run(quint64 generation);

    GetOp m_get;
    WorkspaceConversationDirectory m_entries;
    bool m_loading = false;
    bool m_rerun = false;
    quint64 m_generation = 0;
};

}  // namespace taliro
