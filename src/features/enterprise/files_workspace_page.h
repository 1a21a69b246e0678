#pragma once

// The "files" page: the workspace's shared files (four lists merged by key). Tapping one
// downloads it from the platform server (the session cookie goes only to that server) through
// the attachment opener; a picture opens in the client's viewer while the page is there, a
// document, picture, audio or video file is saved to the private download folder and handed
// to the desktop, any other file is only saved and its path shown.
//
// Inputs: FilesPageInputs on every refresh (the document, the fetcher for the downloads and
// the desktop opener); the shell's toast host at construction.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace taliro {
class AuthenticatedFetcher;
class ExternalOpener;
namespace ui {
class PictureViewerDialog;
class ToastHost;
}  // namespace ui
namespace shell {
class PageFrame;
class WorkspaceListView;
}  // namespace shell
}  // namespace taliro

namespace taliro {

// "files"
struct FilesPageInputs
{
    WorkspaceDocument document;
    // Downloads the files with the session in force.
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    // Hands downloaded files to the desktop's default handler.
    std::shared_ptr<ExternalOpener> opener;
};

}  // namespace taliro

namespace taliro::enterprise {

class FilesWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit FilesWorkspacePage(ui::ToastHost* toast, QWidget* parent = nullptr);

    // Downloads go through the inputs' fetcher; files go to the desktop through their opener.
    void setInputs(const FilesPageInputs& inputs);

    shell::PageFrame* frame() const { return m_frame; }
    shell::WorkspaceListView* list() const { return m_list; }
    // Downloads and opens the file of `row`.
    void openRow(int row);
    // The file's download, save and hand-over as one awaitable step (what a row's tap starts).
    QCoro::Task<void> openFile(JsonObject entry);

Q_SIGNALS:
    void pictureOpened(taliro::ui::PictureViewerDialog* dialog);
    // A downloaded file was written to `path`; `handedToDesktop` tells whether it was opened.
    void fileSaved(const QString& path, bool handedToDesktop);
    // The attempt ended in a failure toast.
    void openFailed(const QString& text);

private:
    void toast(const QString& text);

    ui::ToastHost* m_toast;
    std::shared_ptr<ExternalOpener> m_opener;
    std::shared_ptr<AuthenticatedFetcher> m_fetcher;
    WorkspaceDocument m_document;
    shell::PageFrame* m_frame;
    shell::WorkspaceListView* m_list;
};

}  // namespace taliro::enterprise
