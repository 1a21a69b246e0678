#pragma once

// The client's window against the platform simulator serving the demo workspace, signed in
// through its sign-in screen with the demo password, its data in a folder of its own. For tests
// linking taliro_app and taliro_platform_sim:
//
//     testing::DemoClient client;
//     QVERIFY(client.signIn(QStringLiteral(TALIRO_SIM_DEMO_DIR), QSize(1280, 720)));
//     client.app->root()->shellController()->select(QStringLiteral("ai_workspace"));

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/taliro_native_app.h"
#include "demo_simulator.h"
#include "temporary_profile.h"

#include <QLineEdit>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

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
        AppBrand brand = AppBrand::defaults();
        brand.serverUrl = simulator->baseUrl();
        app = std::make_unique<TaliroNativeApp>(brand);
        app->resize(size);
        app->show();
        if (!QTest::qWaitForWindowActive(app.get())
            || !QTest::qWaitFor([this] { return !app->root()->restoring(); }))
            return false;
        auto* password = app->view()->loginScreen()->findChild<QLineEdit*>(
            QStringLiteral("login-password-field"));
        if (!password)
            return false;
        QTest::keyClicks(password, QStringLiteral("taliro-demo-2026"));
        QTest::keyClick(password, Qt::Key_Return);
        return QTest::qWaitFor([this] { return app->view()->shell() != nullptr; }, 10000);
    }
};

}  // namespace taliro::testing
