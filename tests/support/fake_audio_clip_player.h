#pragma once

// An AudioClipPlayer that plays nothing: it records every call, moves to `playing` on play()
// (unless `startPlaying` is off) and lets the test finish, fail or refuse a clip. Each fake
// counts itself into a shared log, so a test sees how many players were made and which are gone.

#include "core/app_exception.h"
#include "core/ports/audio_clip_player.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace taliro::testing {

class FakeAudioClipPlayer : public AudioClipPlayer
{
    Q_OBJECT
public:
    struct Play
    {
        QByteArray bytes;
        QString mimeType;
    };
    // What every fake of one factory shares.
    struct Log
    {
        QList<QPointer<FakeAudioClipPlayer>> players;  // in creation order; null once destroyed
        int destroyed = 0;
        QString refuseWith;  // play() throws this text when set
        bool startPlaying = true;
    };

    explicit FakeAudioClipPlayer(std::shared_ptr<Log> log) : m_log(std::move(log))
    {
        m_log->players.append(this);
    }
    ~FakeAudioClipPlayer() override { ++m_log->destroyed; }

    void play(QByteArray bytes, QString mimeType) override
    {
        if (!m_log->refuseWith.isEmpty())
            throw TextException(m_log->refuseWith);
        plays.append(Play{std::move(bytes), std::move(mimeType)});
        if (m_log->startPlaying)
            setState(State::playing);
    }
    void pause() override
    {
        ++pauses;
        if (m_state == State::playing)
            setState(State::paused);
    }
    State state() const override { return m_state; }

    // The clip played to its end / the backend reported a failure.
    void finish() { setState(State::completed); }
    void failWith(const QString& message)
    {
        setState(State::stopped);
        Q_EMIT failed(message);
    }
    void setState(State state)
    {
        if (state == m_state)
            return;
        m_state = state;
        Q_EMIT stateChanged(state);
    }

    QList<Play> plays;
    int pauses = 0;

private:
    std::shared_ptr<Log> m_log;
    State m_state = State::stopped;
};

}  // namespace taliro::testing
