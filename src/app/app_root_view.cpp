#include "app/app_root_view.h"

#include "app/app_root.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "core/json/lenient.h"
#include "shell/workspace_shell.h"
#include "ui/toast.h"

#include <QStackedLayout>

namespace taliro {

AppRootView::AppRootView(AppRoot* root, QWidget* parent) : QWidget(parent), m_root(root), m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_root, &AppRoot::changed, this, &AppRootView::render);
    connect(m_root, &AppRoot::sessionNotRemembered, this, [this] {
        if (m_shell)
            m_shell->toastHost()->showToast(AppRoot::sessionNotRememberedText());
    });
    render();
}

AppRootView::~AppRootView()
{
    dropShell();
}

void AppRootView::dropShell()
{
    // The shell hands its pages back when it goes; then they go too, so a signed-out root keeps
    // nothing of the last user's pages.
    if (m_shell) {
        m_layout->removeWidget(m_shell);
        delete m_shell.data();
    }
    m_pages.reset();
}

LoginScreen* AppRootView::loginScreen() const
{
    return m_login;
}

WorkspaceShell* AppRootView::shell() const
{
    return m_shell;
}

void AppRootView::render()
{
    if (m_root->signedIn())
        showShell();
    else
        showLogin();
}

void AppRootView::showLogin()
{
    dropShell();
    if (!m_login) {
        // A fresh screen (fresh fields) every time it comes back.
        m_login = new LoginScreen(m_root->brand(), this);
        QPointer<AppRoot> root(m_root);
        connect(m_login, &LoginScreen::loginRequested, this, [root](const QString& account, const QString& password) {
            if (root)
                root->login(account, password);
        });
        m_layout->addWidget(m_login);
    }
    m_login->setBrand(m_root->brand());
    m_login->setBusy(m_root->busy() || m_root->restoring());
    m_login->setErrorText(m_root->error().value_or(QString()));
    m_layout->setCurrentWidget(m_login);
}

void AppRootView::showShell()
{
    if (m_login) {
        m_layout->removeWidget(m_login);
        m_login->deleteLater();
        m_login = nullptr;
    }
    if (!m_shell) {
        m_shell = new WorkspaceShell(this);
        QPointer<AppRoot> root(m_root);
        connect(m_shell, &WorkspaceShell::refreshRequested, this, [root] {
            if (root)
                root->refresh();
        });
        connect(m_shell, &WorkspaceShell::logoutRequested, this, [root] {
            if (root)
                root->logout();
        });
        m_pages = std::make_unique<ModulePageSwitch>(m_root, m_shell->toastHost());
        m_layout->addWidget(m_shell);
    }
    std::vector<WorkspaceModuleEntry> entries = m_pages->update();
    m_shell->setConfiguration(std::move(entries), m_root->shellController(), m_root->brand().appName,
                              displayName(*m_root->user()), !m_root->error().has_value());
    m_layout->setCurrentWidget(m_shell);
}

}  // namespace taliro
