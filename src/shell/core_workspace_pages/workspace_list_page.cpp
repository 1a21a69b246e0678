#include "shell/core_workspace_pages/workspace_list_page.h"

#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

#include <QVBoxLayout>

namespace taliro::shell {

void layOutListPage(QWidget* page, PageFrame* frame, WorkspaceListView* list)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    frame->setBody(list);
}

void showListDocument(WorkspaceDocument incoming, WorkspaceDocument& shown, PageFrame* frame, WorkspaceListView* list,
                      const ListReader& read)
{
    if (!incoming)
        incoming = std::make_shared<const JsonObject>();
    if (incoming == shown)
        return;
    shown = std::move(incoming);
    auto content = read(*shown);
    frame->setTitle(content.title);
    frame->setSubtitle(content.subtitle);
    list->setContent(shown, std::move(content));
}

}  // namespace taliro::shell
