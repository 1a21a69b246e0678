/*
 * Downloads one chat attachment in a coroutine, then either shows it in a picture dialog or saves
 * it and, if its name allows, opens the saved file. Failures are not caught here and reach whoever
 * awaits the task.
 */
#include "features/chat/chat_attachment_opener.h"

#include "core/app_exception.h"
#include "core/chat/chat_files.h"
#include "core/workspace_pages/file_download.h"
#include "core/workspace_pages/file_rows.h"
#include "ui/picture_viewer_dialog.h"
#include "ui/dialog_dismissal.h"
#include "ui/external_url.h"

#include <chrono>

namespace taliro::chat {

namespace {

qint64 nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Parameters are taken by value because the coroutine can outlive the call that started it;
// references could dangle across the co_await.
QCoro::Task<AttachmentOpenOutcome> openAuthenticatedAttachment(std::shared_ptr<AuthenticatedFetcher> fetcher,
                                                               QPointer<QWidget> context, QString fileName,
                                                               QString mimeType, QString url)
{
    const QByteArray bytes = co_await chatfiles::downloadAuthenticatedAttachment(std::move(fetcher), url);
    // context is tested after the download, since the widget may be destroyed during it; the
    // picture is then saved like other files.
    if (workspace_pages::isPictureFile(mimeType, fileName) && context) {
        auto* dialog = new ui::PictureViewerDialog(bytes, context);
        dialog->view()->setUndecodableText(kPictureUndecodable);
        ui::openDismissibleDialog(dialog);
        co_return AttachmentOpenOutcome{AttachmentOpenOutcome::Kind::picture, {}};
    }
    const QString path = workspace_pages::saveDownloadedFile(bytes, fileName, nowMicroseconds());
    // The suffix of the name as written decides, not the type the server claims.
    if (!workspace_pages::mayOpenWithDesktop(path))
        co_return AttachmentOpenOutcome{AttachmentOpenOutcome::Kind::saved, path};
    ui::openExternalUrl(path);
    co_return AttachmentOpenOutcome{AttachmentOpenOutcome::Kind::opened, path};
}

}  // namespace taliro::chat
