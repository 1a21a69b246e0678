#pragma once

// Shows the root: the sign-in screen while nobody is signed in, else the workspace shell with a
// page for every visible module. It redraws from the root's state on every change.

#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace taliro {

class AppRoot;
class LoginScreen;
class ModulePageSwitch;
class WorkspaceShell;

class AppRootView : public QWidget
{
    Q_OBJECT
public:
    explicit AppRootView(AppRoot* root, QWidget* parent = nullptr);
    ~AppRootView() override;

    LoginScreen* loginScreen() const;
    WorkspaceShell* shell() const;
    ModulePageSwitch* pages() const { return m_pages.get(); }

private:
    void render();
    void showLogin();
    void showShell();
    void dropShell();

    AppRoot* m_root;
    QStackedLayout* m_layout;
    QPointer<LoginScreen> m_login;
    QPointer<WorkspaceShell> m_shell;
    std::unique_ptr<ModulePageSwitch> m_pages;
};

}  // namespace taliro
