#pragma once

// Opening a chat attachment: one authenticated download, then a picture in the viewer (while the
// view that asked is still there), any other file saved into the private download folder and
// handed to the desktop's default handler only when its real suffix is a document, picture or
// media type. Programs, scripts and unknown types are only saved.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace taliro {
class AuthenticatedFetcher;
}

namespace taliro::chat {

struct AttachmentOpenOutcome
{
    enum class Kind { picture, opened, saved, dropped };
    Kind kind = Kind::dropped;
    QString path;  // opened / saved: the file written
};

inline const QString kPictureUndecodable = QStringLiteral("图片无法预览");
inline const QString kSavedToPrefix = QStringLiteral("文件已保存到 ");

// Fails with the download's texts ("附件读取失败：HTTP " + status, "附件内容为空"), a write
// failure, or openExternalUrl's failure when no handler opened the file.
QCoro::Task<AttachmentOpenOutcome> openAuthenticatedAttachment(std::shared_ptr<AuthenticatedFetcher> fetcher,
                                                               QPointer<QWidget> context, QString fileName,
                                                               QString mimeType, QString url);

}  // namespace taliro::chat
