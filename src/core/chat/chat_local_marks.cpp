/*
 * Holds one user's marks in memory and saves them after changes. open() fills the state, the
 * setters change it and queue flush() through the event loop, and m_saveScheduled tells whether a
 * write is still owed.
 */
#include "core/chat/chat_local_marks.h"

#include "core/json/lenient.h"

namespace taliro {

ChatLocalMarks::ChatLocalMarks(QObject* parent) : QObject(parent) { }

ChatLocalMarks::~ChatLocalMarks()
{
    // Qt drops queued calls to a destroyed object, so the queued flush() would not run any more.
    flush();
}

void ChatLocalMarks::open(QString path)
{
    m_path = std::move(path);
    m_state = loadChatLocalState(m_path);
}

void ChatLocalMarks::reset()
{
    m_state = ChatLocalState();
    // A flush() already queued still arrives, finds the flag down and writes nothing.
    m_saveScheduled = false;
}

bool ChatLocalMarks::setPinned(const QString& key, bool pinned)
{
    if (!(pinned ? m_state.pinned.insert(key) : m_state.pinned.remove(key)))
        return false;
    scheduleSave();
    return true;
}

bool ChatLocalMarks::setMuted(const QString& key, bool muted)
{
    if (!(muted ? m_state.muted.insert(key) : m_state.muted.remove(key)))
        return false;
    scheduleSave();
    return true;
}

QString ChatLocalMarks::clearedAt(const QString& key) const
{
    return textValue(field(m_state.locallyClearedAt, key.toStdString()));
}

QString ChatLocalMarks::readAt(const QString& key) const
{
    return textValue(field(m_state.locallyReadAt, key.toStdString()));
}

void ChatLocalMarks::setClearedAt(const QString& key, const QString& isoTime)
{
    // The old time is not compared, so setting the same time again also schedules a save.
    m_state.locallyClearedAt[fromQString(key)] = fromQString(isoTime);
    scheduleSave();
}

void ChatLocalMarks::setReadAt(const QString& key, const QString& isoTime)
{
    m_state.locallyReadAt[fromQString(key)] = fromQString(isoTime);
    scheduleSave();
}

void ChatLocalMarks::scheduleSave()
{
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    // Changes of one turn of the event loop give one write; writes are whole files, one at a time.
    QMetaObject::invokeMethod(this, &ChatLocalMarks::flush, Qt::QueuedConnection);
}

void ChatLocalMarks::flush()
{
    if (!m_saveScheduled)
        return;
    // Lowered before saved() is emitted, so that a mark set by a receiver schedules a write of its
    // own.
    m_saveScheduled = false;
    const bool ok = saveChatLocalState(m_path, m_state);
    Q_EMIT saved(ok);
}

}  // namespace taliro
