/*
 * Decides what becomes of an attachment and which targets may reach the desktop's handler.
 * openAttachment downloads the bytes, offers a picture to the viewer, and otherwise saves the file
 * and passes its path to openExternalTarget. That function asks externalTargetUrl for a verdict,
 * so a file just saved passes the same folder and permission checks as a path or link from
 * elsewhere. Refusals are thrown as TextException.
 */
#include "core/workspace_pages/attachment_opener.h"

#include "core/api/authenticated_fetcher.h"
#include "core/app_exception.h"
#include "core/clock.h"
#include "core/ports/external_opener.h"
#include "core/storage/app_folders.h"
#include "core/workspace_pages/file_rows.h"

#include <QDir>
#include <QFileInfo>

namespace taliro {

namespace {

constexpr auto kExecutable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

bool looksLikeLocalPath(const QString& target)
{
    return target.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(target);
}

std::optional<QUrl> downloadedFileUrl(const QString& path)
{
    const QString folder = QFileInfo(storage::downloadFolder()).canonicalFilePath();
    // An empty folder would shrink the prefix below to "/", which every absolute Unix path starts
    // with.
    if (folder.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();  // empty when the file does not exist
    // Both sides are canonical, so links and ".." are resolved before the comparison. The added
    // slash keeps sibling folders out: with the folder /a/down, /a/down2/x.pdf does not match.
    if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo resolved(canonical);
    if (!resolved.isFile() || (resolved.permissions() & kExecutable))
        return std::nullopt;
    // A desktop entry is a launcher: the default handler may run what it names.
    if (resolved.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QUrl::fromLocalFile(canonical);
}

}  // namespace

std::optional<QUrl> externalTargetUrl(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Paths are picked out before URL parsing, because on Windows C:/x.pdf would parse as a URL
    // with the scheme "c".
    if (looksLikeLocalPath(trimmed))
        return downloadedFileUrl(trimmed);

    const QUrl url(trimmed);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if (scheme == QLatin1String("file") && url.host().isEmpty())
        return downloadedFileUrl(url.toLocalFile());
    return std::nullopt;
}

void openExternalTarget(ExternalOpener* opener, const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return;
    const std::optional<QUrl> url = externalTargetUrl(trimmed);
    if (!url)
        throw TextException(QStringLiteral("只能打开 http/https 链接或已下载的附件。"));
    // Links go on as given; files as the resolved path that was checked.
    const QString checked = url->isLocalFile() ? url->toLocalFile() : trimmed;
    if (!opener || !opener->open(checked))
        throw TextException(QStringLiteral("没有可以打开它的程序。"));
}

// The parameters are taken by value because the coroutine has to own them while the download is
// suspended.
QCoro::Task<AttachmentOpenOutcome> openAttachment(AttachmentOpener opener,
                                                  AttachmentRequest request, AttachmentTexts texts)
{
    if (!opener.fetcher)
        throw TextException(QStringLiteral("网络不可用"));
    const QByteArray bytes = co_await opener.fetcher->download(request.link, texts.download);
    if (workspace_pages::isPictureFile(request.mimeType, request.fileName) && opener.showPicture
        && opener.showPicture(bytes, texts.pictureUndecodable))
        co_return AttachmentOpenOutcome{AttachmentOpenOutcome::Kind::picture, {}};
    const QString path = workspace_pages::saveDownloadedFile(bytes, request.fileName, systemNow());
    // The suffix of the name as written decides, not the type the server claims.
    if (!workspace_pages::mayOpenWithDesktop(path))
        co_return AttachmentOpenOutcome{AttachmentOpenOutcome::Kind::saved, path};
    // The file is already written here, so a throw leaves it in the download folder and the caller
    // gets no outcome carrying its path.
    openExternalTarget(opener.desktop.get(), path);
    co_return AttachmentOpenOutcome{AttachmentOpenOutcome::Kind::opened, path};
}

}  // namespace taliro
