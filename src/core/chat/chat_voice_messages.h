#pragma once

// Voice messages in the chat: the body a recorded WAV file travels in, the texts of the
// recording flow, and the flow itself (ChatVoiceMessages): the microphone button, the one-second
// ticker with its automatic send at the limit, stopping and sending the recording to the
// conversation it was started in, and cancelling.

#include "core/chat/chat_voice_recording.h"
#include "core/json/json.h"
#include "core/ports/voice_recorder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace taliro {

class ChatController;

namespace chatvoice {

inline const QString kSelectConversationFirst = QStringLiteral("请先选择一个会话");
inline const QString kStartingText = QStringLiteral("正在启动麦克风...");
inline const QString kSendingText = QStringLiteral("正在发送语音...");
inline const QString kSendFailedPrefix = QStringLiteral("语音发送失败：");
inline const QString kCancelledText = QStringLiteral("录音已取消");
inline const QString kFileMissingText = QStringLiteral("语音文件生成失败，请重新录制");

// A recording is sent by itself once it has run this many seconds.
inline constexpr int kVoiceLimitSeconds = VoiceRecorder::kMaxSeconds;

// {"text": "语音消息 · " + seconds + "秒", "fileOriginalName": the WAV file's name,
//  "fileDataUrl", then "groupId" (kind "group") or "toUserId": id}.
JsonObject voiceMessageBody(int seconds, const QString& wavPath, JsonString dataUrl,
                            const QString& kind, const QString& id);

}  // namespace chatvoice

// The chat's voice message in progress and its one recorder. It reads the selection and sends
// through the chat; the status line and the sending flag are the chat's (ChatSends).
class ChatVoiceMessages : public QObject
{
    Q_OBJECT
public:
    // A child of `chat`, which outlives it.
    explicit ChatVoiceMessages(ChatController* chat);

    // The one recorder, owned: the one set here, else made by the factory handed in (else the
    // chat inputs' one) on first use. Without either, starting a recording fails as a missing
    // microphone does.
    void setRecorder(std::unique_ptr<VoiceRecorder> recorder);
    void setRecorderFactory(VoiceRecorderFactory factory);
    VoiceRecorder& recorder();
    // The recording's ticker counts one second per interval (tests shorten it or drive tick()).
    void setTickInterval(std::chrono::milliseconds interval) { m_voice.setTickInterval(interval); }
    bool isStarting() const { return m_voice.isStarting(); }
    bool isRecording() const { return m_voice.isRecording(); }
    bool isFinishing() const { return m_voice.isFinishing(); }
    bool isActive() const { return m_voice.isActive(); }
    int seconds() const { return m_voice.seconds(); }
    // The conversation the recording was started in (kind, id); nothing while none runs.
    const std::optional<QString>& targetId() const { return m_voice.targetId(); }
    // The microphone button: starts a recording, or sends the running one; nothing while the
    // microphone starts or a voice message is being sent.
    void send();
    // The cancel button while a voice message is in progress.
    void cancel();
    // One second of the running recording; the last one sends it.
    void tick();

Q_SIGNALS:
    // A flag, the recording's seconds or its target changed.
    void changed();
    // The composer's text is to be emptied (a recording starts).
    void composerTextCleared();

private:
    QCoro::Task<void> startRecording();
    QCoro::Task<void> finishAndSend();
    QCoro::Task<void> runCancel();
    void end();

    ChatController* m_chat;
    std::unique_ptr<VoiceRecorder> m_recorder;
    VoiceRecorderFactory m_factory;
    // Its flags, seconds, target, session and ticker.
    ChatVoiceRecording m_voice;
};

}  // namespace taliro
