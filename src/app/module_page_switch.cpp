#include "app/module_page_switch.h"

#include "app/app_root.h"
#include "features/announcements/announcements_workspace_page.h"
#include "features/enterprise/enterprise_architecture_canvas_page.h"
#include "features/chat/chat_workspace_page.h"
#include "features/ai/ai_workspace_page.h"
#include "features/enterprise/approvals_workspace_page.h"
#include "features/enterprise/customers_workspace_page.h"
#include "features/enterprise/enterprise_list_page.h"
#include "features/enterprise/schedule_workspace_page.h"
#include "features/enterprise/files_workspace_page.h"
#include "features/meetings/meeting_page.h"
#include "features/plans/plans_page.h"
#include "features/subject_planning/subject_planning_classroom_page.h"
#include "features/subject_planning/subject_planning_operations_page.h"
#include "features/subject_planning/subject_planning_reports_page.h"
#include "features/subject_planning/subject_planning_workbench_page.h"
#include "features/training/training_workspace_page.h"
#include "shell/core_workspace_pages/capability_workspace_page.h"
#include "shell/core_workspace_pages/contacts_workspace_page.h"
#include "shell/core_workspace_pages/module_center_workspace_page.h"
#include "shell/core_workspace_pages/notifications_workspace_page.h"
#include "shell/core_workspace_pages/personal_workspace_page.h"
#include "shell/core_workspace_pages/tasks_workspace_page.h"
#include "shell/workspace_shell_controller.h"

namespace taliro {

using namespace taliro::shell;
using namespace taliro::enterprise;
using namespace taliro::meetings;

namespace {

QCoro::Task<void> nothingToRefresh()
{
    co_return;
}

std::optional<SubjectPlanningView> workbenchView(const QString& moduleId)
{
    if (moduleId == QLatin1String("subject_planning.workbench"))
        return SubjectPlanningView::workbench;
    if (moduleId == QLatin1String("subject_planning.delivery"))
        return SubjectPlanningView::delivery;
    if (moduleId == QLatin1String("subject_planning.progress"))
        return SubjectPlanningView::progress;
    return std::nullopt;
}

std::optional<SubjectPlanningOperationsView> operationsView(const QString& moduleId)
{
    if (moduleId == QLatin1String("subject_planning.supervision"))
        return SubjectPlanningOperationsView::supervision;
    if (moduleId == QLatin1String("subject_planning.resources"))
        return SubjectPlanningOperationsView::resources;
    return std::nullopt;
}

std::optional<SubjectPlanningReportsView> reportsView(const QString& moduleId)
{
    if (moduleId == QLatin1String("subject_planning.reports"))
        return SubjectPlanningReportsView::reports;
    if (moduleId == QLatin1String("subject_planning.finance"))
        return SubjectPlanningReportsView::finance;
    return std::nullopt;
}

RefreshOp refreshOf(QPointer<AppRoot> root)
{
    return [root]() { return root ? root->refresh() : nothingToRefresh(); };
}

}  // namespace

ModulePageSwitch::ModulePageSwitch(AppRoot* root, ui::ToastHost* toast, meetings::MeetingRoomHost* rooms)
    : m_root(root), m_toast(toast), m_rooms(rooms), m_ops(root->api()->pageOperations()), m_refresh(refreshOf(root))
{
}

ModulePageSwitch::~ModulePageSwitch()
{
    for (auto& [id, page] : m_pages)
        delete page.data();
}

QWidget* ModulePageSwitch::page(const QString& moduleId) const
{
    const auto it = m_pages.find(moduleId);
    return it == m_pages.end() ? nullptr : it->second.data();
}

std::vector<WorkspaceModuleEntry> ModulePageSwitch::update()
{
    std::vector<WorkspaceModuleEntry> entries;
    if (!m_root || !m_root->signedIn())
        return entries;
    for (const ResolvedAppModule& module : m_root->modules()) {
        if (module.state == ModuleAccessState::hidden)
            continue;
        QPointer<QWidget>& page = m_pages[module.definition->id];
        if (!page)
            page = create(module.definition->id);
        feed(module, page);
        entries.push_back(WorkspaceModuleEntry{module, page});
    }
    return entries;
}

QWidget* ModulePageSwitch::create(const QString& id)
{
    if (id == QLatin1String("contacts"))
        return new ContactsWorkspacePage();
    if (id == QLatin1String("tasks"))
        return new TasksWorkspacePage(m_toast);
    if (id == QLatin1String("notifications"))
        return new NotificationsWorkspacePage();
    if (id == QLatin1String("module_center"))
        return new ModuleCenterWorkspacePage(m_toast);
    if (id == QLatin1String("personal"))
        return new PersonalWorkspacePage();
    if (id == QLatin1String("schedule"))
        return new ScheduleWorkspacePage();
    if (id == QLatin1String("customers"))
        return new CustomersWorkspacePage();
    if (id == QLatin1String("approvals"))
        return new ApprovalsWorkspacePage();
    if (id == QLatin1String("files"))
        return new FilesWorkspacePage(m_toast, nullptr);
    if (id == QLatin1String("meetings"))
        return new MeetingPage();
    if (id == QLatin1String("subject_planning.classroom"))
        return new subject_planning::SubjectPlanningClassroomPage(m_toast);
    if (id == QLatin1String("messages")) {
        auto* chatPage = new chat::ChatWorkspacePage(m_toast);
        chatPage->setRoomHost(m_rooms);
        return chatPage;
    }
    if (id == QLatin1String("ai_workspace"))
        return new ai::AiWorkspacePage(m_toast);
    if (const auto view = workbenchView(id))
        return new subject_planning::SubjectPlanningWorkbenchPage(*view, m_toast);
    if (id == QLatin1String("organization"))
        return new EnterpriseArchitectureCanvasPage(m_toast);
    if (const auto view = reportsView(id))
        return new subject_planning::SubjectPlanningReportsPage(*view);
    if (id == QLatin1String("announcements"))
        return new announcements::AnnouncementsWorkspacePage(m_toast);
    if (const auto view = operationsView(id))
        return new subject_planning::SubjectPlanningOperationsPage(*view, m_toast);
    if (id == QLatin1String("subject_planning.training"))
        return new training::TrainingWorkspacePage(m_toast);
    if (id == QLatin1String("subject_planning.students") || id == QLatin1String("subject_planning.goal_decomposition"))
        return new plans::PlansPage(m_toast);
    // A module this client has no page for describes what it offers.
    return new CapabilityWorkspacePage();
}

void ModulePageSwitch::feed(const ResolvedAppModule& module, QWidget* page)
{
    AppRoot* root = m_root;
    const WorkspaceDocument document = root->workspace();

    if (auto* contacts = qobject_cast<ContactsWorkspacePage*>(page)) {
        contacts->setDocument(document);
    } else if (auto* tasks = qobject_cast<TasksWorkspacePage*>(page)) {
        tasks->setInputs(document, m_ops.post, m_refresh);
    } else if (auto* notifications = qobject_cast<NotificationsWorkspacePage*>(page)) {
        notifications->setInputs(document, m_ops.put, m_refresh);
    } else if (auto* centre = qobject_cast<ModuleCenterWorkspacePage*>(page)) {
        QPointer<WorkspaceShellController> controller(root->shellController());
        centre->setInputs(root->modules(), [controller](const QString& moduleId, bool replace) {
            if (controller)
                controller->select(moduleId, replace);
        });
    } else if (auto* personal = qobject_cast<PersonalWorkspacePage*>(page)) {
        QPointer<AppRoot> guard(root);
        personal->setInputs(*root->user(), root->brand().appName, [guard] {
            // Signing out destroys this page: leave its click handler first.
            QMetaObject::invokeMethod(
                guard, [guard] {
                    if (guard)
                        guard->logout();
                },
                Qt::QueuedConnection);
        });
    } else if (auto* list = qobject_cast<EnterpriseListPage*>(page)) {
        list->setDocument(document);
    } else if (auto* files = qobject_cast<FilesWorkspacePage*>(page)) {
        files->setInputs(document, root->api()->baseUrl(), root->api()->cookie());
    } else if (auto* assistant = qobject_cast<ai::AiWorkspacePage*>(page)) {
        assistant->setInputs(document, root->api()->baseUrl(), root->api()->cookie());
    } else if (auto* meetings = qobject_cast<MeetingPage*>(page)) {
        meetings->setInputs(root->api(), document, m_refresh);
    } else if (auto* classroom = qobject_cast<subject_planning::SubjectPlanningClassroomPage*>(page)) {
        // The classroom's own console (its own state), built once and held in its first tab.
        QPointer<QWidget> console = classroom->meetingConsole();
        if (!console)
            console = new MeetingPage();
        if (auto* meetings = qobject_cast<MeetingPage*>(console.data()))
            meetings->setInputs(root->api(), document, m_refresh);
        classroom->setInputs(SubjectPlanningClassroomInputs{document, console, m_ops.post, m_ops.put, m_refresh});
    } else if (auto* workbench = qobject_cast<subject_planning::SubjectPlanningWorkbenchPage*>(page)) {
        const SubjectPlanningView view = workbench->controller()->view();
        workbench->setInputs(SubjectPlanningWorkbenchInputs{
            document, view, m_ops.post, m_ops.put, m_refresh,
            view == SubjectPlanningView::delivery ? root->focusedDeliveryPlanId() : std::optional<QString>(),
            root->api()->baseUrl(), root->api()->cookie()});
    } else if (auto* canvas = qobject_cast<EnterpriseArchitectureCanvasPage*>(page)) {
        canvas->setInputs(EnterpriseArchitectureCanvasInputs{document, m_ops.post, m_ops.put, m_refresh,
                                                             root->api()->baseUrl(), root->api()->cookie()});
    } else if (auto* reports = qobject_cast<subject_planning::SubjectPlanningReportsPage*>(page)) {
        reports->setInputs(SubjectPlanningReportsInputs{document, reports->view()});
    } else if (auto* operations = qobject_cast<subject_planning::SubjectPlanningOperationsPage*>(page)) {
        operations->setInputs(SubjectPlanningOperationsInputs{document, operations->view(), m_ops.post, m_ops.put,
                                                              m_ops.del, m_refresh});
    } else if (auto* training = qobject_cast<training::TrainingWorkspacePage*>(page)) {
        training->setInputs(TrainingInputs{document, m_ops.post, m_ops.put, m_refresh});
    } else if (auto* announcementsPage = qobject_cast<announcements::AnnouncementsWorkspacePage*>(page)) {
        announcementsPage->setInputs(AnnouncementsInputs{document, m_ops.post, m_ops.put, m_ops.del, m_refresh});
    } else if (auto* chatPage = qobject_cast<chat::ChatWorkspacePage*>(page)) {
        QPointer<AppRoot> guard(root);
        ChatWorkspaceInputs inputs;
        inputs.api = root->api();
        inputs.brand = root->brand();
        inputs.user = root->user().value_or(JsonObject());
        inputs.workspace = document;
        // The root's refresh (sign-in or "刷新"), not its silent live and periodic resyncs.
        inputs.loading = root->busy();
        inputs.error = root->error();
        inputs.revision = root->chatRevision();
        inputs.refresh = m_refresh;
        inputs.onWorkspaceChanged = [guard](JsonObject next) {
            if (guard)
                guard->replaceWorkspace(std::move(next));
        };
        inputs.onFavoritesChanged = [guard](JsonArray favorites) {
            if (guard)
                guard->replaceUserFavorites(std::move(favorites));
        };
        // Empty unless the delivery module is enabled for this user.
        inputs.onOpenDelivery = root->deliveryOpener();
        chatPage->setInputs(std::move(inputs));
    } else if (auto* plansPage = qobject_cast<plans::PlansPage*>(page)) {
        // The page hands back a document it built (a new or saved plan in it); no refetch.
        QPointer<AppRoot> guard(root);
        plansPage->setInputs(PlansInputs{root->api(), document, [guard](JsonObject next) {
                                             if (guard)
                                                 guard->replaceWorkspace(std::move(next));
                                         }});
    } else if (auto* capability = qobject_cast<CapabilityWorkspacePage*>(page)) {
        capability->setModule(module);
    }
}

}  // namespace taliro
