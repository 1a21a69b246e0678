/*
 * Replaces the document a list page holds and hands the plan read from it to the frame and the
 * list view.
 */
#include "shell/core_workspace_pages/workspace_list_page.h"

#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

#include <QPointer>

namespace taliro::shell {

void showListDocument(WorkspaceDocument incoming, WorkspaceDocument& shown, PageFrame* frame,
                      WorkspaceListView* list, const ListReader& read)
{
    // A null becomes a newly made empty document, so a second null in a row is a different pointer
    // and is read again.
    if (!incoming)
        incoming = std::make_shared<const SectionedDocument>();
    if (incoming == shown)
        return;
    shown = std::move(incoming);
    workspace_pages::WorkspaceListPlan plan = read(*shown);
    // The title at once; the count beside it with the rows it counts.
    frame->setTitle(plan.title);
    // The list may call back in a later turn of the event loop, when the frame can already be
    // gone.
    QPointer<PageFrame> texts(frame);
    list->setPlan(shown, std::move(plan),
                  [texts](const workspace_pages::WorkspaceListContent& content) {
                      if (texts)
                          texts->setSubtitle(content.subtitle);
                  });
}

}  // namespace taliro::shell
