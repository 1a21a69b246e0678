/*
 * Joins a frame, a list and a reader into one page, and sends each document through
 * showListDocument.
 */
#include "features/enterprise/enterprise_list_page.h"

#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

namespace taliro::enterprise {

EnterpriseListPage::EnterpriseListPage(Reader reader, QWidget* parent)
    : QWidget(parent), m_reader(std::move(reader)), m_frame(new shell::PageFrame(this)),
      m_list(new shell::WorkspaceListView)
{
    shell::layOutFramePage(this, m_frame, m_list);
    // Uses the same path as later refreshes, so m_reader also runs on an empty document during
    // construction.
    setDocument(std::make_shared<const SectionedDocument>());
}

void EnterpriseListPage::setDocument(WorkspaceDocument document)
{
    shell::showListDocument(std::move(document), m_document, m_frame, m_list, m_reader);
}

}  // namespace taliro::enterprise
