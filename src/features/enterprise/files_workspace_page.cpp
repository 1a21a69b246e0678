#include "features/enterprise/files_workspace_page.h"

#include "core/api/authenticated_fetcher.h"
#include "core/app_exception.h"
#include "core/ports/external_opener.h"
#include "core/workspace_pages/file_download.h"
#include "core/workspace_pages/file_rows.h"
#include "ui/picture_viewer_dialog.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "ui/dialog_dismissal.h"
#include "ui/toast.h"

#include <QPointer>

#include <chrono>

namespace taliro::enterprise {

using namespace workspace_pages;

namespace {

qint64 nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

FilesWorkspacePage::FilesWorkspacePage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast),
      m_frame(new shell::PageFrame(this)), m_list(new shell::WorkspaceListView)
{
    setObjectName(QStringLiteral("files-page"));
    shell::layOutFramePage(this, m_frame, m_list);
    connect(m_list, &shell::WorkspaceListView::rowActivated, this, &FilesWorkspacePage::openRow);
    FilesPageInputs empty;
    empty.document = std::make_shared<const JsonObject>();
    setInputs(empty);
}

void FilesWorkspacePage::setInputs(const FilesPageInputs& inputs)
{
    m_fetcher = inputs.fetcher;
    m_opener = inputs.opener;
    shell::showListDocument(inputs.document, m_document, m_frame, m_list, fileList);
}

void FilesWorkspacePage::openRow(int row)
{
    const auto* shown = m_list->rowAt(row);
    if (shown && shown->entry)
        (void)openFile(*shown->entry);
}

void FilesWorkspacePage::toast(const QString& text)
{
    if (m_toast)
        m_toast->showToast(text);
}

QCoro::Task<void> FilesWorkspacePage::openFile(JsonObject entry)
{
    QPointer<FilesWorkspacePage> self(this);
    const FileOpenTarget target = fileOpenTarget(entry);
    if (target.link.isEmpty()) {
        toast(kNoFileAddressText);
        co_return;
    }
    // Held for the download: a feed meanwhile may hand the page another fetcher and opener.
    const std::shared_ptr<AuthenticatedFetcher> fetcher = m_fetcher;
    const std::shared_ptr<ExternalOpener> opener = m_opener;
    QString failure;
    try {
        if (!fetcher)
            throw TextException(QStringLiteral("网络不可用"));
        const QByteArray bytes = co_await fetcher->download(target.link);
        // Nothing more once the page is gone: the toast host and the opener went with it.
        if (!self)
            co_return;
        if (isPictureFile(target.type, target.name)) {
            auto* dialog = new ui::PictureViewerDialog(bytes, this);
            ui::openDismissibleDialog(dialog);
            Q_EMIT pictureOpened(dialog);
            co_return;
        }
        const QString path = saveDownloadedFile(bytes, target.name, nowMicroseconds());
        if (mayOpenWithDesktop(path)) {
            if (!opener || !opener->open(path))
                throw TextException(QStringLiteral("没有可以打开该文件的应用，文件已保存到 ") + path);
            Q_EMIT fileSaved(path, true);
        } else {
            // Programs, scripts and unknown types are never started from here.
            toast(QStringLiteral("文件已保存到 ") + path);
            Q_EMIT fileSaved(path, false);
        }
        co_return;
    } catch (const AppException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    const QString text = kFileOpenFailedPrefix + failure;
    toast(text);
    Q_EMIT openFailed(text);
}

}  // namespace taliro::enterprise
