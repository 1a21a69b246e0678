#include "platform/gui/desktop_external_opener.h"

#include "core/storage/app_folders.h"

#include <QDesktopServices>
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
    if (folder.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();  // empty when the file does not exist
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

bool DesktopExternalOpener::open(const QString& target)
{
    const std::optional<QUrl> url = externalTargetUrl(target);
    return url && QDesktopServices::openUrl(*url);
}

}  // namespace taliro
