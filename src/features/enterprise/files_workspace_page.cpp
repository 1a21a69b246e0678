#include "features/enterprise/files_workspace_page.h"

#include "core/app_exception.h"
#include "core/workspace_pages/attachment_opener.h"
#include "core/workspace_pages/file_rows.h"
#include "ui/picture_viewer_dialog.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "ui/toast.h"

#include <QPointer>

namespace taliro::enterprise {

using namespace workspace_pages;

FilesWorkspacePage::FilesWorkspacePage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_frame(new shell::PageFrame(this)),
      m_list(new shell::WorkspaceListView)
{
    setObjectName(QStringLiteral("files-page"));
    shell::layOutFramePage(this, m_frame, m_list);
    connect(m_list, &shell::WorkspaceListView::rowActivated, this, &FilesWorkspacePage::openRow);
    FilesPageInputs empty;
    empty.document = std::make_shared<const SectionedDocument>();
    setInputs(empty);
}

void FilesWorkspacePage::setInputs(const FilesPageInputs& inputs)
{
    m_fetcher = inputs.fetcher;
    m_opener = inputs.opener;
    shell::showListDocument(inputs.document, m_document, m_frame, m_list, filePlan);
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
    // Held for the download: a feed meanwhile may hand the page another fetcher and opener. A
    // picture opens in the viewer while the page is there; once it is gone the picture is saved
    // and handed over like any other file.
    AttachmentOpener opener;
    opener.fetcher = m_fetcher;
    opener.desktop = m_opener;
    opener.showPicture = ui::pictureViewerIn(this, [self](ui::PictureViewerDialog* dialog) {
        if (self)
            Q_EMIT self->pictureOpened(dialog);
    });
    AttachmentRequest request{target.name, target.type, target.link};
    // The download's own texts ("HTTP " + status, "文件内容为空"); a picture that does not
    // decode shows an empty viewer.
    const AttachmentTexts texts;
    QString failure;
    try {
        const AttachmentOpenOutcome outcome = co_await openAttachment(opener, request, texts);
        // Nothing more to show once the page is gone: the toast host went with it.
        if (!self || outcome.kind == AttachmentOpenOutcome::Kind::picture)
            co_return;
        if (outcome.kind == AttachmentOpenOutcome::Kind::saved) {
            // Programs, scripts and unknown types are never started from here.
            toast(kSavedToPrefix + outcome.path);
            Q_EMIT fileSaved(outcome.path, false);
        } else {
            Q_EMIT fileSaved(outcome.path, true);
        }
        co_return;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    const QString text = kFileOpenFailedPrefix + failure;
    toast(text);
    Q_EMIT openFailed(text);
}

}  // namespace taliro::enterprise
