// The chat controller's voice messages: the microphone button, the one-second ticker with its
// automatic send at the limit, stopping and sending the recording to the conversation it was
// started in, and cancelling.

#include "core/chat/chat_voice_messages.h"

#include "core/api/api_client.h"
#include "core/app_exception.h"
#include "core/attachments/file_types.h"
#include "core/attachments/upload_file_reader.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_files.h"
#include "core/json/lenient.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace taliro {

namespace chatvoice {

JsonObject voiceMessageBody(int seconds, const QString& wavPath, JsonString dataUrl,
                            const QString& kind, const QString& id)
{
    // A file message's body with the voice message's own text (an existing key keeps its place).
    JsonObject body
        = chatfiles::fileMessageBody(pathFileName(wavPath), std::move(dataUrl), kind, id);
    body["text"] = fromQString(QStringLiteral("语音消息 · ") + QString::number(seconds)
                               + QStringLiteral("秒"));
    return body;
}

}  // namespace chatvoice

namespace {

// The recorder of a chat that was handed none: there is no microphone to record from.
class NoVoiceRecorder final : public VoiceRecorder
{
public:
    QCoro::Task<void> start() override
    {
        throw TextException(voicetext::kStartFailed);
        co_return;
    }
    QCoro::Task<std::optional<VoiceRecordingResult>> stop(bool) override { co_return std::nullopt; }
    QCoro::Task<void> cancel() override { co_return; }
    bool isRecording() const override { return false; }
};

}  // namespace

void ChatController::setVoiceRecorder(std::unique_ptr<VoiceRecorder> recorder)
{
    m_voiceRecorder = std::move(recorder);
}

void ChatController::setVoiceRecorderFactory(VoiceRecorderFactory factory)
{
    m_voiceRecorderFactory = std::move(factory);
}

VoiceRecorder& ChatController::voiceRecorder()
{
    if (!m_voiceRecorder) {
        const VoiceRecorderFactory& factory
            = m_voiceRecorderFactory ? m_voiceRecorderFactory : m_inputs.voiceRecorder;
        if (factory)
            m_voiceRecorder = factory();
    }
    if (!m_voiceRecorder)
        m_voiceRecorder = std::make_unique<NoVoiceRecorder>();
    return *m_voiceRecorder;
}

void ChatController::sendVoice()
{
    if (m_voice.isStarting() || m_voice.isFinishing())
        return;
    if (m_voice.isRecording())
        finishVoiceRecordingAndSend();
    else
        startVoiceRecording();
}

QCoro::Task<void> ChatController::startVoiceRecording()
{
    if (!m_selection.id() || m_selection.id()->isEmpty()) {
        snack(chatvoice::kSelectConversationFirst);
        co_return;
    }
    QPointer<ChatController> self(this);
    const quint64 session = m_voice.begin(m_selection.kind(), m_selection.id());
    m_statusText = chatvoice::kStartingText;
    Q_EMIT composerTextCleared();
    Q_EMIT voiceChanged();
    Q_EMIT sendingChanged();

    std::optional<QString> failure;
    try {
        co_await voiceRecorder().start();
    } catch (...) {
        failure = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    if (session != m_voice.session()) {
        // Cancelled while the microphone started: that ends quietly. A recording that got under
        // way all the same is not wanted by anyone.
        if (!failure && !isVoiceMode() && m_voiceRecorder && m_voiceRecorder->isRecording())
            co_await m_voiceRecorder->cancel();
        co_return;
    }
    if (failure) {
        m_statusText = *failure;
        endVoiceMessage();
        Q_EMIT sendingChanged();
        snack(*failure);
        co_return;
    }
    m_voice.recordingStarted();
    m_statusText.clear();
    Q_EMIT voiceChanged();
    Q_EMIT sendingChanged();
}

void ChatController::voiceTick()
{
    if (!m_voice.isRecording())
        return;
    const bool atLimit = m_voice.tick();
    Q_EMIT voiceChanged();
    if (atLimit)
        finishVoiceRecordingAndSend();
}

QCoro::Task<void> ChatController::finishVoiceRecordingAndSend()
{
    // The conversation the recording was started in, whatever is selected now.
    const QString kind = m_voice.targetKind().value_or(m_selection.kind());
    const QString id
        = m_voice.targetId() ? *m_voice.targetId() : m_selection.id().value_or(QString());
    if (id.isEmpty())
        co_return;
    QPointer<ChatController> self(this);
    m_voice.finishing();
    m_sending = true;
    m_statusText = chatvoice::kSendingText;
    Q_EMIT voiceChanged();
    Q_EMIT sendingChanged();

    VoiceRecorder& recorder = voiceRecorder();
    std::optional<QString> failure;
    try {
        const std::optional<VoiceRecordingResult> result = co_await recorder.stop(true);
        if (!self)
            co_return;
        if (!result)
            throw TextException(chatvoice::kCancelledText);
        if (!QFileInfo::exists(result->path))
            throw TextException(chatvoice::kFileMissingText);
        const QString wavPath = result->path;
        // A recording of the full two minutes is a few MB; the upload limit still holds.
        JsonObject body = chatvoice::voiceMessageBody(
            result->seconds, wavPath,
            dataUrlText(QStringLiteral("audio/wav"),
                        readUploadFile(UploadSource{pathFileName(wavPath), wavPath})),
            kind, id);
        const PostOp post = m_inputs.ops.post;
        if (!post)
            throw TextException(QStringLiteral("网络不可用"));
        const QString path = chatfiles::messagePostPath(kind);
        const JsonObject stored = co_await post(path, std::move(body));
        if (!self)
            co_return;
        mergeImmediateMessageFor(kind, stored);
        jumpToLatestOf(kind, id);
        QFile::remove(wavPath);
        co_await reload(true);
        if (!self)
            co_return;
        m_statusText.clear();
    } catch (...) {
        failure = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    if (failure) {
        // The recording stays on disk.
        m_statusText = chatvoice::kSendFailedPrefix + *failure;
        snack(m_statusText);
    }
    m_sending = false;
    endVoiceMessage();
    Q_EMIT sendingChanged();
}

void ChatController::cancelVoiceRecording()
{
    if (!isVoiceMode())
        return;
    runVoiceCancel();
}

QCoro::Task<void> ChatController::runVoiceCancel()
{
    m_voice.cancel();
    m_statusText.clear();
    endVoiceMessage();
    Q_EMIT sendingChanged();
    co_await voiceRecorder().cancel();
}

void ChatController::endVoiceMessage()
{
    m_voice.end();
    Q_EMIT voiceChanged();
}

}  // namespace taliro
