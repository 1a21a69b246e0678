// The chat's voice messages: the microphone button, the one-second ticker with its automatic send
// at the limit, stopping and sending the recording to the conversation it was started in, and
// cancelling.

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

ChatVoiceMessages::ChatVoiceMessages(ChatController* chat)
    : QObject(chat), m_chat(chat), m_voice(chatvoice::kVoiceLimitSeconds)
{
    connect(&m_voice, &ChatVoiceRecording::ticked, this, &ChatVoiceMessages::tick);
}

void ChatVoiceMessages::setRecorder(std::unique_ptr<VoiceRecorder> recorder)
{
    m_recorder = std::move(recorder);
}

void ChatVoiceMessages::setRecorderFactory(VoiceRecorderFactory factory)
{
    m_factory = std::move(factory);
}

VoiceRecorder& ChatVoiceMessages::recorder()
{
    if (!m_recorder) {
        const VoiceRecorderFactory& factory
            = m_factory ? m_factory : m_chat->inputs().voiceRecorder;
        if (factory)
            m_recorder = factory();
    }
    if (!m_recorder)
        m_recorder = std::make_unique<NoVoiceRecorder>();
    return *m_recorder;
}

void ChatVoiceMessages::send()
{
    if (m_voice.isStarting() || m_voice.isFinishing())
        return;
    if (m_voice.isRecording())
        finishAndSend();
    else
        startRecording();
}

QCoro::Task<void> ChatVoiceMessages::startRecording()
{
    if (!m_chat->selectedId() || m_chat->selectedId()->isEmpty()) {
        m_chat->sends().snack(chatvoice::kSelectConversationFirst);
        co_return;
    }
    QPointer<ChatVoiceMessages> self(this);
    const quint64 session = m_voice.begin(m_chat->selectedKind(), m_chat->selectedId());
    m_chat->sends().setStatusText(chatvoice::kStartingText);
    Q_EMIT composerTextCleared();
    Q_EMIT changed();

    std::optional<QString> failure;
    try {
        co_await recorder().start();
    } catch (...) {
        failure = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    if (session != m_voice.session()) {
        // Cancelled while the microphone started: that ends quietly. A recording that got under
        // way all the same is not wanted by anyone.
        if (!failure && !isActive() && m_recorder && m_recorder->isRecording())
            co_await m_recorder->cancel();
        co_return;
    }
    if (failure) {
        m_chat->sends().setStatusText(*failure);
        end();
        m_chat->sends().snack(*failure);
        co_return;
    }
    m_voice.recordingStarted();
    m_chat->sends().setStatusText(QString());
    Q_EMIT changed();
}

void ChatVoiceMessages::tick()
{
    if (!m_voice.isRecording())
        return;
    const bool atLimit = m_voice.tick();
    Q_EMIT changed();
    if (atLimit)
        finishAndSend();
}

QCoro::Task<void> ChatVoiceMessages::finishAndSend()
{
    // The conversation the recording was started in, whatever is selected now.
    const QString kind = m_voice.targetKind().value_or(m_chat->selectedKind());
    const QString id
        = m_voice.targetId() ? *m_voice.targetId() : m_chat->selectedId().value_or(QString());
    if (id.isEmpty())
        co_return;
    QPointer<ChatVoiceMessages> self(this);
    m_voice.finishing();
    Q_EMIT changed();
    m_chat->sends().beginSend();
    m_chat->sends().setStatusText(chatvoice::kSendingText);

    VoiceRecorder& voiceRecorder = recorder();
    std::optional<QString> failure;
    try {
        const std::optional<VoiceRecordingResult> result = co_await voiceRecorder.stop(true);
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
        const PostOp post = m_chat->inputs().ops.post;
        if (!post)
            throw TextException(QStringLiteral("网络不可用"));
        const QString path = chatfiles::messagePostPath(kind);
        const JsonObject stored = co_await post(path, std::move(body));
        if (!self)
            co_return;
        m_chat->mergeImmediateMessageFor(kind, stored);
        m_chat->jumpToLatestOf(kind, id);
        QFile::remove(wavPath);
        co_await m_chat->reload(true);
        if (!self)
            co_return;
        m_chat->sends().setStatusText(QString());
    } catch (...) {
        failure = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    if (failure) {
        // The recording stays on disk.
        const QString text = chatvoice::kSendFailedPrefix + *failure;
        m_chat->sends().setStatusText(text);
        m_chat->sends().snack(text);
    }
    m_chat->sends().endSend();
    end();
}

void ChatVoiceMessages::cancel()
{
    if (!isActive())
        return;
    runCancel();
}

QCoro::Task<void> ChatVoiceMessages::runCancel()
{
    m_voice.cancel();
    m_chat->sends().setStatusText(QString());
    end();
    co_await recorder().cancel();
}

void ChatVoiceMessages::end()
{
    m_voice.end();
    Q_EMIT changed();
}

}  // namespace taliro
