#include "app/taliro_native_app.h"

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/secure_session_persistence.h"
#include "core/storage/app_folders.h"
#include "ui/dialog_fit.h"
#include "ui/interface_locale.h"
#include "ui/input_policy.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

// Qt's messages while the application object connects to the display are held back. When the
// connection fails Qt ends the process with a fatal message (an abort, its core and a hint to
// reinstall the application); instead the client says in one line why it has no window and
// exits with status 1. Once connected, the held messages go on to the handler there was.
class DisplayConnectionMessages
{
public:
    static constexpr int kNoDisplayExitCode = 1;

    DisplayConnectionMessages() { s_previous = qInstallMessageHandler(&hold); }
    DisplayConnectionMessages(const DisplayConnectionMessages&) = delete;
    DisplayConnectionMessages& operator=(const DisplayConnectionMessages&) = delete;
    ~DisplayConnectionMessages() { release(); }

    // Puts the handler there was back and hands it what was held.
    void release()
    {
        if (!s_previous)
            return;
        qInstallMessageHandler(s_previous);
        std::vector<Held> held;
        {
            const std::lock_guard lock(s_mutex);
            held.swap(s_held);
        }
        const QtMessageHandler previous = std::exchange(s_previous, nullptr);
        for (const Held& message : held) {
            // What Qt gave as none stays none (its message pattern tells the two apart).
            const auto text = [](const QByteArray& bytes) {
                return bytes.isNull() ? nullptr : bytes.constData();
            };
            const QMessageLogContext context(text(message.file), message.line,
                                             text(message.function), text(message.category));
            previous(message.type, context, message.text);
        }
    }

private:
    struct Held
    {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtFatalMsg)
            noWindow(text);
        const std::lock_guard lock(s_mutex);
        s_held.push_back(
            {type, context.file, context.line, context.function, context.category, text});
    }

    [[noreturn]] static void noWindow(const QString& fatalText)
    {
        // Qt's first word on the platform (the display it could not reach, the plugin it could
        // not find), else the first line of its fatal message.
        QString reason;
        bool display = true;
        {
            const std::lock_guard lock(s_mutex);
            for (const Held& message : s_held) {
                if (message.category.startsWith("qt.qpa")) {
                    reason = message.text.trimmed();
                    display = message.category != "qt.qpa.plugin";
                    break;
                }
            }
        }
        if (reason.isEmpty())
            reason = fatalText.section(u'\n', 0, 0).trimmed();
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && reason.startsWith(QLatin1String("could not connect to display")))
            reason = QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are unset)");
        QString line = QStringLiteral("taliro: cannot open its window: ") + reason;
        if (display)
            line += QStringLiteral(
                "; run it in a desktop session or on a virtual screen (xvfb-run)");
        const QByteArray bytes = (line + u'\n').toLocal8Bit();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        std::fflush(stderr);
        // Nothing of the half-made application object is worth its destructors.
        std::_Exit(kNoDisplayExitCode);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline std::vector<Held> s_held;
};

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
    DisplayConnectionMessages displayMessages;
    QApplication app(argc, argv);
    displayMessages.release();
    app.setApplicationName(QStringLiteral("Taliro"));
    app.setOrganizationName(QStringLiteral("Taliro"));
    reached(StartupStep::applicationMade, app);
    ui::installInterfaceLocale();
    reached(StartupStep::localeInstalled, app);
    // The theme is the first to ask for fonts. Asked before the thread is done, fontconfig would
    // read a second copy of the configuration from the start and drop one of the two.
    fontConfiguration.join();
    ui::applyTheme(app);
    ui::installInputPolicy();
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
