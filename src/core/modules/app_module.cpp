/*
 * Holds a fixed table of workspace modules and works out, for one user and one workspace, whether
 * each module is enabled, locked or hidden. A resolve first boils the loosely shaped user and
 * workspace JSON down to one AccessContext of text sets and flags, then tests each table row
 * against it independently. The table is built on first use and never changes afterwards, so
 * resolved entries and lookups hand out plain pointers into it. An empty licence set means "no
 * limit", while an empty permission set means "holds none", and much of the outcome rests on that
 * difference.
 */
#include "core/modules/app_module.h"

#include "core/json/lenient.h"

#include <QSet>

#include <memory>

namespace taliro {

namespace {

// Copied into each row when the table is built, so the first call to appModuleDefinitions() must
// come after this file's globals are initialised. Without "windows" in it, resolveOne() would hide
// every module, core ones included.
const QStringList kAllPlatforms{QStringLiteral("windows"), QStringLiteral("android"),
                                QStringLiteral("ios")};

// Builds one table row and derives core, primary and verticalPack from the category, so a new row
// needs no flags of its own. It has no parameter for dataScopes or requires_, which stay empty,
// and resolveOne() takes an empty list as no demand.
AppModuleDefinition row(const char* id, const char* label, const char* icon, const char* category,
                        const char* route, QStringList features, QStringList permissions,
                        QStringList events, std::optional<QString> badgeKey)
{
    AppModuleDefinition d;
    d.id = QString::fromUtf8(id);
    d.label = QString::fromUtf8(label);
    d.iconName = QString::fromUtf8(icon);
    d.category = QString::fromUtf8(category);
    d.route = QString::fromUtf8(route);
    d.features = std::move(features);
    d.permissions = std::move(permissions);
    d.platforms = kAllPlatforms;
    d.events = std::move(events);
    d.badgeKey = std::move(badgeKey);
    // The core and AI rows form the main navigation; the tutoring rows make up their own pack.
    if (d.category == u"core" || d.category == u"ai") {
        // A core row is enabled before any licence, permission or pack is looked at, so features
        // or permissions given to it would have no effect.
        d.core = true;
        d.primary = true;
    } else if (d.category == u"subject_planning") {
        d.verticalPack = QStringLiteral("subject_planning");
    }
    return d;
}

// Row order is the order in which resolve() returns its entries. Ids must stay unique, because
// findAppModule() stops at the first match. The three lists in a row are features, permissions and
// events, in that order; all are string lists, so swapping two still compiles.
std::vector<AppModuleDefinition> buildTable()
{
    using L = QStringList;
    const auto none = std::nullopt;
    return {
        row("messages", "消息", "chat_bubble_outline", "core", "/messages", {}, {},
            L{"message.created", "conversation.updated"}, QStringLiteral("messages")),
        row("contacts", "通讯录", "contacts_outlined", "core", "/contacts", {}, {},
            L{"organization.updated", "service_group.members_changed"}, none),
        row("tasks", "任务", "task_alt_outlined", "core", "/tasks", {}, {},
            L{"task.created", "task.updated"}, QStringLiteral("tasks")),
        row("notifications", "通知", "notifications_none", "core", "/notifications", {}, {},
            L{"notification.created", "notification.read"}, QStringLiteral("notifications")),
        row("module_center", "模块中心", "grid_view_outlined", "core", "/modules", {}, {}, {},
            none),
        row("ai_workspace", "NuviAI", "auto_awesome_outlined", "ai", "/ai", {}, {},
            L{"ai.conversation.updated", "ai.task.updated"}, none),
        row("personal", "个人中心", "person_outline", "core", "/personal", {}, {}, {}, none),
        row("customers", "客户", "people_alt_outlined", "enterprise", "/enterprise/customers",
            L{"crm"}, {}, L{"customer.created", "customer.updated"}, none),
        row("approvals", "审批", "fact_check_outlined", "enterprise", "/enterprise/approvals",
            L{"approval"}, {}, L{"approval.created", "approval.updated"}, none),
        row("meetings", "会议", "videocam_outlined", "enterprise", "/enterprise/meetings",
            L{"meeting"}, {}, L{"meeting.created", "meeting.updated", "meeting.ended"}, none),
        row("schedule", "日程", "calendar_month_outlined", "enterprise", "/enterprise/schedule",
            L{"schedule"}, {}, L{"schedule.updated", "meeting.updated"}, none),
        row("files", "文件", "folder_outlined", "enterprise", "/enterprise/files", L{"library"}, {},
            L{"file.created", "file.deleted"}, none),
        row("announcements", "公告", "campaign_outlined", "enterprise", "/enterprise/announcements",
            L{"announcement"}, {}, L{"announcement.published", "announcement.withdrawn"}, none),
        row("organization", "组织与权限", "account_tree_outlined", "enterprise",
            "/enterprise/organization", L{"rbac"}, L{"organization.view", "rbac.view"}, {}, none),
        row("subject_planning.workbench", "业务工作台", "dashboard_outlined", "subject_planning",
            "/subject-planning/workbench", L{"dashboard"}, {},
            L{"plan.updated", "payment.updated", "schedule.updated", "lesson.updated",
              "feedback.updated"},
            none),
        row("subject_planning.students", "学生档案", "school_outlined", "subject_planning",
            "/subject-planning/students", L{"student-profile"}, {},
            L{"student.updated", "student.attachment.created"}, none),
        row("subject_planning.goal_decomposition", "目标分解", "track_changes_outlined",
            "subject_planning", "/subject-planning/goals", L{"ai-plan"}, {}, L{"plan.updated"},
            none),
        row("subject_planning.delivery", "交付与调度", "event_available_outlined",
            "subject_planning", "/subject-planning/delivery",
            L{"trial-class", "payment-check", "schedule"}, {},
            L{"schedule.updated", "payment.updated", "lesson.updated"}, none),
        row("subject_planning.classroom", "在线课堂", "cast_for_education_outlined",
            "subject_planning", "/subject-planning/classroom",
            L{"classroom", "homework", "feedback"}, {},
            L{"lesson.updated", "homework.updated", "feedback.updated"}, none),
        row("subject_planning.progress", "服务进度", "timeline_outlined", "subject_planning",
            "/subject-planning/progress", L{"course-progress", "supervision"}, {},
            L{"stage_progress.updated", "supervision.updated"}, none),
        row("subject_planning.supervision", "督学预警", "warning_amber_outlined",
            "subject_planning", "/subject-planning/supervision", L{"supervision"}, {},
            L{"supervision.updated", "homework.updated", "feedback.updated"}, none),
        row("subject_planning.resources", "资料库", "library_books_outlined", "subject_planning",
            "/subject-planning/resources", L{"library"}, {},
            L{"resource.created", "resource.updated", "resource.deleted"}, none),
        row("subject_planning.reports", "周报月报", "summarize_outlined", "subject_planning",
            "/subject-planning/reports", L{"reports"}, {}, L{"lesson.updated", "feedback.updated"},
            none),
        row("subject_planning.finance", "财务核算", "account_balance_wallet_outlined",
            "subject_planning", "/subject-planning/finance", L{"finance"}, {},
            L{"payment.updated", "lesson.updated", "feedback.updated"}, none),
        row("subject_planning.training", "教研培训", "model_training_outlined", "subject_planning",
            "/subject-planning/training", L{"teacher-training"}, {}, L{"training.updated"}, none),
    };
}

using TextSet = QSet<QString>;

// Any value as a set of texts: a list by its elements, a map by its keys that are exactly true,
// any other value by its text split at ",".
TextSet textSet(const JsonValue& value)
{
    // For example ["crm", " approval "], {"crm": true, "approval": true, "meeting": false} and
    // "crm, approval" all give the set {crm, approval}.
    TextSet out;
    // An absent field ends here as an empty set, which openOrHoldsAny() later reads as "no limit".
    if (value.is_null())
        return out;
    if (const auto* array = value.if_array()) {
        for (const JsonValue& element : *array) {
            QString text = textOf(element).trimmed();
            if (!text.isEmpty())
                out.insert(std::move(text));
        }
        return out;
    }
    if (const auto* object = value.if_object()) {
        for (const auto& entry : *object) {
            // A number or a text such as "true" does not count as a set flag.
            if (entry.value().is_bool() && entry.value().get_bool()) {
                QString key = toQString(entry.key()).trimmed();
                if (!key.isEmpty())
                    out.insert(std::move(key));
            }
        }
        return out;
    }
    const QString text = textValue(value);
    if (text.isEmpty())
        return out;
    for (const QString& piece : text.split(u','))
        out.insert(piece.trimmed());
    return out;
}

// The first of `candidates` that is present and not null.
const JsonValue& firstPresent(std::initializer_list<const JsonValue*> candidates)
{
    // Only null is passed over: an empty list or an empty text counts as present and stops the
    // search. The result refers to one of the candidates, so it must not outlive the JSON it came
    // from.
    for (const JsonValue* value : candidates) {
        if (!value->is_null())
            return *value;
    }
    return jsonNull();
}

const JsonValue& fieldOf(const JsonObject* object, std::string_view key)
{
    // Lets callers read a field of an optional section without checking the section first: a null
    // object reads as a null value.
    return object ? field(*object, key) : jsonNull();
}

// Matching is exact and case-sensitive. Empty `keys` or an empty `set` gives false, so callers
// that mean "nothing demanded" must test for emptiness themselves.
bool holdsAny(const TextSet& set, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (set.contains(key))
            return true;
    }
    return false;
}

// What the resolver derives from the user and the workspace once per resolve().
struct AccessContext
{
    // This set and the next two are the licence limits; a module must pass all three, and an empty
    // one limits nothing.
    TextSet platformAuthorized;
    TextSet tenantEnabled;
    TextSet available;
    // Unlike the licence sets, an empty set here satisfies no demand; the same goes for
    // dataScopes.
    TextSet permissions;
    TextSet dataScopes;
    TextSet verticalPacks;
    bool showLocked = true;
    bool hideUnauthorized = false;
    bool administrator = false;
};

AccessContext deriveContext(const JsonObject& user, const SectionedDocument& workspace)
{
    AccessContext c;
    // Either section may be missing, leaving a null pointer that fieldOf() accepts.
    const JsonObject* ts = objectOrNull(field(workspace, "tenantSettings"));
    const JsonObject* authorization = objectOrNull(field(workspace, "workspaceAuthorization"));

    // The first source present wins and the others are ignored, not merged. With only
    // tenantSettings.enabledModules = ["crm"] given, this set, tenantEnabled and available all
    // become {crm}.
    c.platformAuthorized = textSet(firstPresent(
        {&field(workspace, "platformAuthorizedModules"), &field(workspace, "authorizedModules"),
         &fieldOf(ts, "authorizedModules"), &fieldOf(ts, "enabledModules")}));
    c.tenantEnabled = textSet(fieldOf(ts, "enabledModules"));
    c.available = textSet(
        firstPresent({&field(workspace, "availableModules"), &fieldOf(ts, "enabledModules")}));

    // Here the sources add up: a permission granted in any one of these fields counts, and an
    // empty field takes nothing away.
    for (const JsonValue* value :
         {&field(user, "permissions"), &field(user, "permissionCodes"),
          &field(workspace, "permissions"), &field(workspace, "userPermissions"),
          &fieldOf(authorization, "actionIds")})
        c.permissions.unite(textSet(*value));
    for (const JsonValue* value :
         {&field(user, "dataScope"), &field(user, "dataScopes"), &field(workspace, "dataScope"),
          &field(workspace, "dataScopes"), &field(user, "permissionScope"),
          &fieldOf(authorization, "dataScope")})
        c.dataScopes.unite(textSet(*value));

    c.verticalPacks = textSet(field(workspace, "verticalPacks"));
    c.verticalPacks.unite(textSet(fieldOf(ts, "verticalPacks")));
    // Holding one of these features brings in the tutoring pack even if verticalPacks does not
    // name it. "schedule" and "library" are not listed because enterprise rows use them too: a
    // workspace licensed for just those two does not gain the pack.
    static const QStringList kSubjectPlanningFeatures{
        QStringLiteral("student-profile"), QStringLiteral("trial-class"),
        QStringLiteral("ai-paper"),        QStringLiteral("ai-plan"),
        QStringLiteral("payment-check"),   QStringLiteral("classroom"),
        QStringLiteral("homework"),        QStringLiteral("feedback"),
        QStringLiteral("course-progress"), QStringLiteral("supervision")};
    if (holdsAny(c.platformAuthorized, kSubjectPlanningFeatures)
        || holdsAny(c.tenantEnabled, kSubjectPlanningFeatures)
        || holdsAny(c.available, kSubjectPlanningFeatures))
        c.verticalPacks.insert(QStringLiteral("subject_planning"));

    const JsonValue& showLocked = fieldOf(ts, "showLockedModules");
    // Locked modules stay visible unless the setting is exactly the boolean false; a missing value
    // or the text "false" leaves them shown. The hide setting below works the other way round and
    // needs an exact true.
    c.showLocked = !(showLocked.is_bool() && !showLocked.get_bool());
    const JsonValue& hide = fieldOf(ts, "hideUnauthorizedModules");
    c.hideUnauthorized = hide.is_bool() && hide.get_bool();
    const QString role = textValue(field(user, "role"));
    c.administrator = role == u"tenant_admin" || role == u"admin";
    return c;
}

// Suited to licence sets, where no list means no limit. Permissions and data scopes go through
// holdsAny() directly, since there an empty set must not grant access.
bool openOrHoldsAny(const TextSet& set, const QStringList& keys)
{
    return set.isEmpty() || holdsAny(set, keys);
}

// The order of the checks matters: platform first, then the core shortcut, then the pack, and only
// then licences and permissions. Failing the platform or pack check always hides the module;
// failing a later one may leave it visible as locked.
ModuleAccessState resolveOne(const AppModuleDefinition& d, const AccessContext& c)
{
    if (!d.platforms.contains(QStringLiteral("windows")))
        return ModuleAccessState::hidden;
    if (d.core)
        return ModuleAccessState::enabled;
    // Neither showLocked nor the administrator role overrides a missing pack.
    if (d.verticalPack && !c.verticalPacks.contains(*d.verticalPack))
        return ModuleAccessState::hidden;
    // A row without features is licensed by its own id, so `keys` is never empty and the licence
    // checks below always have something to look for.
    const QStringList keys = d.features.isEmpty() ? QStringList{d.id} : d.features;
    // Each licence set needs one of the keys, not necessarily the same one: for keys trial-class,
    // payment-check and schedule, a platform set {trial-class} and a tenant set {schedule} both
    // pass. An administrator skips the permission and data scope checks but not the licence sets.
    bool passes = openOrHoldsAny(c.platformAuthorized, keys)
        && openOrHoldsAny(c.tenantEnabled, keys) && openOrHoldsAny(c.available, keys)
        && (c.administrator || d.permissions.isEmpty() || holdsAny(c.permissions, d.permissions))
        && (c.administrator || d.dataScopes.isEmpty() || holdsAny(c.dataScopes, d.dataScopes));
    // Tests only that the required id is in the table, not that the required module is itself
    // enabled for this user.
    for (const QString& required : d.requires_)
        passes = passes && findAppModule(required) != nullptr;
    if (passes)
        return ModuleAccessState::enabled;
    // Either setting alone is enough to hide; with both at their defaults the module is shown as
    // locked.
    return (c.hideUnauthorized || !c.showLocked) ? ModuleAccessState::hidden
                                                 : ModuleAccessState::locked;
}

}  // namespace

QString toString(ModuleAccessState state)
{
    switch (state) {
    case ModuleAccessState::enabled:
        return QStringLiteral("ModuleAccessState.enabled");
    case ModuleAccessState::locked:
        return QStringLiteral("ModuleAccessState.locked");
    // Shares the return after the switch, so a value outside the enumerators also yields the
    // hidden text.
    case ModuleAccessState::hidden:
        break;
    }
    return QStringLiteral("ModuleAccessState.hidden");
}

const std::vector<AppModuleDefinition>& appModuleDefinitions()
{
    // Built once, on the first call, and kept until the program ends. buildTable() must therefore
    // not call this function or findAppModule(), which would re-enter the initialisation.
    static const std::vector<AppModuleDefinition> table = buildTable();
    return table;
}

// A linear search with an exact, case-sensitive match. The pointer refers into the static table,
// so callers must not delete it.
const AppModuleDefinition* findAppModule(const QString& id)
{
    for (const auto& definition : appModuleDefinitions()) {
        if (definition.id == id)
            return &definition;
    }
    return nullptr;
}

AppModuleResolver::AppModuleResolver(JsonObject user, JsonObject workspace)
    : m_user(std::move(user)),
      m_workspace(std::make_shared<const SectionedDocument>(std::move(workspace)))
{ }

// A null document is replaced by an empty one, so resolve() can dereference m_workspace without a
// check.
AppModuleResolver::AppModuleResolver(JsonObject user, WorkspaceDocument workspace)
    : m_user(std::move(user)),
      m_workspace(workspace ? std::move(workspace) : std::make_shared<const SectionedDocument>())
{ }

// Must list each top-level key that deriveContext() reads from the workspace; add a key here
// whenever a new one is read there. Fields read from the user object do not belong here.
const std::vector<std::string_view>& AppModuleResolver::documentSections()
{
    static const std::vector<std::string_view> kSections = {"tenantSettings",
                                                            "workspaceAuthorization",
                                                            "platformAuthorizedModules",
                                                            "authorizedModules",
                                                            "availableModules",
                                                            "permissions",
                                                            "userPermissions",
                                                            "dataScope",
                                                            "dataScopes",
                                                            "verticalPacks"};
    return kSections;
}

// Nothing is cached: every call derives the context anew. For an empty workspace and a user
// without role or permissions, "customers" comes out enabled, "organization" locked for want of a
// permission, and the subject_planning rows hidden for want of the pack.
std::vector<ResolvedAppModule> AppModuleResolver::resolve() const
{
    const AccessContext context = deriveContext(m_user, *m_workspace);
    std::vector<ResolvedAppModule> out;
    out.reserve(appModuleDefinitions().size());
    // The entries point into the static table, not into this resolver, so they stay valid after it
    // is destroyed.
    for (const auto& definition : appModuleDefinitions())
        out.push_back({&definition, resolveOne(definition, context)});
    return out;
}

}  // namespace taliro
