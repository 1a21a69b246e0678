/*
 * Builds the addresses, message bodies and downloads for files in the chat. Addresses join a base,
 * a folder and an encoded id, and come back empty when no address can be made. A picked file is
 * read and turned into a data URL inside a JSON body, whose receiver field and post path both
 * follow from the conversation's kind. Downloads go through the shared fetcher, with rules that
 * carry the chat's own failure texts.
 */
#include "core/chat/chat_files.h"

#include "core/api/authenticated_fetcher.h"
#include "core/api/path_segment.h"
#include "core/app_exception.h"
#include "core/attachments/file_types.h"
#include "core/attachments/upload_file_reader.h"
#include "core/json/lenient.h"
#include "core/workspace_pages/file_download.h"

#include <QPointer>
#include <QUrl>

namespace taliro::chatfiles {

namespace {

QString segmentUrl(const QString& baseUrl, const QString& folder, const QString& id)
{
    // An id that cannot be one segment gives an empty address, not the bare folder.
    const std::optional<QString> segment = encodePathSegment(id);
    if (!segment)
        return {};
    return baseUrl + folder + *segment;
}

}  // namespace

QString messageFileUrl(const QString& baseUrl, const JsonObject& message)
{
    if (textValue(field(message, "fileStorageName")).isEmpty())
        return {};
    // The message's own "groupId" picks the folder: with one, id "m1" gives the base followed by
    // "/group-uploads/m1", without one "/direct-uploads/m1".
    const bool group = !textValue(field(message, "groupId")).isEmpty();
    return segmentUrl(
        baseUrl, group ? QStringLiteral("/group-uploads/") : QStringLiteral("/direct-uploads/"),
        textValue(field(message, "id")));
}

QString archivePreviewUrl(const QString& baseUrl, const QString& id)
{
    return segmentUrl(baseUrl, QStringLiteral("/archive-preview/"), id);
}

QString pushedResourceUrl(const QString& baseUrl, const QString& id)
{
    return segmentUrl(baseUrl, QStringLiteral("/uploads/"), id);
}

JsonObject fileMessageBody(const QString& name, JsonString dataUrl, const QString& kind,
                           const QString& id)
{
    JsonObject body;
    body["text"] = fromQString(QStringLiteral("上传文件：") + name);
    body["fileOriginalName"] = fromQString(name);
    // Moved, since the text holds a whole file and a copy would double the memory it takes.
    body["fileDataUrl"] = std::move(dataUrl);
    // Any kind but "group" is addressed to a user; messagePostPath() divides the kinds the same
    // way, and the two must stay in step.
    body[kind == QLatin1String("group") ? "groupId" : "toUserId"] = fromQString(id);
    return body;
}

QString messagePostPath(const QString& kind)
{
    return kind == QLatin1String("group") ? QStringLiteral("/api/group-messages")
                                          : QStringLiteral("/api/direct-messages");
}

QCoro::Task<QByteArray>
downloadAuthenticatedAttachment(std::shared_ptr<AuthenticatedFetcher> fetcher, QString url)
{
    // Thrown inside a coroutine, so the failure reaches the caller when the task is awaited, not
    // at the call.
    if (!fetcher)
        throw TextException(QStringLiteral("网络不可用"));
    const workspace_pages::DownloadRules rules = attachmentTexts().download;
    co_return co_await fetcher->download(url, rules);
}

AttachmentTexts attachmentTexts()
{
    AttachmentTexts texts;
    texts.download.statusPrefix = kReadFailedPrefix;
    texts.download.emptyText = kEmptyAttachmentText;
    texts.download.invalidAddressText = QStringLiteral("附件地址无效");
    texts.pictureUndecodable = kPictureUndecodable;
    return texts;
}

QCoro::Task<QByteArray> downloadVoiceBytes(std::shared_ptr<AuthenticatedFetcher> fetcher,
                                           QString url)
{
    if (!fetcher)
        throw TextException(QStringLiteral("网络不可用"));
    workspace_pages::DownloadRules rules;
    rules.statusPrefix = kVoiceReadFailedPrefix;
    // An empty body is an accepted result here, so no text for it is set.
    rules.allowEmpty = true;
    rules.invalidAddressText = QStringLiteral("语音地址无效");
    co_return co_await fetcher->download(url, rules);
}

// The type comes from the file's name, not its content. Reading happens before the call returns,
// and a failed read throws, so callers need to be ready to catch it.
JsonObject pickedFileMessageBody(const PickedAttachment& file, const QString& kind,
                                 const QString& id)
{
    // Read within the limits: at most 20 MB + 1 bytes are read, and only from a regular file.
    // The file's bytes are let go once they are in the body.
    return fileMessageBody(
        file.name,
        dataUrlText(mimeTypeForFile(file.name), readUploadFile(UploadSource{file.name, file.path})),
        kind, id);
}

}  // namespace taliro::chatfiles
