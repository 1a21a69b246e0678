#pragma once

// AudioClipPlayer on Qt Multimedia: a QMediaPlayer with a QAudioOutput on the default output
// device, reading the clip from a QBuffer (the MIME type becomes the source name's suffix, the
// backend's hint for the format). Qt Multimedia lives in the multimedia module, loaded by the
// first clip played. Without an output device, or without a media backend (or its module),
// play() fails at once with a readable text; a clip that does not start within the start
// time-out fails instead of waiting forever.

#include "core/ports/audio_clip_player.h"
#include "platform/gui/multimedia/multimedia_module.h"

#include <chrono>
#include <memory>

class QBuffer;
class QTimer;

namespace taliro {

inline const QString kNoAudioOutputText = QStringLiteral("没有可用的音频输出设备");
inline const QString kNoMediaBackendText = QStringLiteral("音频播放组件不可用");
inline const QString kClipNotStartedText = QStringLiteral("语音没有开始播放");
inline const QString kClipUndecodableText = QStringLiteral("语音文件无法播放");

class QtAudioClipPlayer : public AudioClipPlayer
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultStartTimeout{10000};

    explicit QtAudioClipPlayer(QObject* parent = nullptr);
    ~QtAudioClipPlayer() override;

    void play(QByteArray bytes, QString mimeType) override;
    void pause() override;
    State state() const override { return m_state; }

    void setStartTimeout(std::chrono::milliseconds timeout);

    // Whether any audio output device exists now (none without the multimedia module).
    static bool hasAudioOutput();
    // The source name a clip of `mimeType` is given ("voice.wav", "voice.mp3" ...).
    static QString sourceNameFor(const QString& mimeType);

private:
    void ensurePlayer();
    void releaseSource();
    void setState(State state);
    void fail(const QString& message);
    void onPlaybackState(multimedia::ClipEngine::Playback state);
    void onMediaStatus(multimedia::ClipEngine::Media status);

    std::unique_ptr<multimedia::ClipEngine> m_player;
    QBuffer* m_buffer = nullptr;
    QTimer* m_startGuard = nullptr;
    State m_state = State::stopped;
    bool m_switching = false;  // the old source is being dropped: its stop is no state change
    bool m_failed = false;  // the current clip's failure was reported
    quint64 m_clip = 0;  // counts the clips played, so late answers about an old one are ignored
};

}  // namespace taliro
