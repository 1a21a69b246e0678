#include "features/enterprise/enterprise_list_page.h"

#include "core/workspace_pages/enterprise_rows.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "shell/core_workspace_pages/workspace_list_view.h"

#include <QVBoxLayout>

namespace taliro::enterprise {

EnterpriseListPage::EnterpriseListPage(Reader reader, QWidget* parent)
    : QWidget(parent), m_reader(std::move(reader)), m_frame(new shell::PageFrame(this)),
      m_list(new shell::WorkspaceListView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setBody(m_list);
    setDocument(std::make_shared<const JsonObject>());
}

void EnterpriseListPage::setDocument(WorkspaceDocument document)
{
    if (!document)
        document = std::make_shared<const JsonObject>();
    if (document == m_document)
        return;
    m_document = std::move(document);
    auto content = m_reader(*m_document);
    m_frame->setTitle(content.title);
    m_frame->setSubtitle(content.subtitle);
    m_list->setContent(m_document, std::move(content));
}

CustomersWorkspacePage::CustomersWorkspacePage(QWidget* parent)
    : EnterpriseListPage(&workspace_pages::customerList, parent)
{
    setObjectName(QStringLiteral("customers-page"));
}

ApprovalsWorkspacePage::ApprovalsWorkspacePage(QWidget* parent)
    : EnterpriseListPage(&workspace_pages::approvalList, parent)
{
    setObjectName(QStringLiteral("approvals-page"));
}

ScheduleWorkspacePage::ScheduleWorkspacePage(QWidget* parent)
    : EnterpriseListPage(&workspace_pages::scheduleList, parent)
{
    setObjectName(QStringLiteral("schedule-page"));
}

}  // namespace taliro::enterprise
