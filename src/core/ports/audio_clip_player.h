#pragma once

// Plays one short audio clip held in memory (a voice message): play from the beginning, pause,
// and the state changes as they happen. One player serves one clip at a time; destroying it
// stops the sound and frees what it holds.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace taliro {

class AudioClipPlayer : public QObject
{
    Q_OBJECT
public:
    enum class State { stopped, playing, paused, completed };
    Q_ENUM(State)

    using QObject::QObject;
    ~AudioClipPlayer() override = default;

    // Plays `bytes` (of `mimeType`, e.g. "audio/wav") as a new source, from its beginning, even
    // when the same clip was paused. Throws an AppException when playback cannot start at all
    // (no audio output device, no media backend); a clip that turns out undecodable is reported
    // later through failed().
    virtual void play(QByteArray bytes, QString mimeType) = 0;
    // Pauses a playing clip; nothing otherwise.
    virtual void pause() = 0;
    virtual State state() const = 0;

Q_SIGNALS:
    // Every change of state; `completed` when the clip played to its end.
    void stateChanged(taliro::AudioClipPlayer::State state);
    // Playback of the current clip failed (the player is stopped afterwards).
    void failed(const QString& message);
};

// Makes a player for a clip (the app hands in the platform's).
using AudioClipPlayerFactory = std::function<std::unique_ptr<AudioClipPlayer>()>;

}  // namespace taliro
