/*
 * Checks the fixed table of application modules and the rules that decide whether a module is
 * enabled, locked or hidden for a user and a workspace. The resolver takes the user and a
 * workspace document and returns one state per table row, in table order. The main test normalises
 * its JSON first, resolves it and compares chosen id=state pairs. Several checks rely on positions
 * in the table: rows 0 to 6 are core, 7 to 13 belong to no pack, and 14 to 24 belong to the
 * tutoring pack.
 */
#include "core/contracts/workspace_bootstrap_contract.h"
#include "core/modules/app_module.h"
#include "json_fixture.h"

#include <QSet>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

// "id=state" for every module whose state is not `usual`, sorted by table order.
QMap<QString, QString> states(const JsonObject& user, const JsonObject& workspace)
{
    // Holds every module, ordered by id rather than by table position. Two modules with the same
    // id would merge into one entry, which the count check in resolve() would notice.
    QMap<QString, QString> out;
    for (const auto& resolved : AppModuleResolver(user, workspace).resolve()) {
        // Cuts the prefix off the name: "ModuleAccessState.enabled" becomes "enabled".
        const QString state = toString(resolved.state).section(u'.', 1);
        out.insert(resolved.definition->id, state);
    }
    return out;
}

}  // namespace

class AppModuleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableShape();
    void resolve_data();
    void resolve();
    void coreAlwaysEnabled();
    void sharedDocumentIsNotCopied();
    void stateNames();
};

// Pins the layout of the table row by row, then spot-checks single modules. Adding or moving a row
// means updating the counts and boundaries here and in coreAlwaysEnabled().
void AppModuleTest::tableShape()
{
    const auto& table = appModuleDefinitions();
    QCOMPARE(table.size(), size_t(25));
    QStringList ids, icons;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& d = table[i];
        ids << d.id;
        icons << d.iconName;
        // Core and primary coincide in this table: the first seven rows are both, the others
        // neither.
        const bool coreRow = i < 7;
        QCOMPARE(d.core, coreRow);
        QCOMPARE(d.primary, coreRow);
        // The last 11 rows, 14 to 24, carry a vertical pack, and it is the same one for all of
        // them.
        QCOMPARE(d.verticalPack.has_value(), i >= 14);
        if (d.verticalPack)
            QCOMPARE(*d.verticalPack, QStringLiteral("subject_planning"));
        QCOMPARE(d.platforms, (QStringList{"windows", "android", "ios"}));
        QVERIFY(d.dataScopes.isEmpty() && d.requires_.isEmpty());
        QVERIFY(!d.iconName.isEmpty());
        // Compares addresses: the lookup must return the table's own entry, not a copy. If two
        // rows shared an id, one of them would fail here.
        QCOMPARE(findAppModule(d.id), &d);
    }
    // The set drops duplicates, so 25 means that no two modules share an icon.
    QCOMPARE(QSet<QString>(icons.begin(), icons.end()).size(), 25);
    // The seven core modules plus customers, the first one that can be locked.
    QCOMPARE(ids.mid(0, 8),
             (QStringList{"messages", "contacts", "tasks", "notifications", "module_center",
                          "ai_workspace", "personal", "customers"}));
    QCOMPARE(icons.mid(0, 8),
             (QStringList{"chat_bubble_outline", "contacts_outlined", "task_alt_outlined",
                          "notifications_none", "grid_view_outlined", "auto_awesome_outlined",
                          "person_outline", "people_alt_outlined"}));
    QCOMPARE(ids.last(), QStringLiteral("subject_planning.training"));
    const auto* delivery = findAppModule(QStringLiteral("subject_planning.delivery"));
    QVERIFY(delivery);
    QCOMPARE(delivery->label, QStringLiteral("交付与调度"));
    QCOMPARE(delivery->route, QStringLiteral("/subject-planning/delivery"));
    QCOMPARE(delivery->features, (QStringList{"trial-class", "payment-check", "schedule"}));
    const auto* organization = findAppModule(QStringLiteral("organization"));
    QCOMPARE(organization->permissions, (QStringList{"organization.view", "rbac.view"}));
    QCOMPARE(findAppModule(QStringLiteral("messages"))->badgeKey,
             std::optional<QString>(QStringLiteral("messages")));
    QCOMPARE(findAppModule(QStringLiteral("contacts"))->badgeKey, std::nullopt);
    QCOMPARE(findAppModule(QStringLiteral("meetings"))->events,
             (QStringList{"meeting.created", "meeting.updated", "meeting.ended"}));
    QCOMPARE(findAppModule(QStringLiteral("ai_workspace"))->category, QStringLiteral("ai"));
    // An unknown id gives a null pointer, so callers have to check before using the result.
    QCOMPARE(findAppModule(QStringLiteral("nope")), nullptr);
}

// Each row varies where a module list, pack or permission comes from. Lists use feature keys such
// as "crm", "meeting" and "approval", which open the modules customers, meetings and approvals.
void AppModuleTest::resolve_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("workspace");
    // id=state pairs that must hold; modules not named are not checked.
    QTest::addColumn<QStringList>("expected");

    // Having no list at all means no restriction, but modules of a pack also need that pack to be
    // present. Organization is open here because the teacher has organization.view.
    QTest::newRow("no lists: enterprise enabled, tutoring hidden")
        << R"({"role":"teacher","permissions":["organization.view"]})"
        << R"({})"
        << QStringList{"customers=enabled", "approvals=enabled", "organization=enabled",
                       "subject_planning.workbench=hidden", "subject_planning.training=hidden"};
    QTest::newRow("no lists, pack named")
        << R"({})"
        << R"({"verticalPacks":["subject_planning"]})"
        << QStringList{"subject_planning.workbench=enabled", "subject_planning.finance=enabled"};
    QTest::newRow("tenant pack as one text")
        << R"({})"
        << R"({"tenantSettings":{"verticalPacks":"subject_planning"}})"
        << QStringList{"subject_planning.reports=enabled"};
    // "classroom" brings in the whole pack, so workbench passes the pack check. It is still not on
    // the list, which makes it locked rather than hidden.
    QTest::newRow("tutoring feature in a list adds the pack")
        << R"({})"
        << R"({"availableModules":["classroom","crm"]})"
        << QStringList{"subject_planning.classroom=enabled", "subject_planning.workbench=locked",
                       "customers=enabled", "meetings=locked"};
    // The text is split at the comma and trimmed. Since a list now exists, approvals, which it
    // does not name, is locked.
    QTest::newRow("enabledModules as one text")
        << R"({})"
        << R"({"tenantSettings":{"enabledModules":"crm, meeting"}})"
        << QStringList{"customers=enabled", "meetings=enabled", "approvals=locked"};
    // Only a key whose value is the boolean true counts; both false and the text "true" leave the
    // module locked.
    QTest::newRow("enabledModules as a map")
        << R"({})"
        << R"({"tenantSettings":{"enabledModules":{"crm":true,"meeting":false,"approval":"true"}}})"
        << QStringList{"customers=enabled", "meetings=locked", "approvals=locked"};
    // The workspace's own list is used and the tenant's is not merged in. Otherwise crm would open
    // customers.
    QTest::newRow("availability comes from the workspace before the tenant")
        << R"({})"
        << R"({"availableModules":["approval"],"tenantSettings":{"authorizedModules":["approval","crm"]}})"
        << QStringList{"approvals=enabled", "customers=locked"};
    QTest::newRow("platform authorisation before tenant settings")
        << R"({})"
        << R"({"platformAuthorizedModules":["crm"],"authorizedModules":["meeting"]})"
        << QStringList{"customers=enabled", "meetings=locked"};
    // Null counts as not given, unlike the list in the row above, so authorizedModules decides.
    QTest::newRow("null platform list falls to the next")
        << R"({})"
        << R"({"platformAuthorizedModules":null,"authorizedModules":["meeting"]})"
        << QStringList{"customers=locked", "meetings=enabled"};
    // Authorised and available modules are separate sets, and a module needs both. crm is only in
    // the first, meeting is in both.
    QTest::newRow("every module set must hold a key")
        << R"({})"
        << R"({"authorizedModules":["crm","meeting"],"availableModules":["meeting"]})"
        << QStringList{"customers=locked", "meetings=enabled"};
    // Being listed is not enough for organization: "rbac" is available, but the user has neither
    // organization.view nor rbac.view.
    QTest::newRow("organization: teacher without permission")
        << R"({"role":"teacher","permissions":["tasks.view"]})"
        << R"({"availableModules":["rbac"]})" << QStringList{"organization=locked"};
    // The role is trimmed before it is compared, and an admin needs no permission entry.
    QTest::newRow("organization: admin passes")
        << R"({"role":" admin ","permissions":[]})"
        << R"({"availableModules":["rbac"]})" << QStringList{"organization=enabled"};
    QTest::newRow("organization: tenant admin passes")
        << R"({"role":"tenant_admin"})"
        << R"({})" << QStringList{"organization=enabled"};
    // This row and the next two take the permission from other places: the authorisation's
    // actionIds, a comma-separated text on the user, and a map in the workspace.
    QTest::newRow("organization: permission from the authorisation")
        << R"({"role":"teacher"})"
        << R"({"workspaceAuthorization":{"actionIds":["rbac.view"]}})"
        << QStringList{"organization=enabled"};
    QTest::newRow("organization: permission codes of the user")
        << R"({"role":"teacher","permissionCodes":"rbac.view, x"})"
        << R"({})" << QStringList{"organization=enabled"};
    QTest::newRow("organization: workspace user permissions")
        << R"({"role":"teacher"})"
        << R"({"userPermissions":{"organization.view":true}})"
        << QStringList{"organization=enabled"};
    // Modules missing from the list are normally locked; this switch turns them into hidden ones
    // and leaves the listed ones alone.
    QTest::newRow("hideUnauthorizedModules true hides")
        << R"({})"
        << R"({"tenantSettings":{"enabledModules":["crm"],"hideUnauthorizedModules":true}})"
        << QStringList{"customers=enabled", "approvals=hidden", "meetings=hidden"};
    // The switch has to be a real boolean. The text "true" leaves the default, locked.
    QTest::newRow("hideUnauthorizedModules as text is not true")
        << R"({})"
        << R"({"tenantSettings":{"enabledModules":["crm"],"hideUnauthorizedModules":"true"}})"
        << QStringList{"approvals=locked"};
    QTest::newRow("showLockedModules false hides")
        << R"({})"
        << R"({"tenantSettings":{"enabledModules":["crm"],"showLockedModules":false}})"
        << QStringList{"customers=enabled", "approvals=hidden"};
    // Only an explicit false hides locked modules; null behaves like an absent setting.
    QTest::newRow("showLockedModules null keeps locked")
        << R"({})"
        << R"({"tenantSettings":{"enabledModules":["crm"],"showLockedModules":null}})"
        << QStringList{"approvals=locked"};
    // The two reasons give different states: a missing pack hides a module, while a missing list
    // entry only locks it.
    QTest::newRow("pack missing hides tutoring even when locked ones are shown")
        << R"({})"
        << R"({"availableModules":["crm"]})"
        << QStringList{"subject_planning.students=hidden", "approvals=locked"};
    // The empty text, null and 7 open nothing, yet the list still counts as a restriction, so
    // approvals is locked.
    QTest::newRow("list entries are trimmed, empty text in a list ignored")
        << R"({})"
        << R"({"availableModules":[" crm ","",null,7]})"
        << QStringList{"customers=enabled", "approvals=locked"};
    // A blank text is treated as no list, not as a list that allows nothing.
    QTest::newRow("empty text means no restriction")
        << R"({})"
        << R"({"availableModules":"  "})" << QStringList{"approvals=enabled"};
    // The crm list alone would lock approvals, as in the rows above. The empty moduleIds of the
    // authorisation lifts that restriction.
    QTest::newRow("normalised empty module list is no restriction")
        << R"({})"
        << R"({"workspaceAuthorization":{"moduleIds":[]},"availableModules":["crm"]})"
        << QStringList{"approvals=enabled"};
}

void AppModuleTest::resolve()
{
    QFETCH(QString, user);
    QFETCH(QString, workspace);
    QFETCH(QStringList, expected);
    // The resolver always sees the normalised document, as the root hands it over.
    const JsonObject doc = normalizeWorkspaceBootstrap(*tryParseJson(workspace.toStdString()));
    const auto got = states(fixtureObject(user.toUtf8().constData()), doc);
    // Checked for every row: the resolver reports all modules, hidden ones included, instead of
    // leaving them out.
    QCOMPARE(got.size(), 25);
    for (const QString& pair : expected) {
        // Splits the pair at the equals sign. An id missing from the result is reported by name
        // before its state is compared.
        const QString id = pair.section(u'=', 0, 0);
        QVERIFY2(got.contains(id), qPrintable(id));
        // Compares the whole pair so that a failure prints the module's id next to its state.
        QCOMPARE(id + u'=' + got.value(id), pair);
    }
}

// Uses the strictest settings: every list names only a key that opens no module, and both switches
// ask for hiding. Core modules must stay enabled, and all others end up hidden.
void AppModuleTest::coreAlwaysEnabled()
{
    const JsonObject workspace = fixtureObject(
        R"({"platformAuthorizedModules":["nothing"],"availableModules":["nothing"],
            "tenantSettings":{"enabledModules":["nothing"],"hideUnauthorizedModules":true,"showLockedModules":false}})");
    const auto resolved = AppModuleResolver(JsonObject{}, workspace).resolve();
    QCOMPARE(resolved.size(), size_t(25));
    for (size_t i = 0; i < resolved.size(); ++i) {
        // Result i points at table entry i itself, so callers may rely on the order and on the
        // definition's address.
        QCOMPARE(resolved[i].definition, &appModuleDefinitions()[i]);
        // States are compared by name, so a failure shows readable text. The boundary of 7 is the
        // end of the core rows.
        QCOMPARE(toString(resolved[i].state),
                 toString(i < 7 ? ModuleAccessState::enabled : ModuleAccessState::hidden));
    }
}

// A workspace document can be large, so the resolver should share it instead of copying it.
void AppModuleTest::sharedDocumentIsNotCopied()
{
    auto document = std::make_shared<const SectionedDocument>(
        fixtureObject(R"({"availableModules":["crm"]})"));
    const auto* before = document.get();
    AppModuleResolver resolver(JsonObject{}, document);
    // One owner is this test and the other the resolver. A count of 1 would mean the resolver
    // holds no share of this document.
    QCOMPARE(document.use_count(), 2);
    QCOMPARE(document.get(), before);
    const auto resolved = resolver.resolve();
    // Shows that the shared document is really read: row 7, customers, is opened by crm, while row
    // 8 is not on the list and is locked.
    QCOMPARE(toString(resolved[7].state), toString(ModuleAccessState::enabled));
    QCOMPARE(toString(resolved[8].state), toString(ModuleAccessState::locked));
}

// The names include the type prefix. states() depends on this form, as it takes the part after the
// dot.
void AppModuleTest::stateNames()
{
    QCOMPARE(toString(ModuleAccessState::enabled), QStringLiteral("ModuleAccessState.enabled"));
    QCOMPARE(toString(ModuleAccessState::locked), QStringLiteral("ModuleAccessState.locked"));
    QCOMPARE(toString(ModuleAccessState::hidden), QStringLiteral("ModuleAccessState.hidden"));
}

QTEST_GUILESS_MAIN(AppModuleTest)
#include "app_module_test.moc"
