#include "app/module_page_switch.h"

#include "app/app_root.h"
#include "core/chat/chat_controller.h"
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
#include "platform/gui/desktop_external_opener.h"
#include "platform/gui/native_attachment_picker.h"
#include "platform/gui/qt_audio_clip_player.h"
#include "platform/helper_voice_recorder.h"
#include "shell/core_workspace_pages/capability_workspace_page.h"
#include "shell/core_workspace_pages/contacts_workspace_page.h"
#include "shell/core_workspace_pages/module_center_workspace_page.h"
#include "shell/core_workspace_pages/notifications_workspace_page.h"
#include "shell/core_workspace_pages/personal_workspace_page.h"
#include "shell/core_workspace_pages/tasks_workspace_page.h"
#include "shell/workspace_shell_controller.h"

#include <chrono>
#include <ctime>

namespace taliro {

using namespace taliro::shell;
using namespace taliro::enterprise;
using namespace taliro::meetings;
using namespace taliro::subject_planning;

namespace {

using Making = ModulePageSwitch::Making;
using Feed = ModulePageSwitch::Feed;
using PageRow = ModulePageSwitch::PageRow;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

QCoro::Task<void> nothingToRefresh()
{
    co_return;
}

RefreshOp refreshOf(QPointer<AppRoot> root)
{
    return [root]() { return root ? root->refresh() : nothingToRefresh(); };
}

QCoro::Task<WorkspaceDocument> noDocument()
{
    co_return WorkspaceDocument();
}

// A row for pages of type `Page`: its feed is only ever handed a page its own make built.
template<typename Page>
PageRow row(std::function<Page*(const Making&)> make, std::function<void(Page&, const Feed&)> feed)
{
    return PageRow{[make](const Making& making) -> QWidget* { return make(making); },
                   [feed](QWidget* page, const Feed& inputs) { feed(*static_cast<Page*>(page), inputs); }};
}

// The pages that only show the document.
template<typename Page>
PageRow documentRow()
{
    return row<Page>([](const Making& m) { return new Page(m.parent); },
                     [](Page& page, const Feed& f) { page.setDocument(f.context.document); });
}

PageRow workbenchRow(SubjectPlanningView view)
{
    return row<SubjectPlanningWorkbenchPage>(
        [view](const Making& m) { return new SubjectPlanningWorkbenchPage(view, m.toast, m.parent); },
        [view](SubjectPlanningWorkbenchPage& page, const Feed& f) {
            const PageContext& c = f.context;
            page.setInputs(SubjectPlanningWorkbenchInputs{
                c.document, view, c.ops.post, c.ops.put, c.refresh,
                view == SubjectPlanningView::delivery ? f.root.focusedDeliveryPlanId() : std::optional<QString>(),
                c.fetcher, c.picker, c.ops.upload});
        });
}

PageRow reportsRow(SubjectPlanningReportsView view)
{
    return row<SubjectPlanningReportsPage>(
        [view](const Making& m) { return new SubjectPlanningReportsPage(view, m.parent); },
        [view](SubjectPlanningReportsPage& page, const Feed& f) {
            page.setInputs(SubjectPlanningReportsInputs{f.context.document, view});
        });
}

PageRow operationsRow(SubjectPlanningOperationsView view)
{
    return row<SubjectPlanningOperationsPage>(
        [view](const Making& m) { return new SubjectPlanningOperationsPage(view, m.toast, m.parent); },
        [view](SubjectPlanningOperationsPage& page, const Feed& f) {
            const PageContext& c = f.context;
            page.setInputs(SubjectPlanningOperationsInputs{c.document, view, c.ops.post, c.ops.put, c.ops.del,
                                                           c.refresh, c.picker, c.ops.upload});
        });
}

// "subject_planning.students" and ".goal_decomposition": the page writes without a refresh and
// hands back a document it built (a new or saved plan in it); no refetch.
PageRow plansRow()
{
    return row<plans::PlansPage>([](const Making& m) { return new plans::PlansPage(m.toast, m.parent); },
                                 [](plans::PlansPage& page, const Feed& f) {
                                     const PageContext& c = f.context;
                                     QPointer<AppRoot> root(&f.root);
                                     page.setInputs(PlansInputs{c.document, c.ops.post, c.ops.put,
                                                                [root](JsonObject next) {
                                                                    if (root)
                                                                        root->replaceWorkspace(std::move(next));
                                                                },
                                                                c.picker, c.ops.upload});
                                 });
}

// A module this client has no page for describes what it offers.
const PageRow& capabilityRow()
{
    static const PageRow capability = row<CapabilityWorkspacePage>(
        [](const Making& m) { return new CapabilityWorkspacePage(m.parent); },
        [](CapabilityWorkspacePage& page, const Feed& f) { page.setModule(f.module); });
    return capability;
}

const std::map<QString, PageRow>& pageTable()
{
    static const std::map<QString, PageRow> table = {
        {QStringLiteral("contacts"), documentRow<ContactsWorkspacePage>()},
        {QStringLiteral("tasks"),
         row<TasksWorkspacePage>([](const Making& m) { return new TasksWorkspacePage(m.toast, m.parent); },
                                 [](TasksWorkspacePage& page, const Feed& f) {
                                     page.setInputs(f.context.document, f.context.ops.post, f.context.refresh);
                                 })},
        {QStringLiteral("notifications"),
         row<NotificationsWorkspacePage>([](const Making& m) { return new NotificationsWorkspacePage(m.parent); },
                                         [](NotificationsWorkspacePage& page, const Feed& f) {
                                             page.setInputs(f.context.document, f.context.ops.put, f.context.refresh);
                                         })},
        {QStringLiteral("module_center"),
         row<ModuleCenterWorkspacePage>([](const Making& m) { return new ModuleCenterWorkspacePage(m.toast, m.parent); },
                                        [](ModuleCenterWorkspacePage& page, const Feed& f) {
                                            QPointer<WorkspaceShellController> shell(f.root.shellController());
                                            page.setInputs(f.root.modules(), [shell](const QString& id, bool replace) {
                                                if (shell)
                                                    shell->select(id, replace);
                                            });
                                        })},
        {QStringLiteral("personal"),
         row<PersonalWorkspacePage>([](const Making& m) { return new PersonalWorkspacePage(m.parent); },
                                    [](PersonalWorkspacePage& page, const Feed& f) {
                                        QPointer<AppRoot> root(&f.root);
                                        page.setInputs(*f.root.user(), f.root.brand().appName, [root] {
                                            // Signing out destroys this page: leave its click handler first.
                                            QMetaObject::invokeMethod(
                                                root, [root] {
                                                    if (root)
                                                        root->logout();
                                                },
                                                Qt::QueuedConnection);
                                        });
                                    })},
        {QStringLiteral("schedule"), documentRow<ScheduleWorkspacePage>()},
        {QStringLiteral("customers"), documentRow<CustomersWorkspacePage>()},
        {QStringLiteral("approvals"), documentRow<ApprovalsWorkspacePage>()},
        {QStringLiteral("files"),
         row<FilesWorkspacePage>([](const Making& m) { return new FilesWorkspacePage(m.toast, m.parent); },
                                 [](FilesWorkspacePage& page, const Feed& f) { page.setInputs(f.context); })},
        {QStringLiteral("meetings"),
         row<MeetingPage>([](const Making& m) { return new MeetingPage(m.parent); },
                          [](MeetingPage& page, const Feed& f) {
                              page.setInputs(f.context.ops, f.context.document, f.context.refresh);
                          })},
        {QStringLiteral("subject_planning.classroom"),
         row<SubjectPlanningClassroomPage>(
             [](const Making& m) { return new SubjectPlanningClassroomPage(m.toast, m.parent); },
             [](SubjectPlanningClassroomPage& page, const Feed& f) {
                 const PageContext& c = f.context;
                 // The classroom's own meeting console (its own state), built once and held in
                 // its first tab.
                 QPointer<QWidget> console = page.meetingConsole();
                 if (!console)
                     console = new MeetingPage(page.meetingConsoleParent());
                 if (auto* meetings = qobject_cast<MeetingPage*>(console.data()))
                     meetings->setInputs(c.ops, c.document, c.refresh);
                 page.setInputs(
                     SubjectPlanningClassroomInputs{c.document, console, c.ops.post, c.ops.put, c.refresh, c.picker,
                                                    c.ops.upload});
             })},
        {QStringLiteral("messages"),
         row<chat::ChatWorkspacePage>(
             [](const Making& m) {
                 auto* page = new chat::ChatWorkspacePage(m.toast, m.parent);
                 page->setRoomHost(m.rooms);
                 return page;
             },
             [](chat::ChatWorkspacePage& page, const Feed& f) {
                 AppRoot& root = f.root;
                 QPointer<AppRoot> guard(&root);
                 ChatWorkspaceInputs inputs;
                 inputs.ops = f.context.ops;
                 inputs.fetcher = f.context.fetcher;
                 inputs.picker = f.context.picker;
                 inputs.opener = f.context.opener;
                 inputs.voiceRecorder = f.context.voiceRecorder;
                 inputs.audioPlayer = f.context.audioPlayer;
                 inputs.brand = root.brand();
                 inputs.user = root.user().value_or(JsonObject());
                 inputs.workspace = f.context.document;
                 // The root's refresh (sign-in or "刷新"), not its silent live and periodic resyncs.
                 inputs.loading = root.busy();
                 inputs.error = root.error();
                 inputs.revision = root.chatRevision();
                 inputs.refresh = f.context.refresh;
                 inputs.refetchWorkspace = [guard] { return guard ? guard->refetchWorkspace() : noDocument(); };
                 inputs.onWorkspaceChanged = [guard](JsonObject next) {
                     if (guard)
                         guard->replaceWorkspace(std::move(next));
                 };
                 inputs.onFavoritesChanged = [guard](JsonArray favorites) {
                     if (guard)
                         guard->replaceUserFavorites(std::move(favorites));
                 };
                 // Empty unless the delivery module is enabled for this user.
                 inputs.onOpenDelivery = root.deliveryOpener();
                 page.setInputs(std::move(inputs));
             })},
        {QStringLiteral("ai_workspace"),
         row<ai::AiWorkspacePage>([](const Making& m) { return new ai::AiWorkspacePage(m.toast, m.parent); },
                                  [](ai::AiWorkspacePage& page, const Feed& f) { page.setInputs(f.context); })},
        {QStringLiteral("subject_planning.workbench"), workbenchRow(SubjectPlanningView::workbench)},
        {QStringLiteral("subject_planning.delivery"), workbenchRow(SubjectPlanningView::delivery)},
        {QStringLiteral("subject_planning.progress"), workbenchRow(SubjectPlanningView::progress)},
        {QStringLiteral("organization"),
         row<EnterpriseArchitectureCanvasPage>(
             [](const Making& m) { return new EnterpriseArchitectureCanvasPage(m.toast, m.parent); },
             [](EnterpriseArchitectureCanvasPage& page, const Feed& f) {
                 const PageContext& c = f.context;
                 page.setInputs(
                     EnterpriseArchitectureCanvasInputs{c.document, c.ops.post, c.ops.put, c.refresh, c.aiService});
             })},
        {QStringLiteral("subject_planning.reports"), reportsRow(SubjectPlanningReportsView::reports)},
        {QStringLiteral("subject_planning.finance"), reportsRow(SubjectPlanningReportsView::finance)},
        {QStringLiteral("announcements"),
         row<announcements::AnnouncementsWorkspacePage>(
             [](const Making& m) { return new announcements::AnnouncementsWorkspacePage(m.toast, {}, m.parent); },
             [](announcements::AnnouncementsWorkspacePage& page, const Feed& f) {
                 const PageContext& c = f.context;
                 page.setInputs(AnnouncementsInputs{c.document, c.ops.post, c.ops.put, c.ops.del, c.refresh});
             })},
        {QStringLiteral("subject_planning.supervision"), operationsRow(SubjectPlanningOperationsView::supervision)},
        {QStringLiteral("subject_planning.resources"), operationsRow(SubjectPlanningOperationsView::resources)},
        {QStringLiteral("subject_planning.training"),
         row<training::TrainingWorkspacePage>(
             [](const Making& m) { return new training::TrainingWorkspacePage(m.toast, m.parent); },
             [](training::TrainingWorkspacePage& page, const Feed& f) {
                 const PageContext& c = f.context;
                 page.setInputs(TrainingInputs{c.document, c.ops.post, c.ops.put, c.refresh});
             })},
        {QStringLiteral("subject_planning.students"), plansRow()},
        {QStringLiteral("subject_planning.goal_decomposition"), plansRow()},
    };
    return table;
}

const PageRow& rowOf(const QString& moduleId)
{
    const auto& table = pageTable();
    const auto it = table.find(moduleId);
    return it == table.end() ? capabilityRow() : it->second;
}

}  // namespace

ModulePageSwitch::ModulePageSwitch(AppRoot* root, ui::ToastHost* toast, meetings::MeetingRoomHost* rooms)
    : m_root(root), m_making{toast, rooms}, m_context(makePageContext(root->api(), refreshOf(root)))
{
    // The desktop's file dialog and default handler, for every page.
    m_context.picker = std::make_shared<NativeAttachmentPicker>();
    m_context.opener = std::make_shared<DesktopExternalOpener>();
    // The microphone recorder (the helper process) and the clip player of voice messages.
    m_context.voiceRecorder = [] { return std::make_unique<HelperVoiceRecorder>(); };
    m_context.audioPlayer = [] { return std::make_unique<QtAudioClipPlayer>(); };
}

ModulePageSwitch::~ModulePageSwitch()
{
    for (auto& [id, made] : m_pages)
        delete made.page.data();
}

QWidget* ModulePageSwitch::page(const QString& moduleId)
{
    const auto it = m_pages.find(moduleId);
    if (it != m_pages.end() && it->second.page)
        return it->second.page;
    if (!m_root || !m_root->signedIn())
        return nullptr;
    for (const ResolvedAppModule& module : m_root->modules()) {
        if (module.state != ModuleAccessState::hidden && module.definition->id == moduleId)
            return madeAndFed(module);
    }
    return nullptr;
}

QWidget* ModulePageSwitch::madeAndFed(const ResolvedAppModule& module)
{
    m_context.document = m_root->workspace();
    MadePage& made = m_pages[module.definition->id];
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = m_costObserver ? threadCpuMs() : 0;
    const bool making = !made.page;
    if (making) {
        made.row = &rowOf(module.definition->id);
        made.page = made.row->make(m_making);
    }
    const double madeAt = m_costObserver ? threadCpuMs() : 0;
    made.row->feed(made.page, Feed{m_context, *m_root, module});
    if (m_costObserver) {
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
        m_costObserver(module.definition->id, PageCost{madeAt - start, threadCpuMs() - madeAt, wall.count(), making});
    }
    return made.page;
}

std::vector<WorkspaceModuleEntry> ModulePageSwitch::update()
{
    std::vector<WorkspaceModuleEntry> entries;
    if (!m_root || !m_root->signedIn()) {
        // The switch holds no document of a session that is over.
        m_context.document.reset();
        return entries;
    }
    m_context.document = m_root->workspace();
    for (const ResolvedAppModule& module : m_root->modules()) {
        if (module.state == ModuleAccessState::hidden)
            continue;
        const QString& id = module.definition->id;
        const auto made = m_pages.find(id);
        if (m_makeOnFirstShow && (made == m_pages.end() || !made->second.page)) {
            // Made (and fed what the root holds then) when the shell first shows it.
            QPointer<AppRoot> root(m_root);
            entries.push_back(WorkspaceModuleEntry{module, nullptr, [this, root, id]() -> QWidget* {
                                                       return root ? page(id) : nullptr;
                                                   }});
            continue;
        }
        entries.push_back(WorkspaceModuleEntry{module, madeAndFed(module)});
    }
    return entries;
}

}  // namespace taliro
