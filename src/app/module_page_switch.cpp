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

// A row: how its page is made, and the page's slice of the context, made from the feed in one
// place and handed to the page's setInputs on every update.
template<typename Page, typename Slice>
PageRow row(std::function<Page*(const Making&)> make, std::function<Slice(const Feed&)> slice)
{
    return PageRow{[make](const Making& making) -> QWidget* { return make(making); },
                   // Only ever handed a page its own make built.
                   [slice](QWidget* page, const Feed& feed) {
                       static_cast<Page*>(page)->setInputs(slice(feed));
                   }};
}

// A row whose page is made with the shell's toast host.
template<typename Page, typename Slice>
PageRow toastRow(std::function<Slice(const Feed&)> slice)
{
    return row<Page, Slice>([](const Making& m) { return new Page(m.toast, m.parent); },
                            std::move(slice));
}

// The pages that only show the document.
template<typename Page>
PageRow documentRow()
{
    return PageRow{[](const Making& m) -> QWidget* { return new Page(m.parent); },
                   [](QWidget* page, const Feed& f) {
                       static_cast<Page*>(page)->setDocument(f.context.document);
                   }};
}

// ---- The slices: what each page takes from the context and the root ----

FilesPageInputs filesInputs(const Feed& f)
{
    const PageContext& c = f.context;
    return FilesPageInputs{c.document, c.fetcher, c.opener};
}

AiWorkspaceInputs aiInputs(const Feed& f)
{
    const PageContext& c = f.context;
    return AiWorkspaceInputs{c.document, c.aiService, c.picker};
}

EnterpriseArchitectureCanvasInputs canvasInputs(const Feed& f)
{
    const PageContext& c = f.context;
    return EnterpriseArchitectureCanvasInputs{c.document, c.ops.post, c.ops.put, c.refresh,
                                              c.aiService};
}

AnnouncementsInputs announcementsInputs(const Feed& f)
{
    const PageContext& c = f.context;
    return AnnouncementsInputs{c.document, c.ops.post, c.ops.put, c.ops.del, c.refresh};
}

TrainingInputs trainingInputs(const Feed& f)
{
    const PageContext& c = f.context;
    return TrainingInputs{c.document, c.ops.post, c.ops.put, c.refresh};
}

SubjectPlanningWorkbenchInputs workbenchInputs(SubjectPlanningView view, const Feed& f)
{
    const PageContext& c = f.context;
    return SubjectPlanningWorkbenchInputs{c.document,
                                          view,
                                          c.ops.post,
                                          c.ops.put,
                                          c.refresh,
                                          view == SubjectPlanningView::delivery
                                              ? f.root.focusedDeliveryPlanId()
                                              : std::optional<QString>(),
                                          c.fetcher,
                                          c.picker,
                                          c.ops.upload};
}

SubjectPlanningReportsInputs reportsInputs(SubjectPlanningReportsView view, const Feed& f)
{
    return SubjectPlanningReportsInputs{f.context.document, view};
}

SubjectPlanningOperationsInputs operationsInputs(SubjectPlanningOperationsView view, const Feed& f)
{
    const PageContext& c = f.context;
    return SubjectPlanningOperationsInputs{c.document, view,      c.ops.post, c.ops.put,
                                           c.ops.del,  c.refresh, c.picker,   c.ops.upload};
}

// The page writes without a refresh and hands back a document it built (a new or saved plan in
// it); no refetch.
PlansInputs plansInputs(const Feed& f)
{
    const PageContext& c = f.context;
    QPointer<AppRoot> root(&f.root);
    return PlansInputs{c.document,
                       c.ops.post,
                       c.ops.put,
                       [root](SectionedDocument changes) {
                           if (root)
                               root->replaceSections(std::move(changes));
                       },
                       c.picker,
                       c.ops.upload};
}

ChatWorkspaceInputs chatInputs(const Feed& f)
{
    const PageContext& c = f.context;
    AppRoot& root = f.root;
    QPointer<AppRoot> guard(&root);
    ChatWorkspaceInputs inputs;
    inputs.ops = c.ops;
    inputs.fetcher = c.fetcher;
    inputs.picker = c.picker;
    inputs.opener = c.opener;
    inputs.voiceRecorder = c.voiceRecorder;
    inputs.audioPlayer = c.audioPlayer;
    inputs.brand = root.brand();
    inputs.user = root.user().value_or(JsonObject());
    inputs.workspace = c.document;
    // The root's refresh (sign-in or "刷新"), not its silent live and periodic resyncs.
    inputs.loading = root.busy();
    inputs.error = root.error();
    inputs.revision = root.chatRevision();
    inputs.refresh = c.refresh;
    inputs.refetchWorkspace = [guard] { return guard ? guard->refetchWorkspace() : noDocument(); };
    inputs.onWorkspaceChanged = [guard](SectionedDocument changes) {
        if (guard)
            guard->replaceSections(std::move(changes));
    };
    inputs.onFavoritesChanged = [guard](JsonArray favorites) {
        if (guard)
            guard->replaceUserFavorites(std::move(favorites));
    };
    // Empty unless the delivery module is enabled for this user.
    inputs.onOpenDelivery = root.deliveryOpener();
    return inputs;
}

TasksInputs tasksInputs(const Feed& f)
{
    return TasksInputs{f.context.document, f.context.ops.post, f.context.refresh};
}

NotificationsInputs notificationsInputs(const Feed& f)
{
    return NotificationsInputs{f.context.document, f.context.ops.put, f.context.refresh};
}

ModuleCenterInputs moduleCenterInputs(const Feed& f)
{
    QPointer<WorkspaceShellController> shell(f.root.shellController());
    return ModuleCenterInputs{f.root.modules(), [shell](const QString& id, bool replace) {
                                  if (shell)
                                      shell->select(id, replace);
                              }};
}

PersonalInputs personalInputs(const Feed& f)
{
    QPointer<AppRoot> root(&f.root);
    return PersonalInputs{*f.root.user(), f.root.brand().appName, [root] {
                              // Signing out destroys this page: leave its click handler first.
                              QMetaObject::invokeMethod(
                                  root,
                                  [root] {
                                      if (root)
                                          root->logout();
                                  },
                                  Qt::QueuedConnection);
                          }};
}

MeetingInputs meetingInputs(const Feed& f)
{
    return MeetingInputs{f.context.ops, f.context.document, f.context.refresh};
}

// The classroom's own meeting console (its own state), built once and held in its first tab,
// is fed as the meetings page is.
SubjectPlanningClassroomInputs classroomInputs(SubjectPlanningClassroomPage& page, const Feed& f)
{
    const PageContext& c = f.context;
    QPointer<QWidget> console = page.meetingConsole();
    if (!console)
        console = new MeetingPage(page.meetingConsoleParent());
    if (auto* meetings = qobject_cast<MeetingPage*>(console.data()))
        meetings->setInputs(meetingInputs(f));
    return SubjectPlanningClassroomInputs{c.document, console,  c.ops.post,  c.ops.put,
                                          c.refresh,  c.picker, c.ops.upload};
}

// A module this client has no page for describes what it offers.
const PageRow& capabilityRow()
{
    static const PageRow capability{
        [](const Making& m) -> QWidget* { return new CapabilityWorkspacePage(m.parent); },
        [](QWidget* page, const Feed& f) {
            static_cast<CapabilityWorkspacePage*>(page)->setModule(f.module);
        }};
    return capability;
}

// The pages of one workspace in several views: the view goes to the page and into its inputs.
PageRow workbenchRow(SubjectPlanningView view)
{
    return row<SubjectPlanningWorkbenchPage, SubjectPlanningWorkbenchInputs>(
        [view](const Making& m) {
            return new SubjectPlanningWorkbenchPage(view, m.toast, m.parent);
        },
        [view](const Feed& f) { return workbenchInputs(view, f); });
}

PageRow reportsRow(SubjectPlanningReportsView view)
{
    return row<SubjectPlanningReportsPage, SubjectPlanningReportsInputs>(
        [view](const Making& m) { return new SubjectPlanningReportsPage(view, m.parent); },
        [view](const Feed& f) { return reportsInputs(view, f); });
}

PageRow operationsRow(SubjectPlanningOperationsView view)
{
    return row<SubjectPlanningOperationsPage, SubjectPlanningOperationsInputs>(
        [view](const Making& m) {
            return new SubjectPlanningOperationsPage(view, m.toast, m.parent);
        },
        [view](const Feed& f) { return operationsInputs(view, f); });
}

const std::map<QString, PageRow>& pageTable()
{
    using namespace chat;
    using namespace plans;
    using namespace training;
    using namespace announcements;
    static const std::map<QString, PageRow> table = {
        {QStringLiteral("contacts"), documentRow<ContactsWorkspacePage>()},
        {QStringLiteral("tasks"), toastRow<TasksWorkspacePage, TasksInputs>(tasksInputs)},
        {QStringLiteral("notifications"),
         row<NotificationsWorkspacePage, NotificationsInputs>(
             [](const Making& m) { return new NotificationsWorkspacePage(m.parent); },
             notificationsInputs)},
        {QStringLiteral("module_center"),
         toastRow<ModuleCenterWorkspacePage, ModuleCenterInputs>(moduleCenterInputs)},
        {QStringLiteral("personal"),
         row<PersonalWorkspacePage, PersonalInputs>(
             [](const Making& m) { return new PersonalWorkspacePage(m.parent); }, personalInputs)},
        {QStringLiteral("schedule"), documentRow<ScheduleWorkspacePage>()},
        {QStringLiteral("customers"), documentRow<CustomersWorkspacePage>()},
        {QStringLiteral("approvals"), documentRow<ApprovalsWorkspacePage>()},
        {QStringLiteral("files"), toastRow<FilesWorkspacePage, FilesPageInputs>(filesInputs)},
        {QStringLiteral("meetings"),
         row<MeetingPage, MeetingInputs>([](const Making& m) { return new MeetingPage(m.parent); },
                                         meetingInputs)},
        {QStringLiteral("subject_planning.classroom"),
         PageRow{[](const Making& m) -> QWidget* {
                     return new SubjectPlanningClassroomPage(m.toast, m.parent);
                 },
                 [](QWidget* made, const Feed& f) {
                     auto& page = *static_cast<SubjectPlanningClassroomPage*>(made);
                     page.setInputs(classroomInputs(page, f));
                 }}},
        {QStringLiteral("messages"),
         row<ChatWorkspacePage, ChatWorkspaceInputs>(
             [](const Making& m) {
                 auto* page = new ChatWorkspacePage(m.toast, m.parent);
                 page->setRoomHost(m.rooms);
                 return page;
             },
             chatInputs)},
        {QStringLiteral("ai_workspace"),
         toastRow<ai::AiWorkspacePage, AiWorkspaceInputs>(aiInputs)},
        {QStringLiteral("subject_planning.workbench"),
         workbenchRow(SubjectPlanningView::workbench)},
        {QStringLiteral("subject_planning.delivery"), workbenchRow(SubjectPlanningView::delivery)},
        {QStringLiteral("subject_planning.progress"), workbenchRow(SubjectPlanningView::progress)},
        {QStringLiteral("organization"),
         toastRow<EnterpriseArchitectureCanvasPage, EnterpriseArchitectureCanvasInputs>(
             canvasInputs)},
        {QStringLiteral("subject_planning.reports"),
         reportsRow(SubjectPlanningReportsView::reports)},
        {QStringLiteral("subject_planning.finance"),
         reportsRow(SubjectPlanningReportsView::finance)},
        {QStringLiteral("announcements"),
         row<AnnouncementsWorkspacePage, AnnouncementsInputs>(
             [](const Making& m) { return new AnnouncementsWorkspacePage(m.toast, {}, m.parent); },
             announcementsInputs)},
        {QStringLiteral("subject_planning.supervision"),
         operationsRow(SubjectPlanningOperationsView::supervision)},
        {QStringLiteral("subject_planning.resources"),
         operationsRow(SubjectPlanningOperationsView::resources)},
        {QStringLiteral("subject_planning.training"),
         toastRow<TrainingWorkspacePage, TrainingInputs>(trainingInputs)},
        {QStringLiteral("subject_planning.students"),
         toastRow<PlansPage, PlansInputs>(plansInputs)},
        {QStringLiteral("subject_planning.goal_decomposition"),
         toastRow<PlansPage, PlansInputs>(plansInputs)},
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

std::vector<QString> ModulePageSwitch::pageModuleIds()
{
    std::vector<QString> ids;
    for (const auto& [id, row] : pageTable())
        ids.push_back(id);
    return ids;
}

ModulePageSwitch::ModulePageSwitch(AppRoot* root, ui::ToastHost* toast,
                                   meetings::MeetingRoomHost* rooms)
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
        const std::chrono::duration<double, std::milli> wall
            = std::chrono::steady_clock::now() - wallStart;
        m_costObserver(module.definition->id,
                       PageCost{madeAt - start, threadCpuMs() - madeAt, wall.count(), making});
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
