// Sending from the chat: the flag and status line, snack bars, text sends, and picked files sent
// from the composer, each a pending local message from the moment its turn comes until its answer
// is in, showing its name and how far its body went up.
//
// Each coroutine here is held by m_tasks (started there, or awaited by one that is), awaits what
// is not its own through m_tasks.wait() and checks `alive` after every co_await: once the chat
// goes, nothing here runs on.

#include "core/chat/chat_sends.h"

#include "core/api/page_operations.h"
#include "core/app_exception.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_derived.h"
#include "core/chat/chat_files.h"
#include "core/json/lenient.h"
#include "core/net/upload_progress.h"
#include "core/ports/attachment_picker.h"

#include <QtGlobal>

#include <algorithm>

namespace taliro {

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
    releaseSend();
    tellIfChanged(before);
}

void ChatSends::releaseSend()
{
    // Every end matches a start. One without would make the count lie about the sends that do
    // run (the flag would clear while they go on), so it is not counted; it is a fault all the
    // same, and is not passed over in silence.
    Q_ASSERT_X(m_running > 0, "ChatSends", "a send ended that was never started");
    if (m_running <= 0) {
        qCritical("ChatSends: a send ended that was never started");
        return;
    }
    --m_running;
}

void ChatSends::snack(const QString& text)
{
    if (m_snack)
        m_snack(friendlyClientError(text));
}

QCoro::Task<void> ChatSends::runSending(std::function<QCoro::Task<void>()> action)
{
    const OwnedTasks::Alive alive = m_tasks.alive();
    Shown before = shown();
    ++m_running;
    m_statusText.clear();
    tellIfChanged(before);
    QString error;
    bool failed = false;
    try {
        OwnedWait<void> done = m_tasks.wait(action());
        co_await done;
    } catch (...) {
        failed = true;
        error = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!alive)
        co_return;
    before = shown();
    if (failed) {
        m_statusText = error;
        snack(error);
    }
    releaseSend();
    tellIfChanged(before);
}

void ChatSends::startSending(std::function<QCoro::Task<void>()> action)
{
    m_tasks.start(runSending(std::move(action)));
}

// ---- pending messages ----

const PendingMessage* ChatSends::pendingMessage(const QString& localId) const
{
    const auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                    [&](const PendingMessage& p) { return p.localId == localId; });
    return found == m_pending.end() ? nullptr : &*found;
}

PendingMessage* ChatSends::findPending(const QString& localId)
{
    return const_cast<PendingMessage*>(std::as_const(*this).pendingMessage(localId));
}

void ChatSends::addPending(PendingMessage message)
{
    m_pending.push_back(std::move(message));
    Q_EMIT pendingMessagesChanged();
}

void ChatSends::changePending(const QString& localId,
                              const std::function<void(PendingMessage&)>& change)
{
    PendingMessage* found = findPending(localId);
    if (!found)
        return;
    change(*found);
    Q_EMIT pendingMessageChanged(localId);
}

void ChatSends::removePending(const QString& localId)
{
    if (std::erase_if(m_pending, [&](const PendingMessage& p) { return p.localId == localId; }) > 0)
        Q_EMIT pendingMessagesChanged();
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
    PendingMessage local
        = chatLocalTextMessage(m_chat->inputs().user, kind, id, trimmed, nextLocalMicros());
    const QString localId = local.localId;
    const Shown before = shown();
    m_statusText.clear();
    ++m_running;
    addPending(std::move(local));
    tellIfChanged(before);
    m_chat->jumpToLatestOf(kind, id);
    m_tasks.start(runTextSend(localId, kind, id, trimmed));
    return true;
}

void ChatSends::retryLocalTextMessage(const QString& localId)
{
    const PendingMessage* message = pendingMessage(localId);
    if (!message)
        return;
    const QString kind = message->kind;
    const QString id = message->conversationId;
    if (message->isFile()) {
        const PickedAttachment file{message->fileName, message->filePath, 0};
        if (kind.isEmpty() || id.isEmpty() || file.name.isEmpty() || isSending())
            return;
        m_tasks.start(retryFileMessage(localId, file, kind, id));
        return;
    }
    const QString text = message->text;
    if (kind.isEmpty() || id.isEmpty() || text.isEmpty())
        return;
    const Shown before = shown();
    m_statusText.clear();
    ++m_running;
    changePending(localId, [](PendingMessage& entry) {
        entry.state = PendingState::sending;
        entry.error.clear();
    });
    tellIfChanged(before);
    m_chat->jumpToLatestOf(kind, id);
    m_tasks.start(runTextSend(localId, kind, id, text));
}

QCoro::Task<void> ChatSends::runTextSend(QString localId, QString kind, QString id, QString text)
{
    const OwnedTasks::Alive alive = m_tasks.alive();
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
        OwnedWait<JsonObject> answer = m_tasks.wait(post(path, body));
        stored = co_await answer;
    } catch (...) {
        error = failureText(std::current_exception(), FailureWording::readable);
    }
    if (!alive)
        co_return;
    // This send lets go of the flag; another one still running keeps it.
    const Shown before = shown();
    releaseSend();
    if (!stored) {
        m_statusText = QStringLiteral("消息发送失败，点击红色感叹号重试");
        changePending(localId, [&error](PendingMessage& entry) {
            entry.state = PendingState::failed;
            entry.error = error;
        });
        tellIfChanged(before);
        co_return;
    }
    removePending(localId);
    tellIfChanged(before);
    m_chat->mergeImmediateMessageFor(kind, *stored);
    if (!alive)
        co_return;
    // The stored message may land elsewhere than the pending one did.
    m_chat->jumpToLatestOf(kind, id);
    OwnedWait<void> reloaded = m_tasks.wait(m_chat->reload(true));
    co_await reloaded;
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
    const OwnedTasks::Alive alive = m_tasks.alive();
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
    OwnedWait<QList<PickedAttachment>> picking = m_tasks.wait(picker->pickFiles(options));
    const std::optional<QList<PickedAttachment>> files = co_await picking;
    if (!alive || files->isEmpty())
        co_return;
    // Each file a pending message, under the composer's sending flag; a failure reaches the
    // status line and a snack bar, and the chat reloads after the last file.
    co_await sendFiles(*files, kind, id);
}

void ChatSends::sendPickedFiles()
{
    m_tasks.start(pickAndSendFiles());
}

QCoro::Task<void> ChatSends::sendFileMessages(QList<PickedAttachment> files, QString kind,
                                              QString id)
{
    const OwnedTasks::Alive alive = m_tasks.alive();
    for (const PickedAttachment& file : files) {
        PendingMessage local
            = chatLocalFileMessage(m_chat->inputs().user, kind, id, file, nextLocalMicros());
        const QString localId = local.localId;
        addPending(std::move(local));
        m_chat->jumpToLatestOf(kind, id);
        // The first failure (marked on its message) ends the send.
        co_await sendFileMessage(localId, file, kind, id);
        if (!alive)
            co_return;
    }
    OwnedWait<void> reloaded = m_tasks.wait(m_chat->reload(false));
    co_await reloaded;
    if (alive)
        m_chat->jumpToLatestOf(kind, id);
}

QCoro::Task<void> ChatSends::retryFileMessage(QString localId, PickedAttachment file, QString kind,
                                              QString id)
{
    const OwnedTasks::Alive alive = m_tasks.alive();
    changePending(localId, [](PendingMessage& entry) {
        entry.state = PendingState::sending;
        entry.error.clear();
        entry.progress = 0;
        entry.awaitingAnswer = false;
    });
    m_chat->jumpToLatestOf(kind, id);
    std::function<QCoro::Task<void>()> send
        = [this, localId, file, kind, id] { return sendFileMessage(localId, file, kind, id); };
    co_await runSending(std::move(send));
    if (!alive)
        co_return;
    OwnedWait<void> reloaded = m_tasks.wait(m_chat->reload(true));
    co_await reloaded;
}

QCoro::Task<void> ChatSends::sendFileMessage(QString localId, PickedAttachment file, QString kind,
                                             QString id)
{
    const OwnedTasks::Alive alive = m_tasks.alive();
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
        OwnedWait<JsonObject> answer
            = m_tasks.wait(sendUpload(ops, method, path, std::move(body), progress));
        stored = co_await answer;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    progress->finish(!failure);
    if (ownsLine)
        m_uploadLocalId.clear();
    else
        progress->deleteLater();
    if (failure) {
        const QString error = failureText(failure, FailureWording::readable);
        changePending(localId, [&error](PendingMessage& entry) {
            entry.state = PendingState::failed;
            entry.error = error;
            entry.awaitingAnswer = false;
        });
        std::rethrow_exception(failure);
    }
    removePending(localId);
    m_chat->mergeImmediateMessageFor(kind, *stored);
    if (alive)
        m_chat->jumpToLatestOf(kind, id);
}

void ChatSends::showUploadProgress(const UploadProgress* progress, const QString& localId)
{
    if (localId.isEmpty() || !progress->isActive())
        return;
    const int percent = progress->percent();
    const bool waiting = progress->isWaiting();
    const PendingMessage* pending = pendingMessage(localId);
    // The list repaints only for a new whole percent, or when the wait for the answer begins.
    if (pending && (pending->progress != percent || pending->awaitingAnswer != waiting))
        changePending(localId, [percent, waiting](PendingMessage& entry) {
            entry.progress = percent;
            entry.awaitingAnswer = waiting;
        });
}

}  // namespace taliro
