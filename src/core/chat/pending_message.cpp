/*
 * Builds both kinds of pending message along one path: the text builder fills the local state and
 * the displayed message together, and the file builder calls it with a label as the text, then
 * adjusts only what differs for a file.
 */
#include "core/chat/pending_message.h"

#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"

#include <QDateTime>

namespace taliro {

PendingMessage chatLocalTextMessage(const JsonObject& user, const QString& kind, const QString& id,
                                    const QString& text, qint64 micros)
{
    // Whole milliseconds are enough for the HH:mm label: 1700000000123456 becomes 1700000000123.
    // The "createdAt" text and the local id use the full microseconds.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    const QString created = formatAppDateTime(AppDateTime{micros, true});
    const QString at = instant.toLocalTime().toString(QStringLiteral("HH:mm"));
    const QString me = textValue(field(user, "id"));
    PendingMessage pending;
    pending.localId = QStringLiteral("local_") + QString::number(micros);
    pending.kind = kind;
    pending.conversationId = id;
    pending.text = text.trimmed();
    JsonObject& message = pending.message;
    message["id"] = jsonText(pending.localId);
    message["tenantId"] = jsonText(textValue(field(user, "tenantId")));
    message["userId"] = jsonText(me);
    message["by"] = jsonText(displayName(user));
    message["role"] = jsonText(textValue(field(user, "role")));
    message["kind"] = "message";
    message["text"] = jsonText(pending.text);
    message["createdAt"] = jsonText(created);
    message["at"] = jsonText(at);
    // Any kind other than group takes the direct form, which names both ends of the conversation.
    if (kind == QLatin1String(chatkind::kGroup)) {
        message["groupId"] = jsonText(id);
    } else {
        message["fromUserId"] = jsonText(me);
        message["toUserId"] = jsonText(id);
        message["fromName"] = jsonText(displayName(user));
    }
    return pending;
}

PendingMessage chatLocalFileMessage(const JsonObject& user, const QString& kind, const QString& id,
                                    const PickedAttachment& file, qint64 micros)
{
    PendingMessage pending
        = chatLocalTextMessage(user, kind, id, QStringLiteral("上传文件：") + file.name, micros);
    // Only the local text is emptied. The displayed message already holds its own copy of the
    // label, such as "上传文件：a.pdf".
    pending.text.clear();
    pending.fileName = file.name;
    pending.filePath = file.path;
    pending.message[messagekey::kFileOriginalName] = jsonText(file.name);
    return pending;
}

}  // namespace taliro
