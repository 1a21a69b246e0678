#include "app/taliro_native_app.h"

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/secure_session_persistence.h"
#include "core/storage/app_folders.h"
#include "ui/dialog_fit.h"
#include "ui/interface_locale.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <thread>

namespace taliro {

namespace {

// Whether the session store has anything to read (two file checks; the reading itself waits).
bool sessionFilesPresent()
{
    for (const QString& path :
         {SecureSessionStore::protectedFilePath(), SecureSessionStore::legacyFilePath()}) {
        const QFileInfo info(path);
        if (!path.isEmpty() && (info.exists() || info.isSymLink()))
            return true;
    }
    return false;
}

}  // namespace

TaliroNativeApp::TaliroNativeApp(const AppBrand& brand,
                                 std::shared_ptr<SessionPersistence> sessions, QWidget* parent,
                                 Restore restore)
    : QMainWindow(parent)
{
    setWindowTitle(brand.appName);
    // 1280 x 800 where the screen has room for it, else the room the screen has, centred.
    ui::placeWindowOnItsScreen(this, kPreferredSize);
    if (!sessions)
        sessions = std::make_shared<SecureSessionPersistence>();
    m_root = new AppRoot(brand, std::move(sessions), {}, this);
    m_view = new AppRootView(m_root, this);
    // The title is the brand's name the sign-in screen and the shell show (the tenant's once its
    // workspace has been fetched).
    connect(m_root, &AppRoot::changed, this, [this] { setWindowTitle(m_root->brand().appName); });
    setCentralWidget(m_view);
    if (restore == Restore::now || !sessionFilesPresent())
        m_root->start();
    else
        m_restorePending = true;
}

bool TaliroNativeApp::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window is painted before its children in the same pass; the restore starts once that
    // pass (and its flush) is over.
    if (m_restorePending && event->type() == QEvent::Paint) {
        m_restorePending = false;
        QMetaObject::invokeMethod(m_root, &AppRoot::start, Qt::QueuedConnection);
    }
    return handled;
}

TaliroNativeApp::~TaliroNativeApp()
{
    // The view goes first: its pages must not see the root's last changes while it dies.
    delete m_view;
}

int runTaliroClient(int argc, char* argv[], const StartupObserver& observer)
{
    const auto startedAt = std::chrono::system_clock::now();
    const auto reached = [&](StartupStep step, QApplication& app) {
        if (observer)
            observer(step, app);
    };
    // Reading the font configuration (some fifty XML files) is the largest single step before the
    // sign-in card can be measured; it runs beside the application's own start (the display
    // connection, the platform plugin) instead of after it. Qt's font database takes this one.
    std::jthread fontConfiguration([] { FcInit(); });
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Taliro"));
    app.setOrganizationName(QStringLiteral("Taliro"));
    reached(StartupStep::applicationMade, app);
    ui::installInterfaceLocale();
    reached(StartupStep::localeInstalled, app);
    // The theme is the first to ask for fonts. Asked before the thread is done, fontconfig would
    // read a second copy of the configuration from the start and drop one of the two.
    fontConfiguration.join();
    ui::applyTheme(app);
    reached(StartupStep::themeApplied, app);

    // What writes of an earlier run left half done (killed between create and rename) goes before
    // this run writes anything.
    storage::removeStaleTemporaries(storage::userDataFolder(), startedAt);
    TaliroNativeApp window(AppBrand::load(), nullptr, nullptr,
                           TaliroNativeApp::Restore::afterFirstPaint);
    reached(StartupStep::windowMade, app);
    window.show();
    reached(StartupStep::windowShown, app);
    return app.exec();
}

}  // namespace taliro
