#pragma once

// The real client window signed in through its sign-in screen, as a person does it: shown, the
// session restore over, the password typed and Return pressed, the shell shown. For tests linking
// taliro_app (with a platform simulator, or any server that takes the password).
//
//     auto app = taliro::testing::signInThroughTheScreen(simulator->baseUrl());
//     QVERIFY(app);

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/taliro_native_app.h"
#include "core/brand/app_brand.h"

#include <QLineEdit>
#include <QString>
#include <QTest>

#include <memory>

namespace taliro::testing {

// Null when the window, the sign-in screen or the shell does not come.
inline std::unique_ptr<TaliroNativeApp> signInThroughTheScreen(const QString& serverUrl,
                                                               const QString& password
                                                               = QStringLiteral("taliro-demo-2026"))
{
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = serverUrl;
    auto app = std::make_unique<TaliroNativeApp>(brand);
    app->show();
    if (!QTest::qWaitForWindowExposed(app.get()))
        return nullptr;
    if (!QTest::qWaitFor([&app] { return !app->root()->restoring(); }, 10000))
        return nullptr;
    LoginScreen* login = app->view()->loginScreen();
    auto* field
        = login ? login->findChild<QLineEdit*>(QStringLiteral("login-password-field")) : nullptr;
    if (!field)
        return nullptr;
    QTest::keyClicks(field, password);
    QTest::keyClick(field, Qt::Key_Return);
    if (!QTest::qWaitFor([&app] { return app->view()->shell() != nullptr; }, 10000))
        return nullptr;
    return app;
}

}  // namespace taliro::testing
