#include "app/taliro_native_app.h"

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/secure_session_persistence.h"
#include "ui/interface_locale.h"
#include "ui/theme/theme.h"

#include <QApplication>

namespace taliro {

TaliroNativeApp::TaliroNativeApp(const AppBrand& brand, std::shared_ptr<SessionPersistence> sessions, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(brand.appName);
    resize(1280, 800);
    if (!sessions)
        sessions = std::make_shared<SecureSessionPersistence>();
    m_root = new AppRoot(brand, std::move(sessions), {}, this);
    m_view = new AppRootView(m_root, this);
    setCentralWidget(m_view);
    m_root->start();
}

TaliroNativeApp::~TaliroNativeApp()
{
    // The view goes first: its pages must not see the root's last changes while it dies.
    delete m_view;
}

int runTaliroClient(int argc, char* argv[], const StartupObserver& observer)
{
    const auto reached = [&](StartupStep step, QApplication& app) {
        if (observer)
            observer(step, app);
    };
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Taliro"));
    app.setOrganizationName(QStringLiteral("Taliro"));
    reached(StartupStep::applicationMade, app);
    ui::installInterfaceLocale();
    reached(StartupStep::localeInstalled, app);
    ui::applyTheme(app);
    reached(StartupStep::themeApplied, app);

    TaliroNativeApp window(AppBrand::load());
    reached(StartupStep::windowMade, app);
    window.show();
    reached(StartupStep::windowShown, app);
    return app.exec();
}

}  // namespace taliro
