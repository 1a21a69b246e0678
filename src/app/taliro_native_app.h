#pragma once

// The application window: titled with the brand's name, its one page is the root.

#include "core/brand/app_brand.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QApplication;

namespace taliro {

class AppRoot;
class AppRootView;
class SessionPersistence;

class TaliroNativeApp : public QMainWindow
{
    Q_OBJECT
public:
    // When the stored session is restored: at once, or, when the session files are there, once
    // the window has been painted the first time (reading the sealed session and its key from the
    // keyring need not hold up the first sight of the window, and the sign-in screen shows busy
    // until the restore ends either way). With nothing stored the restore ends at once, so the
    // first paint shows the sign-in screen ready, as it always did.
    enum class Restore { now, afterFirstPaint };

    // The size the window opens at where its screen has room for it (ui::placeWindowOnItsScreen).
    static constexpr QSize kPreferredSize{1280, 800};

    explicit TaliroNativeApp(const AppBrand& brand,
                             std::shared_ptr<SessionPersistence> sessions = nullptr,
                             QWidget* parent = nullptr, Restore restore = Restore::now);
    ~TaliroNativeApp() override;

    AppRoot* root() const { return m_root; }
    AppRootView* view() const { return m_view; }

protected:
    bool event(QEvent* event) override;

private:
    AppRoot* m_root;
    AppRootView* m_view;
    bool m_restorePending = false;
};

// The steps of the client's start-up, in order.
enum class StartupStep { applicationMade, localeInstalled, themeApplied, windowMade, windowShown };
// Hears each step of the start-up as it ends (the start-up benchmark times them).
using StartupObserver = std::function<void(StartupStep, QApplication&)>;

// The client's start-up and event loop, all that main() does: the application object, Qt's texts
// in Chinese, the theme, the window for the brand in the working folder, shown. Returns the
// event loop's exit code.
int runTaliroClient(int argc, char* argv[], const StartupObserver& observer = {});

}  // namespace taliro
