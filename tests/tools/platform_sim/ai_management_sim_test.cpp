// The AI management dialog against the simulator's gateway, as the platform operator and as the
// enterprise's administrator: every section filled, writes changing what it shows, the forms
// and dialogs. Pictures go to TALIRO_TEST_TMP.

#include "accessibility_walker.h"
#include "demo_ai_gateway.h"
#include "demo_simulator.h"
#include "wait_for.h"
#include "screenshot_harness.h"

#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_client.h"
#include "features/ai/ai_management_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::waitForTask;

namespace {

// Operates the management panel as a user would, over a service signed in to a simulator in the
// same process. Controls and dialogs are found by object name, clicked, and then polled until the
// panel or its controller's snapshot shows the outcome, since writes go through the gateway and
// come back later. SimFixture holds what the panel works on and is declared before it in each
// test, so the panel is destroyed first. A picture that can't be saved marks the test as failed
// but only leaves this helper; the calling test goes on.
void savePicture(QWidget* widget, const QString& name)
{
    QVERIFY(taliro::testing::ScreenshotHarness::inScratchFolder().saveNow(widget, name));
}

// Finds an open dialog by name among the application's top-level windows, or gives null. Hidden
// ones are passed over, so a dialog that was closed but not yet deleted is not mistaken for an
// open one. Null also makes it usable as the condition of a polling check.
QDialog* shownDialog(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->isVisible() && dialog->objectName() == name)
            return dialog;
    return nullptr;
}

// The members stand in order of dependence: destruction runs backwards, so the simulator is the
// last to go, after the client and the service that talk to it.
struct SimFixture
{
    std::unique_ptr<PlatformSimulator> sim;
    std::unique_ptr<ApiClient> api;
    WorkspaceDocument document;
    std::shared_ptr<KestrovaAiService> service;

    // Each request completes before the next line runs. A failed login or fetch leaves as an
    // exception from waitForTask rather than as a false result.
    bool start()
    {
        sim = std::make_unique<PlatformSimulator>(
            testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR)));
        api = std::make_unique<ApiClient>(sim->baseUrl());
        JsonObject login{{"account", "admin"}, {"password", "taliro-demo-2026"}};
        waitForTask(api->post(QStringLiteral("/api/login"), login));
        document = std::make_shared<const SectionedDocument>(
            waitForTask(api->get(QStringLiteral("/api/bootstrap"))));
        // The cookie is read at this point, which is why the login has to be over.
        service = std::make_shared<KestrovaAiService>(document, sim->baseUrl(), api->cookie());
        return true;
    }
};

}  // namespace

class AiManagementSimTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function and removes the dialogs it left open, so that the next search
    // by name can't find an old one.
    void cleanup()
    {
        // deleteLater() keeps the list valid while it is walked: deleting a dialog at once would
        // also delete any dialog it owns, leaving a dangling pointer further on.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                widget->deleteLater();
        // Carries out the deletions now, as deleteLater() has only posted them.
        taliro::testing::drainPostedEvents();
    }

    // No role is set on the gateway, so this runs with its default one, which the title below
    // shows to be the operator. A single panel serves the whole test and each write builds on the
    // state left by those before.
    void operatorConsole()
    {
        SimFixture f;
        QVERIFY(f.start());
        ai::AiManagementPanel panel(f.service, f.document);
        panel.resize(1080, 720);
        panel.show();
        // Both conditions are needed: a controller that is not loading may not have begun yet, and
        // a snapshot may be there while a newer one is on its way.
        QTRY_VERIFY_WITH_TIMEOUT(panel.controller()->snapshot() && !panel.controller()->loading(),
                                 10000);
        QVERIFY2(panel.controller()->error().isEmpty(), qPrintable(panel.controller()->error()));
        QCOMPARE(panel.findChild<QLabel*>("ai-management-title")->text(),
                 QStringLiteral("TaliroAI平台管理"));
        // The ends of these names are ids from the demo data, such as "rr-demo-4". Finding the
        // widget shows that its tile exists, not that it is scrolled into view.
        QVERIFY(panel.findChild<QWidget*>("platform-recharge-rr-demo-4"));
        QVERIFY(panel.findChild<QWidget*>("platform-provider-nuvi-cloud"));
        QVERIFY(panel.findChild<QWidget*>("platform-agent-platform-tutor"));
        QVERIFY(panel.findChild<QWidget*>("ai-user-grants-u-1003"));
        QVERIFY(panel.findChild<QWidget*>("ai-subject-grants-department-dept-01"));
        QCOMPARE(panel.findChild<QLabel*>("ai-recent-usage-title")->text(),
                 QStringLiteral("近期用量 45 条"));

        auto* scroll = panel.findChild<QScrollArea*>("ai-management-scroll");
        QScrollBar* bar = scroll->verticalScrollBar();
        panel.findChild<QAbstractButton*>("ai-usage-summary-byDepartment-toggle")->click();
        panel.findChild<QAbstractButton*>("platform-agent-platform-tutor-toggle")->click();
        panel.findChild<QAbstractButton*>("ai-user-grants-u-1003-toggle")->click();
        // The opened tiles must be laid out before the loop reads the scroll range, or their added
        // height would be missing from it.
        taliro::testing::settle(&panel);
        // Steps of 640 are shorter than the panel's 720 pixels. Adding 639 to the maximum allows
        // one last step that reaches the end, where setValue() clamps: with a maximum of 1000 the
        // positions are 0, 640 and 1000, with 0 there is a single picture. The maximum is read
        // again each round because tiles made on the way can change it, and the limit of 14 ends
        // the loop in any case.
        for (int page = 0, at = 0; at <= bar->maximum() + 639 && page < 14; ++page, at += 640) {
            bar->setValue(at);
            taliro::testing::settle(&panel);  // tiles scrolled into view are made
            // The page number is padded to two digits, so the pictures sort in page order.
            savePicture(
                &panel,
                QStringLiteral("ai-admin-operator-%1.png").arg(page, 2, 10, QLatin1Char('0')));
        }

        // Every control of the console, the opened tiles' switches included, has a name.
        const auto tree = taliro::testing::accessibleTree(&panel);
        QCOMPARE(taliro::testing::unnamedControls(tree), QStringList());
        QVERIFY(taliro::testing::findShowing(tree, QStringLiteral("关闭")));

        // Writes change what the dialog shows.
        const qint64 before
            = ai_admin::number(field(panel.controller()->snapshot()->wallet, "remaining"));
        panel.findChild<QAbstractButton*>("platform-recharge-approve-rr-demo-4")->click();
        // The approve button going away is the sign that the panel has taken in the write; the
        // wallet is compared only after that, against the balance read beforehand.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.findChild<QWidget*>("platform-recharge-approve-rr-demo-4"),
                                 5000);
        QCOMPARE(ai_admin::number(field(panel.controller()->snapshot()->wallet, "remaining")),
                 before + 20000);
        panel.findChild<QAbstractButton*>("platform-agent-publish-platform-tutor")->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel.findChild<QWidget*>("platform-agent-publish-platform-tutor"), 5000);
        auto* grant = panel.findChild<QCheckBox*>("ai-user-grant-u-1003-agent-code");
        QVERIFY(grant && !grant->isChecked());
        grant->click();
        // The box is looked up anew on each poll, as the panel may replace its widgets after a
        // write and leave the earlier pointer dangling.
        QTRY_VERIFY_WITH_TIMEOUT(
            panel.findChild<QCheckBox*>("ai-user-grant-u-1003-agent-code")->isChecked(), 5000);

        // The forms.
        panel.openProviderForm(nullptr);
        // Looked for without waiting, so opening the form must show it at once and return instead
        // of blocking until it is closed.
        QDialog* provider = shownDialog("platform-provider-dialog");
        QVERIFY(provider);
        provider->findChild<QLineEdit*>("platform-provider-id")->setText("deepseek-official");
        provider->findChild<QAbstractButton*>("platform-provider-save")->click();
        // Only the id has been filled in, so saving must keep the form open; the same dialog is
        // then completed and saved again.
        QVERIFY(provider->isVisible());
        savePicture(provider, "ai-admin-provider-error.png");
        provider->findChild<QLineEdit*>("platform-provider-name")
            ->setText(QStringLiteral("深度求索"));
        provider->findChild<QLineEdit*>("platform-provider-url")
            ->setText("https://api.deepseek.example/v1");
        // The names are separated by a full-width comma and a line break, and one appears twice;
        // the save has to accept this for the provider's tile to appear.
        provider->findChild<QPlainTextEdit*>("platform-provider-models")
            ->setPlainText(QStringLiteral("deepseek-chat，deepseek-coder\ndeepseek-chat"));
        provider->findChild<QLineEdit*>("platform-provider-key")->setText("sk-demo-0000-9876");
        provider->findChild<QAbstractButton*>("platform-provider-save")->click();
        // The new tile's name is built from the id typed above.
        QTRY_VERIFY_WITH_TIMEOUT(panel.findChild<QWidget*>("platform-provider-deepseek-official"),
                                 5000);

        panel.openAgentForm(nullptr);
        QDialog* agent = shownDialog("platform-agent-dialog");
        QVERIFY(agent);
        agent->findChild<QLineEdit*>("platform-agent-name")
            ->setText(QStringLiteral("合同审核助手"));
        agent->findChild<QPlainTextEdit*>("platform-agent-strategy")->setPlainText("[]");
        agent->findChild<QAbstractButton*>("platform-agent-save")->click();
        QVERIFY(agent->isVisible());
        savePicture(agent, "ai-admin-agent-error.png");
        // The refused save leaves the form open, so it is closed here before the next dialog is
        // used.
        agent->close();

        panel.findChild<QAbstractButton*>("platform-agent-test-platform-writer")->click();
        QDialog* test = shownDialog("platform-agent-test-dialog");
        QVERIFY(test);
        test->findChild<QAbstractButton*>("platform-agent-test-submit")->click();
        // The result comes in a dialog of its own once the trial run has been answered, hence the
        // polling.
        QTRY_VERIFY_WITH_TIMEOUT(shownDialog("platform-agent-test-result"), 5000);
        savePicture(shownDialog("platform-agent-test-result"), "ai-admin-agent-test.png");
        shownDialog("platform-agent-test-result")->close();

        panel.findChild<QAbstractButton*>("ai-user-policy-u-1003")->click();
        QDialog* policy = shownDialog("ai-user-policy-dialog");
        QVERIFY(policy);
        QCOMPARE(policy->findChild<QLineEdit*>("ai-user-daily-limit-u-1003")->text(),
                 QStringLiteral("200"));
        savePicture(policy, "ai-admin-policy.png");
        // This dialog was not open when the panel's controls were checked for names, so it gets
        // its own check.
        QCOMPARE(taliro::testing::unnamedControls(taliro::testing::accessibleTree(policy)),
                 QStringList());
        policy->close();

        panel.findChild<QAbstractButton*>("ai-audited-conversation-audit-c1")->click();
        // Polled, unlike the policy dialog above, which must be there as soon as its button is
        // clicked.
        QTRY_VERIFY_WITH_TIMEOUT(shownDialog("ai-audited-conversation-dialog"), 5000);
        savePicture(shownDialog("ai-audited-conversation-dialog"), "ai-admin-audited.png");
        QVERIFY(panel.controller()->error().isEmpty());
    }

    void enterpriseAdministrator()
    {
        SimFixture f;
        QVERIFY(f.start());
        // Set before the panel exists, so that its first load already gets the administrator's
        // view.
        f.sim->aiGateway().setAdminRole(AiAdminDemoRole::enterpriseAdministrator);
        ai::AiManagementPanel panel(f.service, f.document);
        panel.resize(1080, 720);
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(panel.controller()->snapshot() && !panel.controller()->loading(),
                                 10000);
        QCOMPARE(panel.findChild<QLabel*>("ai-management-title")->text(),
                 QStringLiteral("企业AI与算力管理"));
        QVERIFY(panel.findChild<QWidget*>("ai-recharge-request")->isVisibleTo(&panel));
        // The operator's button is still created for this role but hidden, so the check is on
        // visibility and not on a null result.
        QVERIFY(!panel.findChild<QWidget*>("platform-agent-create")->isVisibleTo(&panel));
        taliro::testing::settle(&panel);
        savePicture(&panel, "ai-admin-enterprise.png");
        const size_t before = panel.controller()->snapshot()->rechargeRequests.size();
        panel.findChild<QAbstractButton*>("ai-recharge-request")->click();
        QDialog* request = shownDialog("ai-recharge-dialog");
        QVERIFY(request);
        // The trailing space here and the spaces around the note are deliberate input: the request
        // must still go through, and the note must come back trimmed.
        request->findChild<QLineEdit*>("ai-recharge-amount")->setText("3000 ");
        request->findChild<QPlainTextEdit*>("ai-recharge-note")
            ->setPlainText(QStringLiteral("  新学期课程上线  "));
        savePicture(request, "ai-admin-recharge-dialog.png");
        request->findChild<QAbstractButton*>("ai-recharge-submit")->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel.controller()->snapshot()->rechargeRequests.size(),
                                  before + 1, 5000);
        // The new request is expected at the front of the list.
        QCOMPARE(textOf(field(panel.controller()->snapshot()->rechargeRequests[0], "note")),
                 QStringLiteral("新学期课程上线"));
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(AiManagementSimTest)
#include "ai_management_sim_test.moc"
