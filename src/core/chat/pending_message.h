#pragma once

// A pending chat message: a text or a picked file shown at once in its conversation while it goes
// out, until the stored message of the server takes its place; one that failed stays, marked,
// until a retry goes through. Its local state (sending or failed, the error, the file and how far
// it went up) is kept here; the message list shows `message`, the message as the server would
// have stored it (its local id, the sender, the text, the times, the conversation's ids, a file's
// name). Neither is ever sent to the server nor written to a file.

#include "core/attachments/picked_attachment.h"
#include "core/json/json.h"

#include <QString>

namespace taliro {

enum class PendingState { sending, failed };

struct PendingMessage
{
    QString localId;  // "local_" + the creation time in microseconds; the message's "id"
    QString kind;  // of its conversation: "group" or "direct"
    QString conversationId;  // the group's or the contact's id
    QString text;  // a text message's trimmed text, what a retry sends; empty for a file
    // A file message: the picked file's name and path (a retry reads the file again).
    QString fileName;
    QString filePath;
    PendingState state = PendingState::sending;
    QString error;  // why it failed, readable; empty while it is being sent
    // A file message: how far its body went up (0 to 100; 100 only once the server answered) and,
    // once every byte is handed over, that the server's answer is awaited.
    int progress = 0;
    bool awaitingAnswer = false;
    JsonObject message;  // what the message list shows of it

    bool isFile() const { return !filePath.isEmpty(); }
    bool isFailed() const { return state == PendingState::failed; }
};

// The pending text message of `user` to `kind`/`id` with the trimmed `text`, created at `micros`
// (UTC microseconds since the epoch).
PendingMessage chatLocalTextMessage(const JsonObject& user, const QString& kind, const QString& id,
                                    const QString& text, qint64 micros);
// The pending message of a picked file: the text message "上传文件：" + its name, with the file's
// name; nothing of it sent yet.
PendingMessage chatLocalFileMessage(const JsonObject& user, const QString& kind, const QString& id,
                                    const PickedAttachment& file, qint64 micros);

}  // namespace taliro
