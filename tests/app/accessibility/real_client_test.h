#pragma once

// The fixture of the tests of the real client against the local platform simulator: a profile
// folder of the test case's own, the simulator serving the demo workspace, and one signed-in
// client the cases share (a case that signs out drops it first). What a failed case left open,
// its menus and dialogs, is closed after it.

#include "app/taliro_native_app.h"
#include "platform_simulator.h"

#include <QObject>
#include <QSize>
#include <QTemporaryDir>

#include <memory>

class RealClientTest : public QObject
{
    Q_OBJECT
protected:
    // `sizeAfterEachCase`: the size the shared client is given back after each case (none: it
    // stays as the case left it).
    explicit RealClientTest(QSize sizeAfterEachCase = QSize());

    // The simulator of the test case: the demo workspace's, its live events sent at once.
    virtual std::unique_ptr<taliro::platformsim::PlatformSimulator> makeSimulator();

    // A client that starts signed out, shown and active at 1280 x 800.
    std::unique_ptr<taliro::TaliroNativeApp> openClient();
    // The one signed-in client the cases share; null when it does not sign in.
    taliro::TaliroNativeApp* signedInClient();
    // Shows the page of `moduleId` through the root's module page switch.
    QWidget* showPage(taliro::TaliroNativeApp* app, const QString& moduleId);

    std::unique_ptr<taliro::TaliroNativeApp> m_shared;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

private:
    const QSize m_sizeAfterEachCase;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<taliro::platformsim::PlatformSimulator> m_simulator;
};
