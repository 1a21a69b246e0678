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
    explicit TaliroNativeApp(const AppBrand& brand, std::shared_ptr<SessionPersistence> sessions = nullptr,
                             QWidget* parent = nullptr);
    ~TaliroNativeApp() override;

    AppRoot* root() const { return m_root; }
    AppRootView* view() const { return m_view; }

private:
    AppRoot* m_root;
    AppRootView* m_view;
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
