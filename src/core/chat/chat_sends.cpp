// Sending from the chat: the flag and status line, snack bars, text sends, and picked files sent
// from the composer, each a pending local message from the moment its turn comes until its answer
// is in, showing its name and how far its body went up.

#include "core/chat/chat_sends.h"

#include "core/api/page_operations.h"
#include "core/app_exception.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/chat/chat_files.h"
#include "core/json/lenient.h"
#include "core/net/upload_progress.h"
#include "core/ports/attachment_picker.h"

#include <QPointer>

#include <algorithm>

namespace taliro {

namespace {

// The pending message of a file: the local text message of "上传文件：" + name with the file's
// name and path (a retry reads the file again), nothing sent yet.
JsonObject localFileMessage(const JsonObject& user, const QString& kind, const QString& id,
                            const PickedAttachment& file, qint64 micros)
{
    JsonObject message
        = chatLocalTextMessage(user, kind, id, QStringLiteral("上传文件：") + file.name, micros);
    message.erase(messagekey::kLocalText);
    message[messagekey::kFileOriginalName] = jsonText(file.name);
    message[messagekey::kLocalFilePath] = jsonText(file.path);
    message[messagekey::kLocalProgress] = 0;
    return message;
}

}  // namespace

ChatSends::ChatSends(ChatController* chat)
    : QObject(chat), m_chat(chat), m_upload(new UploadProgress(this))
{
    connect(m_upload, &UploadProgress::changed, this,
            [this] { showUploadProgress(m_upload, m_uploadLocalId); });
}

// ---- the flag, the status line and snack bars ----

void ChatSends::tellIfChanged(const Shown& before)
{
    if (before.sending != isSending() || before.statusText != m_statusText)
        Q_EMIT changed();
}

void ChatSends::setStatusText(const QString& text)
{
    const Shown before = shown();
    m_statusText = text;
    tellIfChanged(before);
}

void ChatSends::beginSend()
{
    const Shown before = shown();
    ++m_running;
    tellIfChanged(before);
}

void ChatSends::endSend()
{
    const Shown before = shown();
    m_running = std::max(0, m_running - 1);
    tellIfChanged(before);
}

void ChatSends::snack(const QString& text)
{
    if (m_snack)
        m_snack(friendlyClientError(text));
}

QCoro::Task<void> ChatSends::runSending(std::function<QCoro::Task<void>()> action)
{
    QPointer<ChatSends> self(this);
    Shown before = shown();
    ++m_running;
    m_statusText.clear();
    tellIfChanged(before);
    QString error;
    bool failed = false;
    try {
        co_await action();
    } catch (...) {
        failed = true;
        error = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    before = shown();
    if (failed) {
        m_statusText = error;
        snack(error);
    }
    m_running = std::max(0, m_running - 1);
    tellIfChanged(before);
}

// ---- text messages ----

qint64 ChatSends::nextLocalMicros()
{
    const qint64 now = m_clock ? m_clock() : systemNow();
    m_lastLocalMicros = std::max(now, m_lastLocalMicros + 1);
    return m_lastLocalMicros;
}

bool ChatSends::sendText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_chat->selectedId())
        return false;
    const QString kind = m_chat->selectedKind();
    const QString id = *m_chat->selectedId();
    JsonObject local
        = chatLocalTextMessage(m_chat->inputs().user, kind, id, trimmed, nextLocalMicros());
    const QString localId = textValue(field(local, messagekey::kId));
    const Shown before = shown();
    m_statusText.clear();
    ++m_running;
    m_chat->addPendingMessage(std::move(local));
    tellIfChanged(before);
    m_chat->jumpToLatestOf(kind, id);
    runTextSend(localId, kind, id, trimmed);
    return true;
}

void ChatSends::retryLocalTextMessage(const JsonObject& message)
{
    const QString localId = textValue(field(message, messagekey::kId));
    const QString kind = textValue(field(message, messagekey::kLocalKind));
    const QString id = textValue(field(message, messagekey::kLocalConversationId));
    const QString filePath = textValue(field(message, messagekey::kLocalFilePath));
    if (!filePath.isEmpty()) {
        const PickedAttachment file{textValue(field(message, messagekey::kFileOriginalName)),
                                    filePath, 0};
        if (localId.isEmpty() || kind.isEmpty() || id.isEmpty() || file.name.isEmpty()
            || isSending())
            return;
        retryFileMessage(localId, file, kind, id);
        return;
    }
    const QString text = textValue(field(message, messagekey::kLocalText));
    if (localId.isEmpty() || kind.isEmpty() || id.isEmpty() || text.isEmpty())
        return;
    const Shown before = shown();
    m_statusText.clear();
    ++m_running;
    m_chat->changePendingMessage(localId, [](JsonObject& entry) {
        entry[messagekey::kLocalStatus] = "sending";
        entry[messagekey::kLocalError] = "";
    });
    tellIfChanged(before);
    m_chat->jumpToLatestOf(kind, id);
    runTextSend(localId, kind, id, text);
}

QCoro::Task<void> ChatSends::runTextSend(QString localId, QString kind, QString id, QString text)
{
    QPointer<ChatSends> self(this);
    const PostOp post = m_chat->inputs().ops.post;
    JsonObject body;
    QString path;
    if (kind == QStringLiteral("group")) {
        path = QStringLiteral("/api/group-messages");
        body["groupId"] = jsonText(id);
    } else {
        path = QStringLiteral("/api/direct-messages");
        body["toUserId"] = jsonText(id);
    }
    body["text"] = jsonText(text);
    std::optional<JsonObject> stored;
    QString error;
    try {
        if (!post)
            throw TextException(QStringLiteral("no server client"));
        stored = co_await post(path, body);
    } catch (...) {
        error = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!self)
        co_return;
    // This send lets go of the flag; another one still running keeps it.
    const Shown before = shown();
    m_running = std::max(0, m_running - 1);
    if (!stored) {
        m_statusText = QStringLiteral("消息发送失败，点击红色感叹号重试");
        m_chat->changePendingMessage(localId, [&error](JsonObject& entry) {
            entry[messagekey::kLocalStatus] = "failed";
            entry[messagekey::kLocalError] = jsonText(error);
        });
        tellIfChanged(before);
        co_return;
    }
    m_chat->removePendingMessage(localId);
    tellIfChanged(before);
    m_chat->mergeImmediateMessageFor(kind, *stored);
    if (!self)
        co_return;
    // The stored message may land elsewhere than the pending one did.
    m_chat->jumpToLatestOf(kind, id);
    co_await m_chat->reload(true);
}

// ---- files ----

QCoro::Task<void> ChatSends::sendFiles(QList<PickedAttachment> files, QString kind, QString id)
{
    if (files.isEmpty() || kind.isEmpty() || id.isEmpty())
        co_return;
    // A named function value: GCC 12 mishandles a temporary converted inside a co_await expression.
    // runSending calls it at once.
    std::function<QCoro::Task<void>()> send
        = [this, files, kind, id] { return sendFileMessages(files, kind, id); };
    co_await runSending(std::move(send));
}

QCoro::Task<void> ChatSends::pickAndSendFiles()
{
    if (!m_chat->selectedId() || isSending())
        co_return;
    QPointer<ChatSends> self(this);
    // The target is the conversation selected when the send began.
    const QString kind = m_chat->selectedKind();
    const QString id = m_chat->selectedId().value_or(QString());
    // Held for the dialog: the inputs may change while it is open.
    const std::shared_ptr<AttachmentPicker> picker = m_chat->inputs().picker;
    if (!picker)
        co_return;
    // A named options value: GCC 12 destroys a defaulted argument's temporary of a co_await
    // expression twice, which here released the shared default extension list.
    const AttachmentPickOptions options;
    const QList<PickedAttachment> files = co_await picker->pickFiles(options);
    if (!self || files.isEmpty())
        co_return;
    // Each file a pending message, under the composer's sending flag; a failure reaches the
    // status line and a snack bar, and the chat reloads after the last file.
    co_await sendFiles(files, kind, id);
}

QCoro::Task<void> ChatSends::sendFileMessages(QList<PickedAttachment> files, QString kind,
                                              QString id)
{
    QPointer<ChatSends> self(this);
    for (const PickedAttachment& file : files) {
        JsonObject local
            = localFileMessage(m_chat->inputs().user, kind, id, file, nextLocalMicros());
        const QString localId = textValue(field(local, messagekey::kId));
        m_chat->addPendingMessage(std::move(local));
        m_chat->jumpToLatestOf(kind, id);
        // The first failure (marked on its message) ends the send.
        co_await sendFileMessage(localId, file, kind, id);
        if (!self)
            co_return;
    }
    co_await m_chat->reload(false);
    if (self)
        m_chat->jumpToLatestOf(kind, id);
}

QCoro::Task<void> ChatSends::retryFileMessage(QString localId, PickedAttachment file, QString kind,
                                              QString id)
{
    QPointer<ChatSends> self(this);
    m_chat->changePendingMessage(localId, [](JsonObject& entry) {
        entry[messagekey::kLocalStatus] = "sending";
        entry[messagekey::kLocalError] = "";
        entry[messagekey::kLocalProgress] = 0;
        entry.erase(messagekey::kLocalAwaitingAnswer);
    });
    m_chat->jumpToLatestOf(kind, id);
    std::function<QCoro::Task<void>()> send
        = [this, localId, file, kind, id] { return sendFileMessage(localId, file, kind, id); };
    co_await runSending(std::move(send));
    if (self)
        co_await m_chat->reload(true);
}

QCoro::Task<void> ChatSends::sendFileMessage(QString localId, PickedAttachment file, QString kind,
                                             QString id)
{
    QPointer<ChatSends> self(this);
    const PageOperations ops = m_chat->inputs().ops;
    // The composer's progress line follows one file at a time; a file that starts while another
    // is going up reports to its own pending message only, so neither takes the other's percent.
    const bool ownsLine = m_uploadLocalId.isEmpty();
    UploadProgress* progress = m_upload;
    if (!ownsLine) {
        // A child: it goes with this object, as the upload's report into it does.
        progress = new UploadProgress(this);
        connect(progress, &UploadProgress::changed, this,
                [this, progress, localId] { showUploadProgress(progress, localId); });
    }
    std::optional<JsonObject> stored;
    std::exception_ptr failure;
    try {
        if (!ops.upload && !ops.post)
            throw TextException(QStringLiteral("网络不可用"));
        JsonObject body = chatfiles::pickedFileMessageBody(file, kind, id);
        if (ownsLine)
            m_uploadLocalId = localId;
        progress->start(QStringList{file.name});
        const QByteArray method("POST");
        const QString path = chatfiles::messagePostPath(kind);
        stored = co_await sendUpload(ops, method, path, std::move(body), progress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    progress->finish(!failure);
    if (ownsLine)
        m_uploadLocalId.clear();
    else
        progress->deleteLater();
    if (failure) {
        const QString error = failureText(failure, FailureWording::readable);
        m_chat->changePendingMessage(localId, [&error](JsonObject& entry) {
            entry[messagekey::kLocalStatus] = "failed";
            entry[messagekey::kLocalError] = jsonText(error);
            entry.erase(messagekey::kLocalAwaitingAnswer);
        });
        std::rethrow_exception(failure);
    }
    m_chat->removePendingMessage(localId);
    m_chat->mergeImmediateMessageFor(kind, *stored);
    if (self)
        m_chat->jumpToLatestOf(kind, id);
}

void ChatSends::showUploadProgress(const UploadProgress* progress, const QString& localId)
{
    if (localId.isEmpty() || !progress->isActive())
        return;
    const int percent = progress->percent();
    const bool waiting = progress->isWaiting();
    const std::vector<JsonObject>& pending = m_chat->pendingMessages();
    // The list repaints only for a new whole percent, or when the wait for the answer begins.
    const bool changed = std::any_of(pending.begin(), pending.end(), [&](const JsonObject& entry) {
        return textValue(field(entry, messagekey::kId)) == localId
            && (intValue(field(entry, messagekey::kLocalProgress)) != percent
                || entry.contains(messagekey::kLocalAwaitingAnswer) != waiting);
    });
    if (changed)
        m_chat->changePendingMessage(localId, [percent, waiting](JsonObject& entry) {
            entry[messagekey::kLocalProgress] = percent;
            if (waiting)
                entry[messagekey::kLocalAwaitingAnswer] = true;
            else
                entry.erase(messagekey::kLocalAwaitingAnswer);
        });
}

}  // namespace taliro
