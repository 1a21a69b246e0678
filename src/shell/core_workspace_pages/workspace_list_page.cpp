#include "shell/core_workspace_pages/workspace_list_page.h"

#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

namespace taliro::shell {

void showListDocument(WorkspaceDocument incoming, WorkspaceDocument& shown, PageFrame* frame,
                      WorkspaceListView* list, const ListReader& read)
{
    if (!incoming)
        incoming = std::make_shared<const SectionedDocument>();
    if (incoming == shown)
        return;
    shown = std::move(incoming);
    auto content = read(*shown);
    frame->setTitle(content.title);
    frame->setSubtitle(content.subtitle);
    list->setContent(shown, std::move(content));
}

}  // namespace taliro::shell
