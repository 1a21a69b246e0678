/*
 * Tests the AI management panel as a real shown widget talking to a fake gateway. A test usually
 * seeds the gateway's JSON, calls PanelFixture::open(), finds widgets by object name, works them,
 * and then checks both what is shown and which requests were recorded. Seeding comes before
 * open(), because open() makes the panel and waits for the first load. Later reloads are followed
 * through the controller's revision and loading flag, or by polling a widget. Dialogs are
 * top-level windows shared by the whole application, so cleanup() removes them between tests.
 */
#include "features/ai/ai_management_panel.h"

#include "core/ai/kestrova_ai_service.h"
#include "ui/toast_widget.h"

#include "fake_kestrova_gateway.h"
#include "wait_for.h"
#include "screenshot_harness.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>

using namespace taliro;
using namespace taliro::ai;
using namespace taliro::testing;

namespace {

// Text that is malformed, or whose root is not an object, gives an empty object. A mistake in a
// JSON literal therefore shows up as missing data in a later check.
JsonObject parse(const char* text)
{
    auto value = tryParseJson(text);
    return value && value->is_object() ? value->get_object() : JsonObject{};
}

// QVERIFY returns only from this helper: a failed save marks the test as failed, but the caller
// runs on.
void savePicture(QWidget* widget, const QString& name)
{
    QVERIFY(taliro::testing::ScreenshotHarness::inScratchFolder().saveNow(widget, name));
}

// A panel over the fake gateway, with a bootstrap of three employees, a student and one department.
struct PanelFixture
{
    // Members are destroyed in reverse order: the panel goes first, then this reference to the
    // service, and the gateway last, so the gateway outlives the panel that uses it.
    FakeKestrovaGateway gateway;
    std::shared_ptr<KestrovaAiService> service;
    std::unique_ptr<AiManagementPanel> panel;

    // `admin` replaces the gateway's whole admin object. The scopes are written afterwards, so
    // they win over a "scopes" entry in that text.
    explicit PanelFixture(const QStringList& scopes, const char* admin = "{}")
    {
        gateway.admin() = parse(admin);
        JsonArray list;
        for (const QString& scope : scopes)
            list.push_back(jsonText(scope));
        gateway.admin()["scopes"] = std::move(list);
        // The service finds the gateway through this section, which is how the panel's requests
        // end up in the fake's record.
        service = std::make_shared<KestrovaAiService>(
            std::make_shared<const SectionedDocument>(
                JsonObject{{"kestrovaIntegration",
                            JsonObject{{"gatewayBaseUrl", fromQString(gateway.baseUrl())}}}}),
            QStringLiteral("http://127.0.0.1:1"), QString());
    }
    // Call this after the gateway is seeded. Replies set up later affect only the reloads, not the
    // first load.
    void open()
    {
        // Only u1 has a position, so p1 is the one position the panel can derive from these users.
        // u3 has the student role and must get no employee tile.
        const JsonObject bootstrap = parse(
            R"({"users":[{"id":"u1","name":"林晓","roleName":"企业负责人","positionId":"p1","positionName":"总经理"},)"
            R"({"id":"u2","name":"周敏","role":"admin"},{"id":"u3","name":"学员","role":"student"}],)"
            R"("departments":[{"id":"d1","name":"教学部"}]})");
        panel = std::make_unique<AiManagementPanel>(
            service, std::make_shared<const SectionedDocument>(bootstrap));
        panel->resize(1080, 720);
        panel->show();
        // This waits for the end of loading, not for success, so a failed first load gets through
        // as well. On a timeout only open() returns; the test itself goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->controller()->loading(), 5000);
    }
    // Searches the whole tree below the panel. The result is null when the name is missing or the
    // widget is not a T; the default T suits plain existence checks.
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return panel->findChild<T*>(name);
    }
    // isVisibleTo() ignores whether the panel's own window is shown, but a hidden parent in
    // between counts. A widget that is merely scrolled out of view still counts as visible, and a
    // missing one gives false.
    bool visible(const QString& name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(panel.get());
    }
    QStringList labelTexts() const
    {
        QStringList out;
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisibleTo(panel.get()))
                out.push_back(label->text());
        return out;
    }
    // Looks among the application's top-level widgets, since a dialog is a window of its own.
    // Hidden dialogs are skipped, so one that was closed but not yet deleted is not returned. The
    // caller does not own the result.
    QDialog* openDialog(const QString& name) const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->isVisible() && dialog->objectName() == name)
                return dialog;
        return nullptr;
    }
};

// A switch driven the way a person or assistive technology does it.
void drive(QCheckBox* box, const QString& input)
{
    if (input == QLatin1String("click")) {
        // The style is asked where the indicator lies, and the click goes to its centre. The
        // centre of a wide check box may be empty space that does not react.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator
            = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    } else if (input == QLatin1String("space")) {
        QTest::keyClick(box, Qt::Key_Space);
    } else {
        // Every other input lands here: "toggle" runs the toggle action, and anything else, such
        // as "press", runs the press action.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(input == QLatin1String("toggle")
                                               ? QAccessibleActionInterface::toggleAction()
                                               : QAccessibleActionInterface::pressAction());
    }
}

// A body that is not a JSON object comes back empty, so the field comparisons that follow fail
// instead of crashing.
JsonObject bodyOf(const RecordedRequest& request)
{
    return parse(request.body.constData());
}

}  // namespace

class AiManagementPanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, when the row's fixture is
    // already gone. Without it, openDialog() could find a dialog left by an earlier row.
    void cleanup()
    {
        // QPointer turns null when its widget is destroyed, which is what the wait below looks
        // for.
        QList<QPointer<QWidget>> dialogs;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget)) {
                dialogs.append(widget);
                // Deferred deletion keeps the walk valid and copes with a dialog that owns another
                // one. The deletion happens while QTRY_VERIFY runs the event loop.
                widget->deleteLater();
            }
        QTRY_VERIFY(std::all_of(dialogs.cbegin(), dialogs.cend(),
                                [](const QPointer<QWidget>& d) { return d.isNull(); }));
    }

    void headerByScopes_data()
    {
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        // The operator holds ai_credit_request too, yet no recharge button is expected: top-up
        // takes its place.
        QTest::newRow("operator") << QStringList{"ai_platform_manage", "ai_credit_manage",
                                                 "ai_credit_request"}
                                  << "TaliroAI平台管理"
                                  << QStringList{"platform-agent-create", "ai-credit-top-up"};
        QTest::newRow("enterprise administrator")
            << QStringList{"ai_credit_request", "ai_usage_view"} << "企业AI与算力管理"
            << QStringList{"ai-recharge-request"};
        // Credit management alone brings the top-up button but keeps the enterprise title, so the
        // title depends on the platform scope and not on the buttons.
        QTest::newRow("top-up only") << QStringList{"ai_credit_manage"} << "企业AI与算力管理"
                                     << QStringList{"ai-credit-top-up"};
        QTest::newRow("no scope") << QStringList{} << "企业AI与算力管理" << QStringList{};
    }
    void headerByScopes()
    {
        QFETCH(QStringList, scopes);
        QFETCH(QStringList, buttons);
        PanelFixture f(scopes);
        f.open();
        // QTEST fetches the "title" column itself, which is why there is no QFETCH for it.
        QTEST(f.find<QLabel>("ai-management-title")->text(), "title");
        QStringList shown;
        // The lists are compared in order, so the data rows must name their buttons in the order
        // used here.
        for (const char* key : {"platform-agent-create", "ai-credit-top-up", "ai-recharge-request"})
            if (f.visible(QString::fromLatin1(key)))
                shown.push_back(QString::fromLatin1(key));
        QCOMPARE(shown, buttons);
    }

    void walletUsageAndCounts()
    {
        JsonArray usage;
        // 45 records against a list that shows 30: the title must count all of them while only 30
        // lines are made.
        for (int i = 0; i < 45; ++i)
            usage.push_back(JsonObject{{"model_id", "m"},
                                       {"capability_type", "chat"},
                                       {"user_id", "u1"},
                                       {"credits_used", i}});
        JsonArray users;
        // One user more than the summary tile shows, so 31 entries must give 30 lines.
        for (int i = 0; i < 31; ++i)
            users.push_back(JsonObject{{"id", fromQString(QStringLiteral("u%1").arg(i))}});
        PanelFixture f({"ai_usage_view"});
        f.gateway.admin()["usage"] = std::move(usage);
        // "byModel" is deliberately not a list. The panel must leave that tile out and still show
        // "byUser".
        f.gateway.admin()["usageSummary"]
            = JsonObject{{"byUser", std::move(users)}, {"byModel", "not a list"}};
        f.open();
        QCOMPARE(f.find<QLabel>("ai-recent-usage-title")->text(), QStringLiteral("近期用量 45 条"));
        QCOMPARE(f.panel->findChildren<QWidget*>("ai-recent-usage-line").size(), 30);
        // No wallet: four cards with "0".
        QStringList cards;
        // The accessible name holds a card's label and value together, so one comparison covers
        // the texts, the zeros and the order of the cards.
        for (QWidget* card : f.panel->findChildren<QWidget*>("ai-metric"))
            cards.push_back(card->accessibleName());
        QCOMPARE(cards,
                 (QStringList{"总算力 0", "已使用 0", "剩余 0", "冻结中 0", "今日消耗 0",
                              "本月消耗 0", "累计消耗 0"}));
        QVERIFY(f.find("ai-usage-summary-byUser"));
        QVERIFY(!f.find("ai-usage-summary-byModel"));
        auto* tile = f.find("ai-usage-summary-byUser");
        // The tile is opened first; its lines are counted afterwards.
        QTest::mouseClick(f.find<QAbstractButton>("ai-usage-summary-byUser-toggle"),
                          Qt::LeftButton);
        int lines = 0;
        // The entries carry only an id, so both token counts fall back to 0. Matching the end of
        // the text picks out the usage lines among the tile's other labels.
        for (QLabel* label : tile->findChildren<QLabel*>())
            lines += label->text().endsWith(QStringLiteral(" 次 · 输入 0 · 输出 0")) ? 1 : 0;
        QCOMPARE(lines, 30);
        savePicture(f.panel.get(), "ai-management-usage.png");
    }

    void grantsAndAssignments()
    {
        // The two agents test how "enabled" is read: a1 has the string "1", a2 a plain false. u2
        // also has a grant of its own that turns a1 off.
        PanelFixture f(
            {"ai_agent_manage"},
            R"({"agents":[{"id":"a1","name":"通用助手","enterprise_enabled":"1"},{"id":"a2","name":"旧助手","enterprise_enabled":false}],)"
            R"("userGrants":[{"user_id":"u2","agent_id":"a1","enabled":0}]})");
        f.open();
        // The enterprise switch does not take the string "1" as on, although the employee switches
        // below do. It is enabled because the scope allows managing agents.
        auto* enterprise = f.find<QCheckBox>("ai-enterprise-agent-switch-a1");
        QVERIFY(enterprise && !enterprise->isChecked() && enterprise->isEnabled());
        // Tiles are shown as they are made, after the layout has run.
        QTRY_VERIFY(f.visible("ai-user-grants-u1"));
        QVERIFY(!f.find("ai-user-grants-u3"));  // students are not employees
        QTRY_VERIFY(f.visible("ai-subject-grants-department-d1"));
        QTRY_VERIFY(f.visible("ai-subject-grants-position-p1"));  // positions from the employees
        // Switches are made when a tile first opens; "1" counts as enabled there.
        QVERIFY(!f.find("ai-user-grant-u1-a1"));
        QTest::mouseClick(f.find<QAbstractButton>("ai-user-grants-u1-toggle"), Qt::LeftButton);
        QTest::mouseClick(f.find<QAbstractButton>("ai-user-grants-u2-toggle"), Qt::LeftButton);
        // u1 has no grant of its own and follows the enterprise setting. u2's own grant with 0
        // wins over it, and a2, which is off for the enterprise, gets no switch at all.
        QVERIFY(f.find<QCheckBox>("ai-user-grant-u1-a1")->isChecked());
        QVERIFY(!f.find<QCheckBox>("ai-user-grant-u2-a1")->isChecked());
        QVERIFY(!f.find("ai-user-grant-u1-a2"));

        // A toggle shows its new value only after the reload, and the tile is the same widget.
        QWidget* tile = f.find("ai-user-grants-u2");
        auto* box = f.find<QCheckBox>("ai-user-grant-u2-a1");
        // click() returns before the event loop can deliver a reply, so the next check sees the
        // switch while its request is still unanswered.
        box->click();
        QVERIFY(!box->isChecked());
        QTRY_VERIFY(f.find<QCheckBox>("ai-user-grant-u2-a1")->isChecked());
        // Comparing pointers proves that the tile and its switch were updated in place, not
        // replaced by equal ones.
        QCOMPARE(f.find("ai-user-grants-u2"), tile);
        QCOMPARE(f.find<QCheckBox>("ai-user-grant-u2-a1"), box);
        // The body is compared byte for byte, so the order of the keys and the boolean type of
        // "enabled" count too.
        QCOMPARE(f.gateway.requestsTo("POST", "/v1/admin/user-agent-grants").last().body,
                 QByteArray(R"({"userId":"u2","agentId":"a1","enabled":true})"));
        savePicture(f.panel.get(), "ai-management-grants.png");
    }

    // Every grant switch, whatever drives it: one request for the other value, the shown value
    // unchanged until the reload has answered, then the server's value, also when the server
    // kept its state.
    void switchesAskAndShowTheServersAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("serverKeeps");
        // These names are the keys of the `cases` map in the test, where at() throws for an
        // unknown one. Five kinds with four inputs and one "server keeps" row each make 25 rows.
        const QStringList kinds{"enterprise", "department", "position", "employee", "employee off"};
        for (const QString& kind : kinds) {
            for (const char* input : {"click", "space", "toggle", "press"})
                QTest::newRow(qPrintable(kind + u' ' + QLatin1String(input)))
                    << kind << QString::fromLatin1(input) << false;
            QTest::newRow(qPrintable(kind + QStringLiteral(" toggle, server keeps")))
                << kind << QStringLiteral("toggle") << true;
        }
    }
    void switchesAskAndShowTheServersAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(bool, serverKeeps);
        // The multiplier of 1.5 is there because the enterprise request must send it back. u2's
        // grant supplies the one switch that starts off.
        PanelFixture f(
            {"ai_agent_manage"},
            R"({"agents":[{"id":"a1","name":"通用助手","enterprise_enabled":true,"credit_multiplier":1.5}],)"
            R"("userGrants":[{"user_id":"u2","agent_id":"a1","enabled":0}]})");
        f.open();
        struct Case
        {
            // `tile` is the tile to open first, empty when the switch stands outside one; `key` is
            // the switch's object name and `path` the endpoint it posts to.
            QString tile, key, path;
            JsonObject body;  // without "enabled"
        };
        const std::map<QString, Case> cases{
            {"enterprise",
             {{},
              "ai-enterprise-agent-switch-a1",
              "/v1/admin/enterprise-agent-grants",
              {{"agentId", "a1"}, {"creditMultiplier", 1.5}}}},
            {"department",
             {"ai-subject-grants-department-d1",
              "ai-subject-grant-department-d1-a1",
              "/v1/admin/subject-agent-grants",
              {{"subjectType", "department"}, {"subjectId", "d1"}, {"agentId", "a1"}}}},
            {"position",
             {"ai-subject-grants-position-p1",
              "ai-subject-grant-position-p1-a1",
              "/v1/admin/subject-agent-grants",
              {{"subjectType", "position"}, {"subjectId", "p1"}, {"agentId", "a1"}}}},
            {"employee",
             {"ai-user-grants-u1",
              "ai-user-grant-u1-a1",
              "/v1/admin/user-agent-grants",
              {{"userId", "u1"}, {"agentId", "a1"}}}},
            {"employee off",
             {"ai-user-grants-u2",
              "ai-user-grant-u2-a1",
              "/v1/admin/user-agent-grants",
              {{"userId", "u2"}, {"agentId", "a1"}}}}};
        const Case& c = cases.at(kind);
        if (!c.tile.isEmpty()) {
            // Tiles appear only after the layout has run, hence the wait. Opening the tile is what
            // makes its switches.
            QTRY_VERIFY(f.find(c.tile + QStringLiteral("-toggle")));
            f.find<QAbstractButton>(c.tile + QStringLiteral("-toggle"))->click();
        }
        auto* box = f.find<QCheckBox>(c.key);
        QVERIFY(box);
        const bool before = box->isChecked();
        // Checks the starting point, so that a wrong initial state is not mistaken for a failed
        // toggle.
        QCOMPARE(before, kind != QLatin1String("employee off"));
        // A fixed reply accepts the POST without changing the fake's data, so the reload brings
        // back the old value.
        if (serverKeeps)
            f.gateway.on("POST", c.path).reply(200, "{}");
        // Holding the loads keeps the moment between the POST and the reload's answer open long
        // enough to inspect. It is set after open(), whose own load would otherwise be held.
        f.gateway.setHoldLoads(true);
        const int revision = f.panel->controller()->revision();

        drive(box, input);
        QTRY_COMPARE(f.gateway.requestsTo("POST", c.path).size(), 1);
        // For "employee off" the switch starts at false, so the request must carry true. Only the
        // expected fields are compared; extra ones in the request would pass.
        JsonObject expected = c.body;
        expected["enabled"] = !before;
        const JsonObject sent = bodyOf(f.gateway.requestsTo("POST", c.path).at(0));
        for (const auto& entry : expected)
            QCOMPARE(textForm(field(sent, entry.key())), textForm(entry.value()));
        // Until the reload has answered the switch shows what the server said before.
        QTRY_COMPARE(f.gateway.heldCount(), 1);
        QCOMPARE(box->isChecked(), before);
        // Assistive technology must be told the same old value that the switch shows.
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->state().checked, before);

        // Holding ends before the held load is released, so a further load would not get stuck.
        f.gateway.setHoldLoads(false);
        QVERIFY(f.gateway.releaseHeld());
        // The higher revision shows that new data has arrived, and the loading flag that the load
        // is over.
        QTRY_VERIFY(f.panel->controller()->revision() > revision
                    && !f.panel->controller()->loading());
        // Looked up again because the reload may have rebuilt the section, which would leave `box`
        // dangling.
        auto* after = f.find<QCheckBox>(c.key);
        QVERIFY(after);
        QCOMPARE(after->isChecked(), serverKeeps ? before : !before);
        // Counted a second time: setting the switch from the server's answer must not itself send
        // another request.
        QCOMPARE(f.gateway.requestsTo("POST", c.path).size(), 1);
    }

    // The policy dialog's switches change in the dialog; "保存" sends them once, and the dialog
    // opened again shows what the server kept.
    void policySwitchesAreSavedOnce_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("serverKeeps");
        for (const char* input : {"click", "space", "toggle", "press"})
            QTest::newRow(input) << QString::fromLatin1(input) << false;
        QTest::newRow("toggle, server keeps") << QStringLiteral("toggle") << true;
    }
    void policySwitchesAreSavedOnce()
    {
        QFETCH(QString, input);
        QFETCH(bool, serverKeeps);
        // No policy is seeded, so the dialog starts from the defaults: tools off, files on.
        PanelFixture f({"ai_agent_manage"},
                       R"({"agents":[{"id":"a1","name":"通用助手","enterprise_enabled":true}]})");
        f.open();
        const QString path = QStringLiteral("/v1/admin/user-ai-policies");
        if (serverKeeps)
            f.gateway.on("POST", path).reply(200, "{}");
        // setChecked(true) leaves an open tile open, where a click would close it on the second
        // call. The dialog is looked up straight after click(), so it must open without blocking.
        const auto openPolicy = [&f]() -> QDialog* {
            f.find<QAbstractButton>("ai-user-grants-u1-toggle")->setChecked(true);
            f.find<QAbstractButton>("ai-user-policy-u1")->click();
            return f.openDialog("ai-user-policy-dialog");
        };
        QTRY_VERIFY(f.find("ai-user-grants-u1-toggle"));
        QDialog* dialog = openPolicy();
        QVERIFY(dialog);
        auto* tools = dialog->findChild<QCheckBox*>("ai-user-tools-u1");
        QVERIFY(!tools->isChecked());  // the default policy
        drive(tools, input);
        QTRY_VERIFY(tools->isChecked());
        // Changing the switch stays inside the dialog; nothing may be posted before the save
        // button is clicked.
        QVERIFY(f.gateway.requestsTo("POST", path).isEmpty());
        const int revision = f.panel->controller()->revision();
        dialog->findChild<QAbstractButton*>("ai-user-policy-save-u1")->click();
        QTRY_VERIFY(f.panel->controller()->revision() > revision
                    && !f.panel->controller()->loading());
        QCOMPARE(f.gateway.requestsTo("POST", path).size(), 1);
        const JsonObject sent = bodyOf(f.gateway.requestsTo("POST", path).at(0));
        QCOMPARE(textForm(field(sent, "toolsEnabled")), std::string("true"));
        // The test never touched this switch. Its presence shows that the save sends the unchanged
        // settings too.
        QCOMPARE(textForm(field(sent, "filesEnabled")), std::string("true"));

        // The first dialog has to be gone before the next one opens, or openDialog() could return
        // the old one with its edited switch.
        QTRY_VERIFY(!f.openDialog("ai-user-policy-dialog"));
        QDialog* again = openPolicy();
        QVERIFY(again);
        // When the server kept its state, the tools switch must be off again despite the edit.
        QCOMPARE(again->findChild<QCheckBox*>("ai-user-tools-u1")->isChecked(), !serverKeeps);
    }

    // A reload keeps the sections whose data came back the same, and rebuilds a changed one.
    void aReloadRebuildsOnlyChangedSections()
    {
        PanelFixture f({"ai_agent_manage"},
                       R"({"agents":[{"id":"a1","name":"通用助手","enterprise_enabled":1}]})");
        f.open();
        // Kept to compare by address: the employee toggle below changes only the grants, so this
        // very card must survive.
        QWidget* card = f.find("ai-enterprise-agent-a1");
        QVERIFY(card);
        QTest::mouseClick(f.find<QAbstractButton>("ai-user-grants-u1-toggle"), Qt::LeftButton);
        f.find<QCheckBox>("ai-user-grant-u1-a1")->click();
        QTRY_VERIFY(!f.find<QCheckBox>("ai-user-grant-u1-a1")->isChecked());
        QCOMPARE(f.find("ai-enterprise-agent-a1"), card);

        f.find<QCheckBox>("ai-enterprise-agent-switch-a1")->click();
        // The switch is looked up on each poll, because the reload replaces the card that holds
        // it.
        QTRY_VERIFY(!f.find<QCheckBox>("ai-enterprise-agent-switch-a1")->isChecked());
        QVERIFY(!f.find("ai-enterprise-supplement-a1"));  // the changed card is the new state's
    }

    // Hundreds of people: tiles are made as they scroll into view, and still work as before.
    void manyTilesAreMadeAsTheyScrollIntoView()
    {
        // open() is not used here. The fixture supplies the gateway and service, and the panel is
        // made by hand with 200 users.
        PanelFixture f({"ai_agent_manage"},
                       R"({"agents":[{"id":"a1","name":"通用助手","enterprise_enabled":1}]})");
        JsonArray users;
        for (int i = 0; i < 200; ++i)
            users.push_back(JsonObject{{"id", "u" + std::to_string(i)},
                                       {"name", "员工" + std::to_string(i)},
                                       {"roleName", "讲师"}});
        f.panel = std::make_unique<AiManagementPanel>(
            f.service, std::make_shared<const SectionedDocument>(JsonObject{{"users", users}}));
        f.panel->resize(1080, 720);
        f.panel->show();
        QTRY_VERIFY_WITH_TIMEOUT(!f.panel->controller()->loading(), 5000);
        // Counts the tiles by name: "ai-user-grants-u0" counts, but its "-toggle" button does not.
        // The switches begin with "ai-user-grant-" and never match.
        const auto tiles = [&f] {
            int n = 0;
            for (QObject* child : f.panel->findChildren<QObject*>())
                n += child->objectName().startsWith(QLatin1String("ai-user-grants-"))
                    && !child->objectName().endsWith(QLatin1String("-toggle"));
            return n;
        };
        QTRY_VERIFY(f.find("ai-user-grants-u1-toggle")->isVisible());
        QVERIFY(tiles() < 200);
        QVERIFY(f.find("ai-user-grants-u0"));
        QVERIFY(!f.find("ai-user-grants-u199"));

        auto* scroll = f.find<QScrollArea>("ai-management-scroll");
        f.panel->activateWindow();
        // A widget gets the application's focus only in an active window, so the focus checks
        // below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
        f.find("ai-user-grants-u0-toggle")->setFocus();
        QCOMPARE(QApplication::focusWidget(), f.find("ai-user-grants-u0-toggle"));
        // The keyboard's order runs from tile to tile in the list's order.
        QWidget* next = f.find("ai-user-grants-u0-toggle");
        for (int i = 1; i < 30; ++i) {
            // Steps at least once to leave the current toggle, then passes over widgets that take
            // no focus. An extra focusable widget between two tiles would fail the name check.
            do
                next = next->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus);
            QCOMPARE(next->objectName(), QStringLiteral("ai-user-grants-u%1-toggle").arg(i));
        }
        // Space opens the focused tile; its switch carries its key and its name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        auto* box = f.find<QCheckBox>("ai-user-grant-u0-a1");
        QVERIFY(box);
        QVERIFY(box->isChecked());
        // The name and the role are joined by a line break, so both are read out for the toggle.
        QCOMPARE(f.find("ai-user-grants-u0-toggle")->accessibleName(),
                 QStringLiteral("员工0\n讲师"));

        // Scrolled to the end, every tile exists.
        // (made tiles may be taller than the room kept for them: follow the end as it moves)
        const auto followEnd = [&] {
            // Each poll scrolls again, since the maximum grows as tiles are made.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return f.find("ai-user-grants-u199") != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(followEnd(), 30000);
        // The last tile can exist before some in the middle do, so the full count gets its own
        // wait.
        QTRY_COMPARE(tiles(), 200);

        // A reload after a toggle rebuilds no tile.
        QList<QWidget*> before;
        // Remembers every tile's address, so that the check after the reload notices even a tile
        // replaced by an identical one.
        for (int i = 0; i < 200; ++i)
            before << f.find(QStringLiteral("ai-user-grants-u%1").arg(i));
        box->click();
        QTRY_VERIFY(!f.find<QCheckBox>("ai-user-grant-u0-a1")->isChecked());
        QCOMPARE(f.find<QCheckBox>("ai-user-grant-u0-a1"), box);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(f.find(QStringLiteral("ai-user-grants-u%1").arg(i)), before[i]);
        QCOMPARE(tiles(), 200);
    }

    void withoutAgentManageEverythingIsReadOnly()
    {
        // Viewing rights alone still show the enterprise switch with its true value, but disabled.
        // The employee and department tiles must not be visible.
        PanelFixture f({"ai_usage_view"},
                       R"({"agents":[{"id":"a1","name":"通用助手","enterprise_enabled":true}]})");
        f.open();
        QVERIFY(!f.find<QCheckBox>("ai-enterprise-agent-switch-a1")->isEnabled());
        QVERIFY(f.find<QCheckBox>("ai-enterprise-agent-switch-a1")->isChecked());
        QVERIFY(!f.find("ai-enterprise-supplement-a1"));
        QVERIFY(!f.visible("ai-user-grants-u1"));
        QVERIFY(!f.visible("ai-subject-grants-department-d1"));
    }

    void platformAgentsAndVersions()
    {
        PanelFixture f({"ai_platform_manage"});
        // "pa" is at version 2 and lists one version as the string "2", which must count as the
        // current one. "pb" leaves out version and status to bring out the defaults.
        f.gateway.platformAgents() = JsonArray{
            JsonObject{{"id", "pa"},
                       {"name", "规划师"},
                       {"version", 2},
                       {"status", "published"},
                       {"versions",
                        JsonArray{JsonObject{{"version", 1}}, JsonObject{{"version", "2"}},
                                  JsonObject{{"version", 3}}}}},
            JsonObject{{"id", "pb"}, {"name", "无状态"}}};
        f.open();
        QTest::mouseClick(f.find<QAbstractButton>("platform-agent-pa-toggle"), Qt::LeftButton);
        // Rollback is offered for every listed version except the current one, so also for the
        // newer version 3.
        QVERIFY(f.find("platform-agent-rollback-pa-1"));
        QVERIFY(!f.find("platform-agent-rollback-pa-2"));
        QVERIFY(f.find("platform-agent-rollback-pa-3"));
        // A published agent can be disabled but not published again; the draft "pb" offers both.
        QVERIFY(!f.find("platform-agent-publish-pa"));
        QVERIFY(f.find("platform-agent-disable-pa"));
        QVERIFY(f.find<QAbstractButton>("platform-agent-pb-toggle")
                    ->text()
                    .contains(QStringLiteral("版本 1 · draft · ")));
        QVERIFY(f.find("platform-agent-publish-pb"));
        QVERIFY(f.find("platform-agent-disable-pb"));
        f.find<QAbstractButton>("platform-agent-rollback-pa-3")->click();
        QTRY_COMPARE(f.gateway.requestsTo("POST", "/v1/platform/agents/pa/rollback").size(), 1);
        QCOMPARE(f.gateway.requestsTo("POST", "/v1/platform/agents/pa/rollback")[0].body,
                 QByteArray(R"({"version":3})"));
    }

    void providerFormKeepsIdAndSendsAnEmptyKey()
    {
        PanelFixture f({"ai_platform_manage"});
        // p2 is switched off, so its connection test must be disabled while p1's is enabled.
        f.gateway.platformProviders()
            = JsonArray{JsonObject{{"id", "p1"},
                                   {"providerName", "云"},
                                   {"baseUrl", "api.example/v1"},
                                   {"modelIds", JsonArray{"m1"}},
                                   {"apiKeyMask", "sk-****1234"},
                                   {"enabled", true},
                                   {"pricing", JsonObject{{"m1", 1}}}},
                        JsonObject{{"id", "p2"}, {"providerName", "备用"}, {"enabled", false}}};
        f.open();
        QVERIFY(f.find<QAbstractButton>("platform-provider-test-p1")->isEnabled());
        QVERIFY(!f.find<QAbstractButton>("platform-provider-test-p2")->isEnabled());
        f.find<QAbstractButton>("platform-provider-edit-p1")->click();
        QDialog* form = f.openDialog("platform-provider-dialog");
        QVERIFY(form);
        auto* id = form->findChild<QLineEdit*>("platform-provider-id");
        // The id names the existing provider in the request, so it cannot be edited here.
        QVERIFY(id->isReadOnly());
        auto* key = form->findChild<QLineEdit*>("platform-provider-key");
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        // The field starts empty and does not show the stored mask, so the mask cannot be sent
        // back as if it were a key.
        QVERIFY(key->text().isEmpty());
        QCOMPARE(form->findChild<QPlainTextEdit*>("platform-provider-pricing")->toPlainText(),
                 QStringLiteral("{\n  \"m1\": 1\n}"));
        // Valid JSON, but an array, so this reaches the check for an object and not merely the
        // parser.
        form->findChild<QPlainTextEdit*>("platform-provider-pricing")->setPlainText("[1]");
        form->findChild<QAbstractButton*>("platform-provider-save")->click();
        QVERIFY(form->isVisible());
        QCOMPARE(form->findChild<QLabel*>("ai-form-error")->text(),
                 QStringLiteral("计费配置必须是 JSON 对象"));
        savePicture(form, "ai-management-provider-error.png");
        // An emptied field is accepted and sent as an empty object.
        form->findChild<QPlainTextEdit*>("platform-provider-pricing")->setPlainText("");
        form->findChild<QAbstractButton*>("platform-provider-save")->click();
        // A count of one also proves that the rejected save above sent nothing.
        QTRY_COMPARE(f.gateway.requestsTo("POST", "/v1/platform/providers").size(), 1);
        QCOMPARE(
            f.gateway.requestsTo("POST", "/v1/platform/providers")[0].body,
            QByteArray(
                R"({"id":"p1","providerName":"云","baseUrl":"api.example/v1","modelIds":["m1"],"apiKey":"","enabled":true,"pricing":{}})"));
    }

    void toastAndBannerShowOverTheDialog()
    {
        PanelFixture f({"ai_platform_manage"});
        f.gateway.platformProviders() = JsonArray{JsonObject{{"id", "p1"},
                                                             {"providerName", "云"},
                                                             {"modelIds", JsonArray{"m1"}},
                                                             {"enabled", true}}};
        f.open();
        f.find<QAbstractButton>("platform-provider-test-p1")->click();
        QTRY_COMPARE(f.panel->toast()->text(), QStringLiteral("连接成功：m1，318 ms"));
        QVERIFY(f.panel->toast()->isVisible());
        // Set only after the first load has succeeded, so this failure meets a panel that already
        // has data to keep.
        f.gateway.on("GET", "/v1/admin/bootstrap").reply(500, R"({"message":"<b>网关</b>维护中"})");
        f.find<QAbstractButton>("ai-management-retry")->click();
        QTRY_COMPARE(f.find<QLabel>("ai-management-error")->text(),
                     QStringLiteral("<b>网关</b>维护中"));
        // Plain text format makes the tags in the server's message appear as typed and not as bold
        // text.
        QCOMPARE(f.find<QLabel>("ai-management-error")->textFormat(), Qt::PlainText);
        QVERIFY(f.visible("ai-management-banner"));
        QVERIFY(f.visible("platform-provider-p1"));  // the loaded data stays under the banner
    }

    void firstLoadFailureShowsTheEmptyText()
    {
        PanelFixture f({});
        // Must be set before open(), because it is the very first load that has to fail. The text
        // comes under "detail" here and under "message" in the test above; the panel must show
        // either.
        f.gateway.on("GET", "/v1/admin/bootstrap").reply(403, R"({"detail":"没有管理权限"})");
        f.open();
        QVERIFY(f.visible("ai-management-empty"));
        QCOMPARE(f.find<QLabel>("ai-management-error")->text(), QStringLiteral("没有管理权限"));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AiManagementPanelTest)
#include "ai_management_panel_test.moc"
