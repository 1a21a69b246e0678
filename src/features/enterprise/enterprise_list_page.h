#pragma once

// The read-only enterprise lists: customers, approvals and schedule. Each is a frame with a
// title, a count line and a model/view list of the rows its reader builds from the workspace
// document (or its empty text).
//
// Inputs: setDocument(document) on every refresh; the list keeps its scroll position.

#include "core/json/json.h"
#include "shell/core_workspace_pages/workspace_list_page.h"

#include <QWidget>

namespace taliro::shell {
class PageFrame;
class WorkspaceListView;
}  // namespace taliro::shell

namespace taliro::enterprise {

class EnterpriseListPage : public QWidget
{
    Q_OBJECT
public:
    using Reader = shell::ListReader;
    EnterpriseListPage(Reader reader, QWidget* parent = nullptr);

    void setDocument(WorkspaceDocument document);

    shell::PageFrame* frame() const { return m_frame; }
    shell::WorkspaceListView* list() const { return m_list; }

private:
    WorkspaceDocument m_document;
    Reader m_reader;
    shell::PageFrame* m_frame;
    shell::WorkspaceListView* m_list;
};

}  // namespace taliro::enterprise
