// The AI management dialog over a large tenant, offscreen, against the fake gateway on the
// loopback address, one run:
//
//   QT_QPA_PLATFORM=offscreen build/bench/ai/ai_management_bench [employees, default 2000]
//
// The tenant: N employees (a tenth of them also in the document as students, who are left out),
// 20 enterprise agents, N/10 departments and N/10 positions, 20 user grants per employee and a
// grant per subject and agent in every fifth subject, served as the administration answer.
//
// - bare parse: Boost.JSON of the answer's bytes, the baseline of every ratio;
// - decoding: what loadAdmin does with the answer's bytes (checks, parse into its arena, snapshot);
// - loadAdmin over the loopback (request, answer, decoding), for reference;
// - first paint: a new dialog, its load and the painted first screen; quoted whole and from the
//   moment the answer has arrived (the client's own work: decoding, controller, dialog, paint);
// - a reload after one toggle: a user grant switched in an opened tile until the dialog shows
//   the reloaded snapshot painted; quoted whole and from the answer's arrival; the tiles are
//   counted before and after (none may be rebuilt);
// - the same tenant with ten times the employees (grants and subjects along).
// Each figure is the best of a few rounds.

#include "core/ai/ai_admin_snapshot.h"
#include "core/ai/kestrova_ai_service.h"
#include "core/json/json.h"
#include "features/ai/ai_management_panel.h"
#include "features/ai/ai_management_tile.h"

#include "bench_timing.h"
#include "fake_kestrova_gateway.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QTest>

#include <boost/json.hpp>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

using namespace taliro;
using namespace taliro::ai;
using taliro::testing::FakeKestrovaGateway;
using taliro::testing::waitForTask;

namespace {

constexpr int kAgents = 20;
// Grants walk round the agents from the employee's own number, so a user gets no agent twice only
// while this stays at or below kAgents. At 20 of 20, an employee has exactly one grant for each
// agent.
constexpr int kGrantsPerEmployee = 20;
constexpr int kRounds = 3;

const char* const kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const char* const kGiven[] = {"晓明", "雨涵", "子轩", "梓萱", "浩然", "欣怡", "俊杰", "思远"};

std::string id(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

// Holds the administration answer in two forms with the same content: the text for the timed parse
// and decoding, the object for the fake gateway to serve. The bootstrap document goes straight to
// the dialog and is never part of the timed answer.
struct Tenant
{
    int employees = 0;
    std::string adminText;  // the administration answer, as served
    JsonObject admin;
    WorkspaceDocument bootstrap;
};

// Builds the data from counters alone, without randomness, so two runs with the same count measure
// the same tenant. Grants, policies, users and subjects refer to one another through the ids that
// id() makes, so the prefixes "u", "d", "p" and "agent-" must agree between the loops.
Tenant makeTenant(int employees)
{
    Tenant tenant;
    tenant.employees = employees;
    // At least one subject, because the employees are spread with u % subjects below, which must
    // not divide by zero. 2000 employees give 200 departments and 200 positions.
    const int subjects = std::max(1, employees / 10);

    JsonArray agents;
    for (int a = 0; a < kAgents; ++a)
        agents.push_back(
            JsonObject{{"id", id("agent-", a)},
                       {"name", "企业智能体" + std::to_string(a)},
                       {"version", a % 3 + 1},
                       {"enterprise_enabled", a % 5 == 4 ? 0 : 1},
                       {"credit_multiplier", 1.0 + a % 4 * 0.5},
                       {"supplement_prompt", a % 2 ? "回答时引用公司制度的条款编号。" : ""}});
    JsonArray userGrants;
    // The cast comes before the product so that it is computed as std::size_t rather than int.
    userGrants.reserve(std::size_t(employees) * kGrantsPerEmployee);
    for (int u = 0; u < employees; ++u) {
        // A grant is off when u + g is a multiple of 3. For u1 and g = 1 the agent is (1 + 1) % 20
        // = 2 and 2 % 3 is not 0, so u1 starts with agent-2 switched on; measure() toggles just
        // this pair.
        for (int g = 0; g < kGrantsPerEmployee; ++g)
            userGrants.push_back(JsonObject{{"user_id", id("u", u)},
                                            {"agent_id", id("agent-", (u + g) % kAgents)},
                                            {"enabled", (u + g) % 3 ? 1 : 0},
                                            {"updated_at", "2026-12-01T08:30:00Z"}});
    }
    JsonArray subjectGrants;
    // With 200 subjects this visits 40 of them and adds 40 * 20 * 2 = 1600 grants. Departments
    // have the odd agents on and positions the even ones, so the two kinds never agree on an
    // agent.
    for (int s = 0; s < subjects; s += 5) {
        for (int a = 0; a < kAgents; ++a) {
            subjectGrants.push_back(JsonObject{{"subject_type", "department"},
                                               {"subject_id", id("d", s)},
                                               {"agent_id", id("agent-", a)},
                                               {"enabled", a % 2}});
            subjectGrants.push_back(JsonObject{{"subject_type", "position"},
                                               {"subject_id", id("p", s)},
                                               {"agent_id", id("agent-", a)},
                                               {"enabled", (a + 1) % 2}});
        }
    }
    JsonArray policies;
    for (int u = 0; u < employees; u += 4)
        policies.push_back(JsonObject{{"user_id", id("u", u)},
                                      {"enabled", 1},
                                      {"daily_credit_limit", 200},
                                      {"monthly_credit_limit", 4000},
                                      {"allow_tools", 1},
                                      {"allow_computer", 0},
                                      {"allow_files", 1}});
    JsonArray usage;
    for (int i = 0; i < 45; ++i)
        usage.push_back(JsonObject{{"model_id", "nuvi-pro"},
                                   {"capability_type", "chat"},
                                   {"user_id", id("u", i)},
                                   {"credits_used", 3 + i % 7},
                                   {"created_at", "2026-12-15T09:00:00Z"}});
    const JsonObject admin{
        {"wallet",
         JsonObject{{"total", 500000}, {"used", 123456}, {"remaining", 376544}, {"frozen", 0}}},
        {"agents", std::move(agents)},
        {"usage", std::move(usage)},
        {"usageSummary",
         JsonObject{{"byModel", JsonArray{JsonObject{{"key", "nuvi-pro"}, {"credits", 9000}}}}}},
        {"userGrants", std::move(userGrants)},
        {"subjectGrants", std::move(subjectGrants)},
        {"userPolicies", std::move(policies)},
        {"scopes", JsonArray{"ai_usage_view", "ai_agent_manage", "ai_credit_manage"}}};
    tenant.admin = admin;
    // Serialized from the object the gateway will serve, so the parse baseline and the loopback
    // load work on the same content and their ratio is meaningful.
    tenant.adminText = boost::json::serialize(admin);

    JsonArray users;
    for (int u = 0; u < employees; ++u) {
        // Family and given names repeat after 80 employees; the number at the end keeps the names
        // distinct. For u = 123 the parts are kFamily[3], kGiven[12 % 8 = 4] and "123".
        const std::string name
            = std::string(kFamily[u % 10]) + kGiven[(u / 10) % 8] + std::to_string(u);
        // The department and the position take the same number, so those who share a department
        // also share a position: u5 and u205 are both in d5 and p5 when there are 200 subjects.
        users.push_back(JsonObject{{"id", id("u", u)},
                                   {"name", name},
                                   {"roleName", u % 50 == 0 ? "部门负责人" : "员工"},
                                   {"role", "staff"},
                                   {"positionId", id("p", u % subjects)},
                                   {"positionName", "岗位" + std::to_string(u % subjects)},
                                   {"departments", JsonArray{id("d", u % subjects)}}});
        // Students have their own "s" ids and appear in no grant or policy. They add a tenth more
        // users that the dialog has to pass over.
        if (u % 10 == 0)
            users.push_back(JsonObject{
                {"id", id("s", u)}, {"name", "学员" + std::to_string(u)}, {"role", "student"}});
    }
    JsonArray departments;
    JsonArray positions;
    for (int s = 0; s < subjects; ++s) {
        departments.push_back(JsonObject{{"id", id("d", s)}, {"name", "部门" + std::to_string(s)}});
        positions.push_back(JsonObject{{"id", id("p", s)}, {"name", "岗位" + std::to_string(s)}});
    }
    tenant.bootstrap = std::make_shared<const SectionedDocument>(
        JsonObject{{"users", std::move(users)},
                   {"departments", std::move(departments)},
                   {"positions", std::move(positions)}});
    return tenant;
}

// The document given to the service carries only the fake gateway's address. It is separate from
// the tenant's bootstrap, which measure() hands to the panel.
std::shared_ptr<KestrovaAiService> serviceOf(const FakeKestrovaGateway& gateway)
{
    auto document = std::make_shared<const SectionedDocument>(JsonObject{
        {"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", fromQString(gateway.baseUrl())}}}});
    return std::make_shared<KestrovaAiService>(document, QStringLiteral("http://127.0.0.1:1"),
                                               QString());
}

// Lays out what changed and paints the dialog as it is shown.
void paint(QWidget* panel)
{
    // Delivers layout requests only, for all widgets, so no timer or network reply can slip into
    // the measured paint. The passes are repeated because handling one request may post another.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // repaint() draws before it returns; update() would only post a paint event, and the clock
    // would stop before the drawing.
    panel->repaint();
}

// Searches all descendants of the panel and keeps the tiles by object name, so tiles with other
// names don't enter the count. The result is a list of bare pointers that the panel's widgets own.
std::vector<AiManagementTile*> tilesOf(QWidget* panel)
{
    std::vector<AiManagementTile*> out;
    for (QObject* child : panel->findChildren<QObject*>()) {
        // The people's and subjects' tiles, which a reload must keep.
        auto* tile = dynamic_cast<AiManagementTile*>(child);
        if (tile
            && (tile->objectName().startsWith(QLatin1String("ai-user-grants-"))
                || tile->objectName().startsWith(QLatin1String("ai-subject-grants-"))))
            out.push_back(tile);
    }
    return out;
}

// Never returns, and callers depend on that: they use a pointer right after the check that calls
// this when it is null.
void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The times start at 1e9 seconds so that the first measured round replaces them through std::min.
// The tile counts are those of the last round, while sameTiles stays false once any round has
// failed it.
struct Figures
{
    double parse = 1e9, decode = 1e9, load = 1e9, firstPaint = 1e9, reload = 1e9;
    double firstPaintClient = 1e9, reloadClient = 1e9;  // from the answer's arrival
    std::size_t tiles = 0;
    std::size_t tilesAfter = 0;
    bool sameTiles = true;
};

// Runs the steps from the smallest to the whole: parse and decoding in memory, then the load over
// the loopback, then the dialog. One gateway and one service serve all rounds, so the untimed
// first load keeps the one-time setup out of the figures.
Figures measure(const Tenant& tenant)
{
    Figures f;
    FakeKestrovaGateway gateway;
    gateway.admin() = tenant.admin;
    const std::shared_ptr<KestrovaAiService> service = serviceOf(gateway);
    waitForTask(service->loadAdmin());  // the token, once

    // Converted before the loop so that copying the text isn't counted as decoding.
    const QByteArray bytes = QByteArray::fromStdString(tenant.adminText);
    const boost::json::storage_ptr blocks = AiAdminSnapshot::recordBlocks();
    // Five rounds instead of three for the two steps that work in memory alone. The clock is read
    // while the results still exist, so freeing them is not part of either figure.
    for (int round = 0; round < kRounds + 2; ++round) {
        auto start = bench::SteadyClock::now();
        const boost::json::value bare = boost::json::parse(tenant.adminText);
        f.parse = std::min(f.parse, bench::secondsSince(start));
        if (!bare.is_object())
            fail("the answer is not an object");

        start = bench::SteadyClock::now();
        const AiAdminSnapshot decoded = AiAdminSnapshot::fromJson(KestrovaAiService::decode(
            GatewayAnswer{200, bytes}, "bench", AiAdminSnapshot::recordStorage(blocks)));
        f.decode = std::min(f.decode, bench::secondsSince(start));
        // A decoder that dropped records would look fast, so the count is checked: 2000 employees
        // must give 40,000 user grants.
        if (decoded.userGrants.size() != std::size_t(tenant.employees) * kGrantsPerEmployee)
            fail("the decoded snapshot lacks grants");
    }
    for (int round = 0; round < kRounds; ++round) {
        const auto start = bench::SteadyClock::now();
        const AiAdminSnapshot loaded = waitForTask(service->loadAdmin());
        f.load = std::min(f.load, bench::secondsSince(start));
    }

    // When the administration answer has arrived (before the service reads it): from there on
    // the time is the client's own (decoding, the controller, the dialog, its paint).
    bench::SteadyClock::time_point arrived;
    // Filtered by path, so the answer to a saved toggle doesn't move the mark. Each administration
    // answer overwrites it: the first paint reads the time of the dialog's own load, the reload
    // figure that of the later one.
    QObject::connect(service->network(), &QNetworkAccessManager::finished,
                     [&arrived](QNetworkReply* reply) {
                         if (reply->url().path().endsWith(QLatin1String("/admin/bootstrap")))
                             arrived = bench::SteadyClock::now();
                     });

    const QString user = QStringLiteral("u1");
    const QString agent = QStringLiteral("agent-2");
    for (int round = 0; round < kRounds; ++round) {
        const auto start = bench::SteadyClock::now();
        auto panel = std::make_unique<AiManagementPanel>(service, tenant.bootstrap);
        panel->resize(1080, 720);
        panel->show();
        // No exec() runs here, so the events that finish the load have to be pumped by hand. The
        // loop ends when loading stops, whatever the outcome, hence the check for a snapshot after
        // the figures are taken.
        while (panel->controller()->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        paint(panel.get());
        f.firstPaint = std::min(f.firstPaint, bench::secondsSince(start));
        f.firstPaintClient = std::min(f.firstPaintClient, bench::secondsSince(arrived));
        if (!panel->controller()->snapshot())
            fail("the dialog did not load");

        auto* tile = panel->findChild<AiManagementTile*>(QStringLiteral("ai-user-grants-") + user);
        if (!tile)
            fail("no tile for the user");
        // Opened and painted before the reload's clock starts, so that building and drawing the
        // open tile is not charged to the reload.
        tile->setOpen(true);
        paint(panel.get());
        // The switch is named after both ids, here "ai-user-grant-u1-agent-2"; the tile's name has
        // "grants" and the user alone.
        auto* box
            = panel->findChild<QCheckBox*>(QStringLiteral("ai-user-grant-") + user + u'-' + agent);
        if (!box)
            fail("no switch in the opened tile");
        const bool was = box->isChecked();
        const std::vector<AiManagementTile*> before = tilesOf(panel.get());
        const int revision = panel->controller()->revision();

        const auto reload = bench::SteadyClock::now();
        box->click();
        // Both conditions are needed: loading() may still be false right after the click, while
        // the old revision is in place, and a new revision alone doesn't say that loading has
        // ended.
        while (panel->controller()->revision() == revision || panel->controller()->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        paint(panel.get());
        f.reload = std::min(f.reload, bench::secondsSince(reload));
        f.reloadClient = std::min(f.reloadClient, bench::secondsSince(arrived));

        const std::vector<AiManagementTile*> after = tilesOf(panel.get());
        f.tiles = before.size();
        f.tilesAfter = after.size();
        // Compared as sets of addresses, because the order of the tiles doesn't matter. The old
        // pointers are only compared, never followed, since a rebuilt tile would have left them
        // dangling.
        f.sameTiles = f.sameTiles
            && std::set(before.begin(), before.end()) == std::set(after.begin(), after.end());
        auto* again
            = panel->findChild<QCheckBox*>(QStringLiteral("ai-user-grant-") + user + u'-' + agent);
        // The order matters: box is read only once it is known to be the switch still found in the
        // panel. A rebuilt one may have been deleted.
        if (again != box || box->isChecked() == was)
            fail("the switch was rebuilt or does not show the saved value");
        // Puts the grant back through the service, outside the timing, because the gateway lives
        // on through the rounds. Each round thus toggles from the same starting value.
        waitForTask(service->setUserAgentGrant(user, agent, was));
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that isn't a number reads as 0 and becomes 10. That minimum also ensures that u1, the
    // user whose grant is toggled, exists.
    const int employees = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    const Tenant small = makeTenant(employees);
    // Measured before the large tenant is built, so the small figures are taken without that data
    // in memory.
    const Figures s = measure(small);
    const Tenant large = makeTenant(employees * 10);
    const Figures l = measure(large);

    const auto line = [](const char* what, double seconds, double base, const char* target) {
        std::printf("  %-44s %8.2f ms   %6.2fx the parse%s\n", what, seconds * 1000, seconds / base,
                    target);
    };
    // The pairs hold addresses, and comparing with &small tells which tenant is printed. The
    // targets against the parse are shown for the small one only.
    for (const auto& [tenant, f] : {std::pair{&small, &s}, std::pair{&large, &l}}) {
        const bool first = tenant == &small;
        std::printf("%d employees, %d agents, %d departments and positions, %d user grants: %.2f "
                    "MiB; best of %d rounds\n",
                    tenant->employees, kAgents, std::max(1, tenant->employees / 10),
                    tenant->employees * kGrantsPerEmployee, tenant->adminText.size() / 1048576.0,
                    kRounds);
        std::printf("  %-44s %8.2f ms\n", "bare Boost.JSON parse", f->parse * 1000);
        line("loadAdmin decoding", f->decode, f->parse, first ? "   (target <= 1.3x)" : "");
        line("loadAdmin over the loopback", f->load, f->parse, "");
        line("first paint, whole", f->firstPaint, f->parse, "");
        line("first paint from the answer's arrival", f->firstPaintClient, f->parse,
             first ? "   (target <= 20x)" : "");
        line("reload after one toggle, whole", f->reload, f->parse, "");
        line("reload from the answer's arrival", f->reloadClient, f->parse,
             first ? "   (target <= 2x)" : "");
        std::printf("  tiles before and after the reload: %zu and %zu, %s\n", f->tiles,
                    f->tilesAfter, f->sameTiles ? "the same tiles (none rebuilt)" : "SOME REBUILT");
    }
    // Linear cost would show as about 10x: 50 ms growing to 500 ms prints 10.00x, so the target of
    // 11x leaves a tenth for growth beyond that.
    std::printf("ten times the employees: first paint %.2fx whole (target <= 11x), %.2fx from the "
                "answer's arrival; "
                "reload from the answer's arrival %.2fx\n",
                l.firstPaint / s.firstPaint, l.firstPaintClient / s.firstPaintClient,
                l.reloadClient / s.reloadClient);
    // Only rebuilt tiles make the exit status 1 here; a missed time target is left for the reader
    // of the output to notice.
    return s.sameTiles && l.sameTiles ? 0 : 1;
}
