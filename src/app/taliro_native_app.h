#pragma once

// The application window: titled with the brand's name, its one page is the root.

#include "core/brand/app_brand.h"

#include <QMainWindow>

#include <memory>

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

}  // namespace taliro
