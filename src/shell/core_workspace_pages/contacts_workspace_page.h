#pragma once

// The "contacts" page: the workspace's users, then its service groups. Read-only.
//
// Inputs: setDocument(document) on every refresh.

#include "core/json/json.h"

#include <QWidget>

namespace taliro::shell {

class PageFrame;
class WorkspaceListView;

class ContactsWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit ContactsWorkspacePage(QWidget* parent = nullptr);

    void setDocument(WorkspaceDocument document);

    PageFrame* frame() const { return m_frame; }
    WorkspaceListView* list() const { return m_list; }

private:
    WorkspaceDocument m_document;
    PageFrame* m_frame;
    WorkspaceListView* m_list;
};

}  // namespace taliro::shell
