// Sending picked files from the composer: each file is a pending local message from the moment
// its turn comes until its answer is in, showing its name and how far its body went up.

#include "core/api/api_exceptions.h"
#include "core/app_exception.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_files.h"
#include "core/json/lenient.h"
#include "core/net/upload_progress.h"
#include "core/ports/attachment_picker.h"

#include <QPointer>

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

QCoro::Task<void> ChatController::sendFiles(QList<PickedAttachment> files, QString kind, QString id)
{
    if (files.isEmpty() || kind.isEmpty() || id.isEmpty())
        co_return;
    // A named function value: GCC 12 mishandles a temporary converted inside a co_await expression.
    // runSending calls it at once.
    std::function<QCoro::Task<void>()> send
        = [this, files, kind, id] { return sendFileMessages(files, kind, id); };
    co_await runSending(std::move(send));
}

QCoro::Task<void> ChatController::pickAndSendFiles()
{
    if (!selectedId() || isSending())
        co_return;
    QPointer<ChatController> self(this);
    // The target is the conversation selected when the send began.
    const QString kind = selectedKind();
    const QString id = selectedId().value_or(QString());
    // Held for the dialog: the inputs may change while it is open.
    const std::shared_ptr<AttachmentPicker> picker = m_inputs.picker;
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

QCoro::Task<void> ChatController::sendFileMessages(QList<PickedAttachment> files, QString kind,
                                                   QString id)
{
    QPointer<ChatController> self(this);
    for (const PickedAttachment& file : files) {
        JsonObject local = localFileMessage(m_inputs.user, kind, id, file, nextLocalMicros());
        const QString localId = textValue(field(local, messagekey::kId));
        m_selection.addPending(std::move(local));
        refreshVisibleMessages();
        jumpToLatestOf(kind, id);
        // The first failure (marked on its message) ends the send.
        co_await sendFileMessage(localId, file, kind, id);
        if (!self)
            co_return;
    }
    co_await reload(false);
    if (self)
        jumpToLatestOf(kind, id);
}

QCoro::Task<void> ChatController::retryFileMessage(QString localId, PickedAttachment file,
                                                   QString kind, QString id)
{
    QPointer<ChatController> self(this);
    replacePending(localId, [](JsonObject& entry) {
        entry[messagekey::kLocalStatus] = "sending";
        entry[messagekey::kLocalError] = "";
        entry[messagekey::kLocalProgress] = 0;
    });
    jumpToLatestOf(kind, id);
    std::function<QCoro::Task<void>()> send
        = [this, localId, file, kind, id] { return sendFileMessage(localId, file, kind, id); };
    co_await runSending(std::move(send));
    if (self)
        co_await reload(true);
}

QCoro::Task<void> ChatController::sendFileMessage(QString localId, PickedAttachment file,
                                                  QString kind, QString id)
{
    QPointer<ChatController> self(this);
    const PageOperations ops = m_inputs.ops;
    std::optional<JsonObject> stored;
    std::exception_ptr failure;
    try {
        if (!ops.upload && !ops.post)
            throw TextException(QStringLiteral("网络不可用"));
        JsonObject body = chatfiles::pickedFileMessageBody(file, kind, id);
        m_uploadLocalId = localId;
        m_upload->start(QStringList{file.name});
        const QByteArray method("POST");
        const QString path = chatfiles::messagePostPath(kind);
        stored = co_await sendUpload(ops, method, path, std::move(body), m_upload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_upload->finish(!failure);
    m_uploadLocalId.clear();
    if (failure) {
        const QString error = failureText(failure, FailureWording::readable);
        replacePending(localId, [&error](JsonObject& entry) {
            entry[messagekey::kLocalStatus] = "failed";
            entry[messagekey::kLocalError] = jsonText(error);
        });
        std::rethrow_exception(failure);
    }
    m_selection.removePending(localId);
    refreshVisibleMessages();
    mergeImmediateMessageFor(kind, *stored);
    if (self)
        jumpToLatestOf(kind, id);
}

void ChatController::showUploadProgress()
{
    if (m_uploadLocalId.isEmpty() || !m_upload->isActive())
        return;
    const int percent = m_upload->percent();
    bool changed = false;
    m_selection.changePending(m_uploadLocalId, [percent, &changed](JsonObject& entry) {
        if (intValue(field(entry, messagekey::kLocalProgress)) == percent)
            return;
        entry[messagekey::kLocalProgress] = percent;
        changed = true;
    });
    // The list repaints only for a new whole percent.
    if (changed)
        refreshVisibleMessages();
}

}  // namespace taliro
