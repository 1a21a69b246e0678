#pragma once

// The client's window against the platform simulator serving the demo workspace, signed in
// through its sign-in screen with the demo password, its data in a folder of its own. For tests
// linking taliro_app and taliro_platform_sim:
//
//     testing::DemoClient client;
//     QVERIFY(client.signIn(QStringLiteral(TALIRO_SIM_DEMO_DIR), QSize(1280, 720)));
//     client.app->root()->shellController()->select(QStringLiteral("ai_workspace"));

#include "app/taliro_native_app.h"
#include "demo_simulator.h"
#include "signed_in_client.h"
#include "temporary_profile.h"

#include <QSize>
#include <QTemporaryDir>

#include <memory>

namespace taliro::testing {

struct DemoClient
{
    QTemporaryDir home;
    std::unique_ptr<platformsim::PlatformSimulator> simulator;
    std::unique_ptr<TaliroNativeApp> app;

    // Shows the window at `size`, active, and signs in; whether the shell came.
    bool signIn(const QString& demoDir, QSize size)
    {
        useTemporaryProfile(home.path());
        simulator = startDemoSimulator(demoDir);
        app = signInThroughTheScreen(simulator->baseUrl(), size);
        return app != nullptr;
    }
};

}  // namespace taliro::testing
