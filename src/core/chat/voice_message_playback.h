#pragma once

// Playback of the voice messages of the chat: one chip state per message id, created when the
// chip is first tapped, with its own player, the last state the player reported, a loading
// flag and the downloaded clip (kept for replays; only the most recently played clips are
// kept). A tap while playing pauses; any other tap plays the clip again from its beginning,
// downloading it first when it is not kept. Failures reach the notifier as "播放语音失败：" +
// the readable reason. Chips whose messages are no longer shown are dropped with their players.

#include "core/json/json.h"
#include "core/ports/audio_clip_player.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace taliro {

class ChatController;

inline const QString kPlayVoiceFailedPrefix = QStringLiteral("播放语音失败：");

// What one voice chip holds.
struct VoiceMessageChipState
{
    std::unique_ptr<AudioClipPlayer> player;
    AudioClipPlayer::State playerState = AudioClipPlayer::State::stopped;
    bool loading = false;
    std::optional<QByteArray> bytes;  // the downloaded clip; none until the first play
    quint64 lastUse = 0;
};

class VoiceMessagePlayback : public QObject
{
    Q_OBJECT
public:
    // Kept clips: at most this many, and at most this many bytes together (the clip just
    // downloaded always stays).
    static constexpr int kMaxKeptClips = 8;
    static constexpr qint64 kMaxKeptBytes = 32LL * 1024 * 1024;

    using PlayerFactory = AudioClipPlayerFactory;
    using Notifier = std::function<void(const QString&)>;

    // Downloads go through the chat's fetcher (the session in force at each download).
    VoiceMessagePlayback(ChatController* chat, PlayerFactory factory, QObject* parent = nullptr);
    ~VoiceMessagePlayback() override;

    // Players made after this call come from `factory`.
    void setPlayerFactory(PlayerFactory factory) { m_factory = std::move(factory); }
    void setNotifier(Notifier notifier) { m_notify = std::move(notifier); }

    // A tap on the chip of `message`: nothing without a download address or while it loads.
    void toggle(const JsonObject& message);

    // The chip state of a message id; null before its first tap or once dropped.
    const VoiceMessageChipState* chip(const QString& messageId) const;
    bool isLoading(const QString& messageId) const;
    bool isPlaying(const QString& messageId) const;
    // Some chip loads or plays (its look changes with time); some chip loads.
    bool anyActive() const;
    bool anyLoading() const;
    // Drops the chips of every message not in `messageIds`, disposing their players.
    void keepOnly(const QSet<QString>& messageIds);

Q_SIGNALS:
    // The chip of `messageId` shows something else (loading, player state, dropped).
    void chipChanged(const QString& messageId);

private:
    VoiceMessageChipState* find(const QString& messageId);
    VoiceMessageChipState& createChip(const QString& messageId);
    QCoro::Task<void> runPlay(QString messageId, QString url, QString mimeType);
    void trimKeptClips(const QString& keepId);
    void notify(const QString& reason);

    ChatController* m_chat;
    PlayerFactory m_factory;
    Notifier m_notify;
    std::map<QString, std::unique_ptr<VoiceMessageChipState>> m_chips;
    quint64 m_uses = 0;
};

}  // namespace taliro
