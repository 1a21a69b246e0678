#pragma once

// Opening a file of the workspace (a chat attachment, a row of the files page): one authenticated
// download, then a picture in the client's viewer while the view that asked is still there, any
// other file (and a picture whose view is gone) saved into the private download folder and
// handed to the desktop's default handler only when its real suffix is a document, picture or
// media type. Programs, scripts and unknown types are only saved.
//
// What may reach the desktop's handler at all (the open rule) is decided here too: an http or
// https link with a host, or an existing regular, non-executable file inside the download folder.

#include "core/workspace_pages/file_download.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace taliro {

class AuthenticatedFetcher;
class ExternalOpener;

// What an outside target may open: an http or https link with a host, or an existing regular,
// non-executable file inside the client's own download folder (given as a path or a file: URL;
// symbolic links are resolved first). Anything else, and a blank target, gives nothing.
std::optional<QUrl> externalTargetUrl(const QString& target);

// A blank target does nothing. An http/https link or a file in the download folder is handed to
// `opener` (links as given, files as the resolved path that was checked); any other target is
// refused. Throws TextException when the target is refused or nothing could open it (also
// without an opener); the caller shows it behind its own failure text.
void openExternalTarget(ExternalOpener* opener, const QString& target);

// The viewer the view that asked gives: shows `bytes` as a picture (with `undecodableText` in its
// place when they do not decode, nothing when that is empty) and gives true, or gives false when
// that view is gone.
using PictureViewerPort
    = std::function<bool(const QByteArray& bytes, const QString& undecodableText)>;

// The texts of one caller: its download failures and what its viewer says of a picture that does
// not decode.
struct AttachmentTexts
{
    workspace_pages::DownloadRules download;
    QString pictureUndecodable;
};

struct AttachmentOpenOutcome
{
    enum class Kind { picture, opened, saved, dropped };
    Kind kind = Kind::dropped;
    QString path;  // opened / saved: the file written
};

inline const QString kSavedToPrefix = QStringLiteral("文件已保存到 ");

struct AttachmentRequest
{
    QString fileName;
    QString mimeType;
    QString link;  // an absolute address or one on the platform server
};

// Everything an opening needs but the file: the fetcher of the downloads, the desktop's handler
// and the viewer of the view that asked (none: pictures are saved like any other file).
struct AttachmentOpener
{
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    std::shared_ptr<ExternalOpener> desktop;
    PictureViewerPort showPicture;
};

// Fails with "网络不可用" without a fetcher, with the download's texts of `texts`, a write
// failure, or openExternalTarget's failure when the file was refused or no handler opened it.
QCoro::Task<AttachmentOpenOutcome> openAttachment(AttachmentOpener opener,
                                                  AttachmentRequest request, AttachmentTexts texts);

}  // namespace taliro
