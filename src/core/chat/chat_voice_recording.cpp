/*
 * Keeps the state of one voice message and runs the timer behind its seconds. The timer only emits
 * ticked; the count moves when the owner calls tick, whose true result tells it to finish.
 */
#include "core/chat/chat_voice_recording.h"

#include <QTimer>

#include <algorithm>

namespace taliro {

ChatVoiceRecording::ChatVoiceRecording(int limitSeconds, QObject* parent)
    : QObject(parent), m_limitSeconds(limitSeconds)
{ }

quint64 ChatVoiceRecording::begin(QString kind, std::optional<QString> id)
{
    const quint64 session = ++m_session;
    m_starting = true;
    m_recording = false;
    m_finishing = false;
    m_seconds = 0;
    m_targetKind = std::move(kind);
    m_targetId = std::move(id);
    return session;
}

void ChatVoiceRecording::recordingStarted()
{
    stopTicker();
    // Created and connected once, then reused, so a second recording does not get two ticks per
    // interval.
    if (!m_ticker) {
        m_ticker = new QTimer(this);
        connect(m_ticker, &QTimer::timeout, this, &ChatVoiceRecording::ticked);
    }
    m_ticker->setInterval(m_tickInterval);
    m_ticker->start();
    m_starting = false;
    m_recording = true;
}

void ChatVoiceRecording::finishing()
{
    stopTicker();
    m_recording = false;
    m_starting = false;
    m_finishing = true;
}

void ChatVoiceRecording::cancel()
{
    // Flags, seconds and target stay as they are until end clears them.
    ++m_session;
    stopTicker();
}

bool ChatVoiceRecording::tick()
{
    // With a limit of 3, the third call returns true, and so does each later one until finishing
    // is called.
    m_seconds = std::clamp(m_seconds + 1, 0, m_limitSeconds);
    return m_seconds >= m_limitSeconds && !m_finishing;
}

void ChatVoiceRecording::end()
{
    m_finishing = false;
    m_recording = false;
    m_starting = false;
    m_seconds = 0;
    m_targetKind.reset();
    m_targetId.reset();
}

void ChatVoiceRecording::stopTicker()
{
    if (m_ticker)
        m_ticker->stop();
}

}  // namespace taliro
