#pragma once

// Files in the chat: where a stored file is fetched from, the body a picked file travels in and
// the authenticated download with the chat's failure texts (the composer's sends, ChatSends, post
// the picked files). Files travel inside ordinary JSON message bodies as data URLs.

#include "core/api/page_operations.h"
#include "core/attachments/picked_attachment.h"
#include "core/json/json.h"
#include "core/workspace_pages/attachment_opener.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace taliro {

class AuthenticatedFetcher;

namespace chatfiles {

inline const QString kReadFailedPrefix = QStringLiteral("附件读取失败：HTTP ");
inline const QString kEmptyAttachmentText = QStringLiteral("附件内容为空");
inline const QString kVoiceReadFailedPrefix = QStringLiteral("语音文件读取失败：HTTP ");
inline const QString kOpenFailedPrefix = QStringLiteral("打开附件失败：");
inline const QString kPictureUndecodable = QStringLiteral("图片无法预览");

// The chat's texts of an attachment's opening: "附件地址无效", "附件读取失败：HTTP " + status,
// "附件内容为空", and "图片无法预览" in the viewer for a picture that does not decode.
AttachmentTexts attachmentTexts();

// baseUrl + "/group-uploads/" (a message with a "groupId") or "/direct-uploads/" + the id as one
// encoded path segment. Empty when the message has no "fileStorageName" or its id cannot be one
// segment (empty, "." or "..").
QString messageFileUrl(const QString& baseUrl, const JsonObject& message);
// baseUrl + "/archive-preview/" + id and baseUrl + "/uploads/" + id, the id encoded; empty for an
// id that cannot be one segment.
QString archivePreviewUrl(const QString& baseUrl, const QString& id);
QString pushedResourceUrl(const QString& baseUrl, const QString& id);

// {"text": "上传文件：" + name, "fileOriginalName", "fileDataUrl", then "groupId" (kind "group")
// or "toUserId"}.
JsonObject fileMessageBody(const QString& name, JsonString dataUrl, const QString& kind,
                           const QString& id);
// "/api/group-messages" for kind "group", else "/api/direct-messages".
QString messagePostPath(const QString& kind);

// One GET through the fetcher (the cookie to the platform's own origin only), no redirects.
// Fails with "附件地址无效" for a link that names no address (nothing is sent),
// "附件读取失败：HTTP " + status outside 2xx, "附件内容为空" for an empty body, or the network's error.
QCoro::Task<QByteArray>
downloadAuthenticatedAttachment(std::shared_ptr<AuthenticatedFetcher> fetcher, QString url);
// The voice download through the fetcher: any 2xx body (an empty one too); else "语音地址无效"
// for a link that names no address (nothing is sent), "语音文件读取失败：HTTP " + status, or the
// network's error.
QCoro::Task<QByteArray> downloadVoiceBytes(std::shared_ptr<AuthenticatedFetcher> fetcher,
                                           QString url);

// The body of `file` for the conversation `kind`/`id`, the file read within the upload limits
// (regular files, at most 20 MB, "文件不存在：" + path, "文件超过 20 MB，无法上传：" + name).
JsonObject pickedFileMessageBody(const PickedAttachment& file, const QString& kind,
                                 const QString& id);

}  // namespace chatfiles
}  // namespace taliro
