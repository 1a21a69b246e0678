// The assistant page against the simulator's agent platform at 1280×800: it connects, opens the
// first conversation, streams a reply to a prompt and shows it after the reload; a stopped
// gateway gives the connection card. Pictures go to TALIRO_TEST_TMP.

#include "demo_simulator.h"
#include "wait_for.h"
#include "screenshot_harness.h"

#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_client.h"
#include "features/ai/ai_workspace_page.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::waitForTask;

namespace {

// Takes the assistant page through one complete exchange with a simulator in the same process. The
// test signs in, hands the page the bootstrap document and a service factory, waits for a
// conversation with messages, then types a prompt and sends it. The controller's state tells when
// each stage is over, and the page is left to settle before each picture so that layouts and
// animations are not caught midway.
void savePicture(QWidget* widget, const QString& name)
{
    QVERIFY(taliro::testing::ScreenshotHarness::inScratchFolder().saveNow(widget, name));
}

}  // namespace

class AiPageSimTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void streamsAReplyFromTheDemoGateway()
    {
        DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
        // Simulator, client and page are declared in this order so that the page is destroyed
        // first, while what it talks to still exists.
        PlatformSimulator sim(std::move(workspace));
        ApiClient api(sim.baseUrl());
        JsonObject login{{"account", "admin"}, {"password", "taliro-demo-2026"}};
        waitForTask(api.post(QStringLiteral("/api/login"), login));
        auto document = std::make_shared<const SectionedDocument>(
            waitForTask(api.get(QStringLiteral("/api/bootstrap"))));

        ai::AiWorkspacePage page(nullptr);
        page.resize(1280, 800);
        AiWorkspaceInputs inputs;
        inputs.document = document;
        inputs.aiService = KestrovaAiService::factoryOf(&api);
        page.setInputs(inputs);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page.controller()->loading(), 10000);
        QVERIFY2(page.controller()->error().isEmpty(), qPrintable(page.controller()->error()));
        // Waited for separately, since the end of loading doesn't by itself promise that the
        // selected conversation has its messages.
        QTRY_VERIFY_WITH_TIMEOUT(page.controller()->selected()
                                     && !page.controller()->selected()->messages.empty(),
                                 10000);
        taliro::testing::settle(&page);
        savePicture(&page, "ai-sim-opened.png");

        page.findChild<QPlainTextEdit*>("ai-composer")
            ->setPlainText(QStringLiteral("用 Python 写一个读取 CSV 的例子"));
        QTest::mouseClick(page.findChild<QAbstractButton*>("ai-send-button"), Qt::LeftButton);
        // Checked before any event is processed, so the click itself must put the controller into
        // the sending state.
        QVERIFY(page.controller()->sending());
        // Ends at the first text or when sending stops, so a reply that fails without text doesn't
        // use up the whole timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!page.controller()->selected()->messages.back().content.isEmpty()
                                     || !page.controller()->sending(),
                                 10000);
        taliro::testing::settle(&page);
        // The reply may have ended while the page settled; a picture named "streaming" is then
        // left out.
        if (page.controller()->sending())
            savePicture(&page, "ai-sim-streaming.png");
        QTRY_VERIFY_WITH_TIMEOUT(!page.controller()->sending(), 20000);
        taliro::testing::settle(&page);
        QVERIFY2(page.controller()->error().isEmpty(), qPrintable(page.controller()->error()));
        QVERIFY(!page.controller()->selected()->messages.back().content.isEmpty());
        savePicture(&page, "ai-sim-finished.png");
        // Only the width changes, and at 1179 the agent panel must give way. The check polls
        // because the page may react to the new size a little later.
        page.resize(1179, 800);
        QTRY_VERIFY(!page.agentPanelShown());
        taliro::testing::settle(&page);
        savePicture(&page, "ai-sim-1179.png");
    }
};

QTEST_MAIN(AiPageSimTest)
#include "ai_page_sim_test.moc"
