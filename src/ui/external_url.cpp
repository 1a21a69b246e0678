/*
 * Checks a link or file target and passes it to a process-wide opener held in one static slot.
 * Refusal and failure to open both leave openExternalUrl() as a TextException, so callers must be
 * ready to catch it.
 */
#include "ui/external_url.h"

#include "core/app_exception.h"
#include "platform/gui/desktop_external_opener.h"

#include <QUrl>

namespace taliro::ui {

namespace {

std::shared_ptr<ExternalOpener>& installedOpener()
{
    static std::shared_ptr<ExternalOpener> opener;
    return opener;
}

}  // namespace

void setExternalOpener(std::shared_ptr<ExternalOpener> opener)
{
    installedOpener() = std::move(opener);
}

std::shared_ptr<ExternalOpener> externalOpener()
{
    return installedOpener();
}

void openExternalUrl(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return;
    const std::optional<QUrl> url = externalTargetUrl(trimmed);
    if (!url)
        throw TextException(QStringLiteral("只能打开 http/https 链接或已下载的附件。"));
    // Links go on as given; files as the resolved path that was checked.
    const QString checked = url->isLocalFile() ? url->toLocalFile() : trimmed;
    // This copy shares ownership, so the opener outlives the call even if open() leads to another
    // being installed.
    const std::shared_ptr<ExternalOpener> opener = externalOpener();
    if (!opener || !opener->open(checked))
        throw TextException(QStringLiteral("没有可以打开它的程序。"));
}

}  // namespace taliro::ui
