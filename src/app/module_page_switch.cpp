/*
 * Makes one widget per module and keeps it supplied with the document sections and root state that
 * its table row names. update() walks the root's modules, lists them for the shell and queues the
 * pages whose share is out of date; feedPending() takes one id off that queue, and feed() runs the
 * row's make and feed callbacks. Staleness is found by comparing the share and RootState kept in
 * MadePage with what the root holds now, so whatever a slice reads must also be named in its row.
 * A zero-interval timer spreads the queued feeds over turns of the event loop.
 */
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

// CPU time of the calling thread, so time spent blocked or in other threads does not count. A
// reading of 2 s and 500,000,000 ns gives 2500.0 ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Completes at once. It gives callers a task they can await in the same way as the root's
// refresh() when the root is gone.
QCoro::Task<void> nothingToRefresh()
{
    co_return;
}

// The guard is tested at each call, not when the operation is built, so pages may keep the
// operation longer than the root lives.
RefreshOp refreshOf(QPointer<AppRoot> root)
{
    return [root]() { return root ? root->refresh() : nothingToRefresh(); };
}

// The stand-by result of a refetch after the root is gone: the task finishes with a null document,
// which the awaiting code has to expect.
QCoro::Task<WorkspaceDocument> noDocument()
{
    co_return WorkspaceDocument();
}

// What a row's inputs read: the document's sections and the root's state (RootInput flags).
struct Reads
{
    // These are views, so the characters must outlive the page table. String literals do; a key
    // built at run time would dangle.
    std::vector<std::string_view> sections;
    unsigned root = 0;
};

using Sections = std::vector<std::string_view>;

// Takes the list by value, so the shared constants stay as they are. Duplicates are not removed.
// Adding "paymentMethods" to the eight snapshot sections gives a list of nine.
Sections plus(Sections sections, std::initializer_list<std::string_view> more)
{
    sections.insert(sections.end(), more.begin(), more.end());
    return sections;
}

// The sections the tutoring snapshot is read from (the workbench, operations and classroom
// pages build one).
const Sections kSnapshotSections
    = {"availableModules", "lessonFeedbacks",     "plans",          "riskItems",
       "subjects",         "teacherAvailability", "tenantSettings", "users"};
const Sections& kAiIntegrationSections = aiIntegrationSections();
// What the meeting console reads (the meetings page and the classroom's own console).
const Sections kMeetingSections = {"meetingRecords", "plans", "serviceGroups"};

// A row: how its page is made, and the page's slice of the context, made from the feed in one
// place and handed to the page's setInputs whenever what it reads changed.
template<typename Page, typename Slice>
PageRow row(Reads reads, std::function<Page*(const Making&)> make,
            std::function<Slice(const Feed&)> slice)
{
    // Wrapping the typed callbacks lets rows of different pages share one PageRow type: the page
    // is upcast to QWidget here and cast back to the same Page type when fed.
    return PageRow{[make](const Making& making) -> QWidget* { return make(making); },
                   // Only ever handed a page its own make built.
                   [slice](QWidget* page, const Feed& feed) {
                       // Feed holds references that are good for this call alone, and feed()
                       // clears the context's document right afterwards. A slice therefore has to
                       // copy what the page is to keep.
                       static_cast<Page*>(page)->setInputs(slice(feed));
                   },
                   std::move(reads.sections), reads.root};
}

// A row whose page is made with the shell's toast host.
template<typename Page, typename Slice>
PageRow toastRow(Reads reads, std::function<Slice(const Feed&)> slice)
{
    // Page needs a constructor that takes the toast host and then the parent. A page with other
    // arguments uses row() with its own make.
    return row<Page, Slice>(
        std::move(reads), [](const Making& m) { return new Page(m.toast, m.parent); },
        std::move(slice));
}

// The pages that only show the document.
template<typename Page>
PageRow documentRow(Sections sections)
{
    // No root flags are given, so rootInputs stays 0 and these pages are fed again solely because
    // one of their sections was replaced.
    return PageRow{[](const Making& m) -> QWidget* { return new Page(m.parent); },
                   [](QWidget* page, const Feed& f) {
                       static_cast<Page*>(page)->setDocument(f.context.document);
                   },
                   std::move(sections)};
}

// ---- The slices: what each page takes from the context and the root ----

FilesPageInputs filesInputs(const Feed& f)
{
    // The document in the context is already cut down to the row's sections by feed(). A slice or
    // page that starts reading another section needs it added to the row first, or it will not
    // find it.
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
    // The focused plan is read for the delivery view alone, which matches the deliveryInput flag
    // in workbenchRow(). Other views get an empty optional, so a change of focus does not concern
    // them.
    const PageContext& c = f.context;
    return SubjectPlanningWorkbenchInputs{{c.document, c.ops.post, c.ops.put, c.refresh,
                                           view == SubjectPlanningView::delivery
                                               ? f.root.focusedDeliveryPlanId()
                                               : std::optional<QString>(),
                                           c.ops.upload},
                                          view,
                                          c.fetcher,
                                          c.picker};
}

SubjectPlanningReportsInputs reportsInputs(SubjectPlanningReportsView view, const Feed& f)
{
    return SubjectPlanningReportsInputs{f.context.document, view};
}

SubjectPlanningOperationsInputs operationsInputs(SubjectPlanningOperationsView view, const Feed& f)
{
    const PageContext& c = f.context;
    return SubjectPlanningOperationsInputs{
        {c.document, c.ops.post, c.ops.put, c.ops.del, c.refresh, c.ops.upload}, view, c.picker};
}

// The page writes without a refresh and hands back a document it built (a new or saved plan in
// it); no refetch.
PlansInputs plansInputs(const Feed& f)
{
    const PageContext& c = f.context;
    // The page may still call back after the root is destroyed; the guard then drops the changes
    // instead of touching a dead object.
    QPointer<AppRoot> root(&f.root);
    return PlansInputs{{c.document, c.ops.post,
                        [root](SectionedDocument changes) {
                            if (root)
                                root->replaceSections(std::move(changes));
                        }},
                       c.ops.put,
                       c.picker,
                       c.ops.upload};
}

ChatWorkspaceInputs chatInputs(const Feed& f)
{
    // Each root value read below is covered by a flag in the "messages" row, for example busy() by
    // busyInput and the delivery opener by modulesInput. A new read without its flag would stay
    // stale until something else caused a feed.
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
    // Falls back to an empty object when the root has no user, so the page gets an object in
    // either case.
    inputs.user = root.user().value_or(JsonObject());
    inputs.workspace = c.document;
    // The root's refresh (sign-in or "刷新"), not its silent live and periodic resyncs.
    inputs.loading = root.busy();
    inputs.error = root.error();
    // A revision is a plain number to compare: when it moves, the row counts as stale and the page
    // is fed even if none of its sections changed.
    inputs.revision = root.chatRevision();
    inputs.refetches = root.refetchRevision();
    inputs.refresh = c.refresh;
    // Both branches yield the same task type, so the page awaits one kind of result and gets a
    // null document once the root is gone.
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
    // The shell controller has its own guard because the page's click handler may run after the
    // controller is gone. The row reads no section; a new modules revision is what brings a new
    // list here.
    QPointer<WorkspaceShellController> shell(f.root.shellController());
    return ModuleCenterInputs{f.root.modules(), [shell](const QString& id, bool replace) {
                                  if (shell)
                                      shell->select(id, replace);
                              }};
}

PersonalInputs personalInputs(const Feed& f)
{
    QPointer<AppRoot> root(&f.root);
    // Dereferences the optional user, so a user must be set when this slice runs. The paths that
    // lead to feed() check signedIn() first.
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

SubjectPlanningClassroomInputs classroomInputs(const Feed& f)
{
    const PageContext& c = f.context;
    return SubjectPlanningClassroomInputs{
        {c.document, c.ops.post, c.ops.put, c.refresh, c.ops.upload}, c.picker};
}

// A module this client has no page for describes what it offers.
const PageRow& capabilityRow()
{
    // Static because MadePage keeps a pointer to its row. With no sections listed, a page fed once
    // passes the section check from then on, and a new modules revision is what feeds it again.
    static const PageRow capability{
        [](const Making& m) -> QWidget* { return new CapabilityWorkspacePage(m.parent); },
        [](QWidget* page, const Feed& f) {
            static_cast<CapabilityWorkspacePage*>(page)->setModule(f.module);
        },
        {},
        ModulePageSwitch::modulesInput};
    return capability;
}

// The pages of one workspace in several views: the view goes to the page and into its inputs.
PageRow workbenchRow(SubjectPlanningView view)
{
    // Only the delivery view lists the payment methods and opens on a plan.
    const bool delivery = view == SubjectPlanningView::delivery;
    // The delivery view reads nine sections plus the focused plan; the workbench and progress
    // views read the eight snapshot sections and no root state, so a change to the payment methods
    // leaves them alone.
    return row<SubjectPlanningWorkbenchPage, SubjectPlanningWorkbenchInputs>(
        Reads{delivery ? plus(kSnapshotSections, {"paymentMethods"}) : kSnapshotSections,
              delivery ? unsigned(ModulePageSwitch::deliveryInput) : 0u},
        [view](const Making& m) {
            // The view is captured by value here and in the slice, because the row keeps both
            // lambdas long after this function has returned.
            return new SubjectPlanningWorkbenchPage(view, m.toast, m.parent);
        },
        [view](const Feed& f) { return workbenchInputs(view, f); });
}

PageRow reportsRow(SubjectPlanningReportsView view)
{
    // The two lists share no section: new plans feed the finance page again and leave the reports
    // page untouched, and new teacher reports do the opposite.
    return row<SubjectPlanningReportsPage, SubjectPlanningReportsInputs>(
        Reads{view == SubjectPlanningReportsView::reports
                  ? Sections{"teacherReports"}
                  : Sections{"customerInvitationHandoffs", "plans"}},
        [view](const Making& m) { return new SubjectPlanningReportsPage(view, m.parent); },
        [view](const Feed& f) { return reportsInputs(view, f); });
}

PageRow operationsRow(SubjectPlanningOperationsView view)
{
    // The eight snapshot sections and "user" make nine. The resources view adds three more, so it
    // is also fed when the library or its categories change, while the supervision view is not.
    const Sections supervision = plus(kSnapshotSections, {"user"});
    return row<SubjectPlanningOperationsPage, SubjectPlanningOperationsInputs>(
        Reads{view == SubjectPlanningOperationsView::resources
                  ? plus(supervision, {"resourceCategories", "resourceLibrary", "resources"})
                  : supervision},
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
    // Built on the first call, after this file's section constants as long as nobody calls it
    // during static initialisation. MadePage stores pointers to these rows, so the table must stay
    // unchanged once built.
    static const std::map<QString, PageRow> table = {
        {QStringLiteral("contacts"),
         documentRow<ContactsWorkspacePage>({"serviceGroups", "users"})},
        {QStringLiteral("tasks"),
         toastRow<TasksWorkspacePage, TasksInputs>(
             Reads{{"architectureTasks", "tasks", "planTasks"}}, tasksInputs)},
        {QStringLiteral("notifications"),
         row<NotificationsWorkspacePage, NotificationsInputs>(
             Reads{{"architectureNotifications", "notifications"}},
             [](const Making& m) { return new NotificationsWorkspacePage(m.parent); },
             notificationsInputs)},
        {QStringLiteral("module_center"),
         toastRow<ModuleCenterWorkspacePage, ModuleCenterInputs>(
             Reads{{}, ModulePageSwitch::modulesInput}, moduleCenterInputs)},
        {QStringLiteral("personal"),
         row<PersonalWorkspacePage, PersonalInputs>(
             Reads{{}, ModulePageSwitch::userInput | ModulePageSwitch::brandInput},
             [](const Making& m) { return new PersonalWorkspacePage(m.parent); }, personalInputs)},
        {QStringLiteral("schedule"),
         documentRow<ScheduleWorkspacePage>({"meetingRecords", "teacherAvailability"})},
        {QStringLiteral("customers"),
         documentRow<CustomersWorkspacePage>({"customers", "crmCustomers", "customerRecords",
                                              "customerInvitationHandoffs", "users"})},
        {QStringLiteral("approvals"),
         documentRow<ApprovalsWorkspacePage>({"approvalTemplates", "approvals"})},
        {QStringLiteral("files"),
         toastRow<FilesWorkspacePage, FilesPageInputs>(
             Reads{{"enterpriseFiles", "sharedFiles", "files", "resourceLibrary"}}, filesInputs)},
        {QStringLiteral("meetings"),
         row<MeetingPage, MeetingInputs>(
             Reads{kMeetingSections}, [](const Making& m) { return new MeetingPage(m.parent); },
             meetingInputs)},
        {QStringLiteral("subject_planning.classroom"),
         PageRow{
             [](const Making& m) -> QWidget* {
                 // The page has to exist first, because the console is created inside a parent
                 // widget that the page supplies.
                 auto* page = new SubjectPlanningClassroomPage(m.toast, m.parent);
                 // Its own meeting console (its own state), made once with the page where it
                 // is shown, and held in its first tab.
                 page->setMeetingConsole(new MeetingPage(page->meetingConsoleParent()));
                 return page;
             },
             [](QWidget* made, const Feed& f) {
                 // Console and page are filled from one Feed, so the row must cover the sections
                 // of both. Of the console's three, "meetingRecords" and "serviceGroups" are added
                 // to the row and "plans" comes with the snapshot sections.
                 auto& page = *static_cast<SubjectPlanningClassroomPage*>(made);
                 // The console is fed as the meetings page is; a feed builds nothing.
                 if (auto* console = qobject_cast<MeetingPage*>(page.meetingConsole()))
                     console->setInputs(meetingInputs(f));
                 page.setInputs(classroomInputs(f));
             },
             // Its own meeting console is fed the same share.
             plus(kSnapshotSections,
                  {"user", "resourceLibrary", "resources", "meetingRecords", "serviceGroups"})}},
        {QStringLiteral("messages"),
         row<ChatWorkspacePage, ChatWorkspaceInputs>(
             Reads{{"users", "contactUsers", "serviceGroups", "groupMessages", "directMessages",
                    "currentUser", "groupMemberRequests", "lessonFeedbacks", "plans",
                    "meetingRecords"},
                   // The chat reloads its directory and open conversation on every refetch.
                   ModulePageSwitch::busyInput | ModulePageSwitch::errorInput
                       | ModulePageSwitch::chatInput | ModulePageSwitch::refetchInput
                       | ModulePageSwitch::modulesInput | ModulePageSwitch::brandInput
                       | ModulePageSwitch::userInput},
             [](const Making& m) {
                 auto* page = new ChatWorkspacePage(m.toast, m.parent);
                 // The room host is set once in the switch's constructor and is not part of Feed,
                 // so the page receives it when made and not with its inputs.
                 page->setRoomHost(m.rooms);
                 return page;
             },
             chatInputs)},
        {QStringLiteral("ai_workspace"),
         toastRow<ai::AiWorkspacePage, AiWorkspaceInputs>(
             Reads{plus(kAiIntegrationSections, {"users", "departments", "positions"})}, aiInputs)},
        {QStringLiteral("subject_planning.workbench"),
         workbenchRow(SubjectPlanningView::workbench)},
        {QStringLiteral("subject_planning.delivery"), workbenchRow(SubjectPlanningView::delivery)},
        {QStringLiteral("subject_planning.progress"), workbenchRow(SubjectPlanningView::progress)},
        {QStringLiteral("organization"),
         toastRow<EnterpriseArchitectureCanvasPage, EnterpriseArchitectureCanvasInputs>(
             Reads{
                 plus(kAiIntegrationSections,
                      {"enterpriseArchitecture", "architectureChannelRuns", "architectureVersions",
                       "currentUser", "positionFamilies", "resourceCategories", "resourceLibrary",
                       "subjects", "tenantSettings", "users"})},
             canvasInputs)},
        {QStringLiteral("subject_planning.reports"),
         reportsRow(SubjectPlanningReportsView::reports)},
        {QStringLiteral("subject_planning.finance"),
         reportsRow(SubjectPlanningReportsView::finance)},
        {QStringLiteral("announcements"),
         row<AnnouncementsWorkspacePage, AnnouncementsInputs>(
             Reads{{"globalAnnouncements", "subjects", "user"}},
             [](const Making& m) { return new AnnouncementsWorkspacePage(m.toast, {}, m.parent); },
             announcementsInputs)},
        {QStringLiteral("subject_planning.supervision"),
         operationsRow(SubjectPlanningOperationsView::supervision)},
        {QStringLiteral("subject_planning.resources"),
         operationsRow(SubjectPlanningOperationsView::resources)},
        {QStringLiteral("subject_planning.training"),
         toastRow<TrainingWorkspacePage, TrainingInputs>(
             Reads{{"trainingRecords", "subjects", "user", "users"}}, trainingInputs)},
        {QStringLiteral("subject_planning.students"),
         toastRow<PlansPage, PlansInputs>(Reads{{"plans", "subjects"}}, plansInputs)},
        {QStringLiteral("subject_planning.goal_decomposition"),
         toastRow<PlansPage, PlansInputs>(Reads{{"plans", "subjects"}}, plansInputs)},
    };
    return table;
}

const PageRow& rowOf(const QString& moduleId)
{
    // An id without a row falls back to the capability row. Either way the result refers to static
    // storage, so callers may keep its address.
    const auto& table = pageTable();
    const auto it = table.find(moduleId);
    return it == table.end() ? capabilityRow() : it->second;
}

}  // namespace

// Lists the table's keys, so a module served by the capability fallback does not appear.
std::vector<QString> ModulePageSwitch::pageModuleIds()
{
    std::vector<QString> ids;
    for (const auto& [id, row] : pageTable())
        ids.push_back(id);
    return ids;
}

// The root must be non-null and must already have its API client and shell controller, as both are
// used here. The pages' parent stays null until setPageParent() is called.
ModulePageSwitch::ModulePageSwitch(AppRoot* root, ui::ToastHost* toast,
                                   meetings::MeetingRoomHost* rooms)
    : m_root(root), m_making{toast, rooms}, m_context(makePageContext(root->api(), refreshOf(root)))
{
    // The desktop's file dialog and default handler, for every page.
    m_context.picker = std::make_shared<NativeAttachmentPicker>();
    // The picker and the opener are single objects shared by the pages, while the recorder and the
    // player below are factories that build a new object on each call, so two users do not share
    // recording or playback state.
    m_context.opener = std::make_shared<DesktopExternalOpener>();
    // The microphone recorder (the helper process) and the clip player of voice messages.
    m_context.voiceRecorder = [] { return std::make_unique<HelperVoiceRecorder>(); };
    m_context.audioPlayer = [] { return std::make_unique<QtAudioClipPlayer>(); };
    // Single shot with a zero interval means one feed per pass of the event loop. feedNext()
    // starts the timer again while anything is left, so input events get their turn between two
    // feeds.
    m_feedStep.setSingleShot(true);
    m_feedStep.setInterval(0);
    QObject::connect(&m_feedStep, &QTimer::timeout, [this] { feedNext(); });
    // A page brought on screen before its turn is fed as it comes.
    QObject::connect(root->shellController(), &WorkspaceShellController::changed, &m_feedStep,
                     [this] {
                         // The timer serves as the connection's context object because this class
                         // is not a QObject. When the timer is destroyed with the switch, the
                         // connection goes too, and the captured pointer is not used afterwards.
                         if (m_root)
                             feedPending(m_root->shellController()->selectedModuleId());
                     });
}

ModulePageSwitch::~ModulePageSwitch()
{
    // A page already destroyed by its Qt parent reads as null through its QPointer, and deleting
    // null does nothing, so no page is deleted twice.
    for (auto& [id, made] : m_pages)
        delete made.page.data();
}

QWidget* ModulePageSwitch::page(const QString& moduleId)
{
    const auto it = m_pages.find(moduleId);
    // An entry can outlive its widget. If the QPointer has become null, the page counts as not
    // made and the code below may build it anew.
    if (it != m_pages.end() && it->second.page) {
        feedPending(moduleId);
        return it->second.page;
    }
    // Concerns pages that would have to be made: without a session there are no modules to make
    // them from. A page that exists was already returned above.
    if (!m_root || !m_root->signedIn())
        return nullptr;
    for (const ResolvedAppModule& module : m_root->modules()) {
        if (module.state != ModuleAccessState::hidden && module.definition->id == moduleId)
            return madeAndFed(module);
    }
    return nullptr;
}

// Fields whose flag is not set keep their defaults, so they compare equal between two states. For
// the personal page (brandInput | userInput, 16 + 32 = 48) a refresh that toggles busy changes
// nothing.
ModulePageSwitch::RootState ModulePageSwitch::stateFor(unsigned inputs) const
{
    RootState state;
    // Dereferences the root without a check; the callers have made sure it is alive.
    const AppRoot& root = *m_root;
    if (inputs & ModulePageSwitch::busyInput)
        state.busy = root.busy();
    if (inputs & ModulePageSwitch::errorInput)
        state.error = root.error();
    if (inputs & ModulePageSwitch::chatInput)
        state.chatRevision = root.chatRevision();
    if (inputs & ModulePageSwitch::modulesInput)
        state.modules = root.modulesRevision();
    if (inputs & ModulePageSwitch::brandInput)
        state.brand = root.brandRevision();
    if (inputs & ModulePageSwitch::userInput)
        state.user = root.userRevision();
    if (inputs & ModulePageSwitch::deliveryInput)
        state.delivery = root.focusedDeliveryPlanId();
    if (inputs & ModulePageSwitch::refetchInput)
        state.refetch = root.refetchRevision();
    return state;
}

bool ModulePageSwitch::sameSections(const MadePage& made) const
{
    // A null share means the page has had no feed since it was made or since sign-out, so it
    // counts as different whatever the row lists.
    if (!made.fed)
        return false;
    const SectionedDocument& now = *m_root->workspace();
    // One replaced section is enough for a new share. A row without sections skips the loop and
    // counts as unchanged, which leaves the decision to the root's state.
    for (const std::string_view key : made.row->sections) {
        if (made.fed->section(key) != now.section(key))
            return false;
    }
    return true;
}

bool ModulePageSwitch::fedCurrent(const MadePage& made) const
{
    // Either kind of change makes the page stale. The state is gathered only if the sections
    // match, since a difference there has already settled the answer.
    return sameSections(made) && made.fedState == stateFor(made.row->rootInputs);
}

void ModulePageSwitch::feed(MadePage& made, const ResolvedAppModule& module, bool making)
{
    const PageRow& row = *made.row;
    const auto wallStart = std::chrono::steady_clock::now();
    // CPU readings are taken only when someone observes the costs; without an observer both stay 0
    // and are not used.
    const double start = m_costObserver ? threadCpuMs() : 0;
    if (making)
        made.page = row.make(m_making);
    const double madeAt = m_costObserver ? threadCpuMs() : 0;
    // The same share as before while its sections are the same (a page fed for the root's
    // state alone sees its document unchanged), else a new one of the current sections.
    if (!sameSections(made))
        made.fed = std::make_shared<const SectionedDocument>(m_root->workspace()->only(row.sections));
    // Recorded before the page is fed. If feeding makes the root change its state, the stored copy
    // no longer matches and the next check sees the page as stale instead of missing the change.
    made.fedState = stateFor(row.rootInputs);
    // All pages share this one context, so the document is put in for the length of the callback
    // and taken out again. Left in place, it would keep this page's share alive after the page
    // itself had let go of it.
    m_context.document = made.fed;
    row.feed(made.page, Feed{m_context, *m_root, module});
    m_context.document.reset();
    if (m_costObserver) {
        const std::chrono::duration<double, std::milli> wall
            = std::chrono::steady_clock::now() - wallStart;
        // The arguments are making, feeding, wall time and whether the page was made. With
        // readings of 10, 14 and 15 ms, making cost 4 ms and feeding 1 ms; a wall time well above
        // 5 ms means the thread was waiting.
        m_costObserver(module.definition->id,
                       PageCost{madeAt - start, threadCpuMs() - madeAt, wall.count(), making});
    }
}

QWidget* ModulePageSwitch::madeAndFed(const ResolvedAppModule& module)
{
    // Inserts an empty entry on first use. References into a std::map survive later insertions, so
    // this one stays good while the page is made and fed.
    MadePage& made = m_pages[module.definition->id];
    const bool making = !made.page;
    if (making) {
        made.row = &rowOf(module.definition->id);
        // An entry whose widget was destroyed may still hold the old share. Dropping it makes
        // sameSections() fail, so feed() cuts a new share for the new widget.
        made.fed.reset();
    }
    if (making || !fedCurrent(made))
        feed(made, module, making);
    return made.page;
}

void ModulePageSwitch::feedPending(QString moduleId)
{
    const auto pending = std::find(m_pending.begin(), m_pending.end(), moduleId);
    if (pending == m_pending.end())
        return;
    // Taken off the list before the early returns and before feeding. The loops that drain the
    // list therefore always make progress, and a nested call for the same id during the feed finds
    // nothing to do.
    m_pending.erase(pending);
    if (!m_root || !m_root->signedIn())
        return;
    const auto made = m_pages.find(moduleId);
    if (made == m_pages.end() || !made->second.page)
        return;
    // The module is looked up again by id because the root may have resolved its modules anew
    // since the id was queued. If it is gone from the list, the page is left as it is.
    for (const ResolvedAppModule& module : m_root->modules()) {
        if (module.definition->id == moduleId) {
            // Checked once more at this point: a module hidden in the meantime, or a page that has
            // become current since it was queued, needs no feed.
            if (module.state != ModuleAccessState::hidden && !fedCurrent(made->second))
                feed(made->second, module, false);
            return;
        }
    }
}

void ModulePageSwitch::feedNext()
{
    if (m_pending.empty() || !m_root)
        return;
    // The page on screen jumps the queue. With tasks, files and messages pending and messages
    // shown, the order is messages, tasks, files. The selection is read anew on each turn, so it
    // follows the user.
    const QString shown = m_root->shellController()->selectedModuleId();
    const bool shownPending
        = std::find(m_pending.begin(), m_pending.end(), shown) != m_pending.end();
    feedPending(shownPending ? shown : QString(m_pending.front()));
    // The timer fired once and is now idle, so it is started again for the rest; with an empty
    // list it stays idle until update() queues something.
    if (!m_pending.empty())
        m_feedStep.start();
}

std::vector<WorkspaceModuleEntry> ModulePageSwitch::update()
{
    std::vector<WorkspaceModuleEntry> entries;
    // The list is rebuilt from scratch. A page still waiting from an earlier update fails
    // fedCurrent() again below and is queued once, so several quick updates lead to one feed with
    // the latest state.
    m_pending.clear();
    if (!m_root || !m_root->signedIn()) {
        // The switch holds nothing of a session that is over.
        m_feedStep.stop();
        // The widgets stay but their shares go. After the next sign-in a null share makes each
        // remaining page stale, so none passes as current on the strength of the old session's
        // data.
        for (auto& [id, made] : m_pages)
            made.fed.reset();
        return entries;
    }
    for (const ResolvedAppModule& module : m_root->modules()) {
        if (module.state == ModuleAccessState::hidden)
            continue;
        const QString& id = module.definition->id;
        const auto made = m_pages.find(id);
        if (made == m_pages.end() || !made->second.page) {
            if (m_makeOnFirstShow) {
                // Made (and fed what the root holds then) when the shell first shows it.
                QPointer<AppRoot> root(m_root);
                // The shell calls this maker later. It copies the id, since the module list it
                // came from may be replaced by then, and it uses this switch, which must still
                // exist when the maker is called.
                entries.push_back(
                    WorkspaceModuleEntry{module, nullptr, [this, root, id]() -> QWidget* {
                                             return root ? page(id) : nullptr;
                                         }});
            } else {
                entries.push_back(WorkspaceModuleEntry{module, madeAndFed(module)});
            }
            continue;
        }
        // The existing widget is handed over right away even if it is stale; its new inputs follow
        // from the pending list.
        entries.push_back(WorkspaceModuleEntry{module, made->second.page});
        if (!fedCurrent(made->second))
            m_pending.push_back(id);
    }
    // The loop ends because feedPending() removes the id it is given whether or not it feeds the
    // page. The timer is not needed here.
    if (!m_makeOnFirstShow) {
        // Without a shell nothing tells which page is shown: every page now.
        while (!m_pending.empty())
            feedPending(QString(m_pending.front()));
        return entries;
    }
    // Feeds the visible page before returning, so it does not show old data for another turn; this
    // does nothing if that page is current. If the shell selects a different module afterwards,
    // the changed connection feeds that one.
    feedPending(m_root->shellController()->selectedModuleId());
    if (!m_pending.empty())
        m_feedStep.start();
    return entries;
}

}  // namespace taliro
