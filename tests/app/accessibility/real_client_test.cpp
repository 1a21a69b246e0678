/*
 * Builds what the cases run in, in a set order: application setup, a temporary profile, then the
 * simulator. Teardown goes the other way, so the shared client is destroyed while its server and
 * profile folder still exist. The shared client is made at the first request and handed out again
 * later, without another sign-in.
 */
#include "real_client_test.h"

#include "demo_simulator.h"
#include "real_client.h"
#include "support/client_application.h"
#include "temporary_profile.h"

#include <QDialog>
#include <QMenu>

using namespace taliro;
using namespace taliro::testing;

RealClientTest::RealClientTest(QSize sizeAfterEachCase) : m_sizeAfterEachCase(sizeAfterEachCase) { }

std::unique_ptr<platformsim::PlatformSimulator> RealClientTest::makeSimulator()
{
    return startDemoSimulator(QStringLiteral(TALIRO_SIM_DEMO_DIR));
}

void RealClientTest::initTestCase()
{
    taliro::testing::setUpAsTheClient(*qApp);
    m_home = std::make_unique<QTemporaryDir>();
    useTemporaryProfile(m_home->path());
    m_simulator = makeSimulator();
}

void RealClientTest::cleanupTestCase()
{
    m_shared.reset();
    m_simulator.reset();
    m_home.reset();
}

void RealClientTest::cleanup()
{
    // What a failed case left open does not stand in the next one's way.
    while (QMenu* menu = openMenu())
        menu->close();
    while (QDialog* dialog = openDialog())
        dialog->reject();
    // A default QSize is -1 x -1 and so not valid, which is how the resize is skipped.
    if (m_shared && m_sizeAfterEachCase.isValid())
        m_shared->resize(m_sizeAfterEachCase);
}

std::unique_ptr<TaliroNativeApp> RealClientTest::openClient()
{
    return openSignedOutClient(m_simulator->baseUrl());
}

TaliroNativeApp* RealClientTest::signedInClient()
{
    if (!m_shared) {
        m_shared = openClient();
        if (!signInDemo(*m_shared))
            return nullptr;
    }
    return m_shared.get();
}

QWidget* RealClientTest::showPage(TaliroNativeApp* app, const QString& moduleId)
{
    return testing::showPage(*app, moduleId);
}
