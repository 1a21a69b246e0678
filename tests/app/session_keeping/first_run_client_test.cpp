// The real client window on a first-run machine (run by `with_keyring.sh --bare`: gnome-keyring
// only activatable, no keyring yet, no display for its prompts) against the local platform
// simulator: signing in through the sign-in screen reaches the shell without a notice, the key
// is in the key file, and a restart goes straight back to the shell. Screenshots land in
// TALIRO_SCREENSHOT_DIR (else the test's scratch folder); under a real X server
// (tools/with-own-xvfb with QT_QPA_PLATFORM=xcb) the whole screen is captured too.

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/taliro_native_app.h"
#include "core/storage/secure_session_store.h"
#include "demo_workspace.h"
#include "platform/key_file_store.h"
#include "demo_simulator.h"
#include "screenshot_harness.h"
#include "shell/workspace_shell.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "ui/toast_widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::ScreenshotHarness;

namespace {

void saveShots(QWidget* window, const QString& name)
{
    const ScreenshotHarness shots = ScreenshotHarness::forTest();
    QVERIFY2(shots.save(window, name), qPrintable(name));
    if (QGuiApplication::platformName() == u"xcb")
        QVERIFY2(shots.saveWholeScreen(window, name + QStringLiteral("_screen")), qPrintable(name));
}

}  // namespace

class FirstRunClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signInThenRestartRestores();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void FirstRunClientTest::initTestCase()
{
    const QString scratch = qEnvironmentVariable("TALIRO_KEYRING_SCRATCH");
    if (scratch.isEmpty() || qEnvironmentVariable("TALIRO_KEYRING_MODE") != u"bare")
        QSKIP("needs with_keyring.sh --bare (private session bus, keyring only activatable)");
    m_dir = std::make_unique<QTemporaryDir>(scratch + QStringLiteral("/appdata-XXXXXX"));
    QVERIFY(m_dir->isValid());
    qputenv("APPDATA", m_dir->path().toUtf8());
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(*qApp);
}

void FirstRunClientTest::signInThenRestartRestores()
{
    PlatformSimulator simulator(testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR)));
    simulator.setEventInterval(0);
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = simulator.baseUrl();

    {
        TaliroNativeApp app(brand);
        app.resize(1280, 800);
        app.show();
        QTRY_VERIFY(!app.root()->restoring());
        LoginScreen* login = app.view()->loginScreen();
        QVERIFY(login);
        auto* password = login->findChild<QLineEdit*>(QStringLiteral("login-password-field"));
        QVERIFY(password);
        QTest::keyClicks(password, QStringLiteral("taliro-demo-2026"));
        QTest::keyClick(password, Qt::Key_Return);
        // Storing in the keyring fails first (its prompter cannot start), then the key file keeps
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(app.view()->shell() != nullptr, 20000);
        QVERIFY(!app.root()->error().has_value());
        QTRY_VERIFY(app.root()->realtimeConnected());
        QVERIFY(!app.view()->shell()->toast()->isVisible());  // remembered: nothing to say
        saveShots(&app, QStringLiteral("first_run_signed_in"));
    }
    QFile sealed(SecureSessionStore::protectedFilePath());
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    QVERIFY(sealed.readAll().startsWith("TSB1f"));
    QVERIFY(QFile::exists(KeyFileStore::defaultPath()));

    // The next start restores the session and shows the shell without the sign-in screen.
    TaliroNativeApp again(AppBrand::defaults());
    again.resize(1280, 800);
    again.show();
    QTRY_VERIFY_WITH_TIMEOUT(again.view()->shell() != nullptr, 20000);
    QCOMPARE(again.root()->api()->baseUrl(), simulator.baseUrl());
    QVERIFY(!again.root()->error().has_value());
    QTRY_VERIFY(again.root()->realtimeConnected());
    saveShots(&again, QStringLiteral("first_run_restored"));
}

QTEST_MAIN(FirstRunClientTest)
#include "first_run_client_test.moc"
