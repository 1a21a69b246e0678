#pragma once

// What the chat marks on this machine for one user: pinned and muted conversations and the local
// clear and read marks, read from the user's local state file when it is opened and written back
// after changes; the changes of one turn of the event loop give one write.

#include "core/chat/chat_local_state.h"

#include <QObject>
#include <QString>

namespace taliro {

class ChatLocalMarks : public QObject
{
    Q_OBJECT
public:
    explicit ChatLocalMarks(QObject* parent = nullptr);
    // Writes a save still pending.
    ~ChatLocalMarks() override;

    // Reads the state file at `path` at once (the file is small), so no change or save can run
    // on an empty state first. Empty `path`: the data folder is unusable.
    void open(QString path);
    // Forgets the marks and a save still pending, without writing (the state starts over).
    void reset();
    const QString& path() const { return m_path; }
    const ChatLocalState& state() const { return m_state; }

    bool isPinned(const QString& key) const { return m_state.pinned.contains(key); }
    bool isMuted(const QString& key) const { return m_state.muted.contains(key); }
    const OrderedKeySet& pinned() const { return m_state.pinned; }
    const OrderedKeySet& muted() const { return m_state.muted; }
    // False (nothing saved) when the key already was so.
    bool setPinned(const QString& key, bool pinned);
    bool setMuted(const QString& key, bool muted);
    QString clearedAt(const QString& key) const;
    QString readAt(const QString& key) const;
    void setClearedAt(const QString& key, const QString& isoTime);
    void setReadAt(const QString& key, const QString& isoTime);

    // Writes a save still pending now.
    void flush();

Q_SIGNALS:
    // One write of the state file finished (successfully or not).
    void saved(bool ok);

private:
    void scheduleSave();

    ChatLocalState m_state;
    QString m_path;
    bool m_saveScheduled = false;
};

}  // namespace taliro
