#include "app/app_root_view.h"

#include "app/app_root.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "core/json/lenient.h"
#include "features/meetings/native_trtc_meeting_page.h"
#include "platform/gui/local_trtc_cloud.h"
#include "platform/gui/qt_window_placer.h"
#include "shell/workspace_shell.h"
#include "ui/toast.h"

#include <QCoro/QCoroSignal>
#include <QScrollArea>
#include <QStackedLayout>

namespace taliro {

namespace {

// The room's result; a room destroyed without one gives false.
class RoomResult : public QObject
{
    Q_OBJECT
public:
    explicit RoomResult(meetings::NativeTrtcMeetingPage* room)
    {
        connect(room, &meetings::NativeTrtcMeetingPage::closed, this, &RoomResult::finish,
                Qt::QueuedConnection);
        connect(
            room, &QObject::destroyed, this, [this] { finish(false); }, Qt::QueuedConnection);
    }
Q_SIGNALS:
    void done(bool result);

private:
    // The waiting caller is resumed once, whichever comes first.
    void finish(bool result)
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT done(result);
    }
    bool m_finished = false;
};

}  // namespace

AppRootView::AppRootView(AppRoot* root, QWidget* parent)
    : QWidget(parent), m_root(root), m_layout(new QStackedLayout(this))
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
    closeRoom();
    dropShell();
}

bool AppRootView::roomOpen() const
{
    return !m_room.isNull();
}

meetings::NativeTrtcMeetingPage* AppRootView::room() const
{
    return m_room;
}

QCoro::Task<bool> AppRootView::openRoom(MeetingRoomInputs inputs)
{
    if (m_room || !m_root->signedIn())
        co_return false;
    QPointer<AppRootView> self(this);
    // The room's requests go to the signed-in session's server.
    inputs.operations = m_root->api()->pageOperations();
    // The room places this window (compacted while sharing, restored after).
    auto* room = new meetings::NativeTrtcMeetingPage(
        std::move(inputs), m_trtcProvider ? m_trtcProvider : &defaultTrtcCloudProvider(), this,
        std::make_unique<QtWindowPlacer>(this));
    m_room = room;
    m_layout->addWidget(room);
    m_layout->setCurrentWidget(room);
    auto* result = new RoomResult(room);
    const bool leftOrEnded = co_await qCoro(result, &RoomResult::done);
    result->deleteLater();
    if (self && m_room == room)
        closeRoom();
    co_return leftOrEnded;
}

void AppRootView::closeRoom()
{
    if (!m_room)
        return;
    meetings::NativeTrtcMeetingPage* room = m_room;
    m_room = nullptr;
    room->dismiss();
    m_layout->removeWidget(room);
    room->hide();
    room->deleteLater();
    if (m_shell)
        m_layout->setCurrentWidget(m_shell);
    else if (m_loginScroll)
        m_layout->setCurrentWidget(m_loginScroll);
}

void AppRootView::dropShell()
{
    // The pages go first, then the shell, so a signed-out root keeps nothing of the last user's
    // pages (and no page is styled again for a parent it would only leave to be deleted).
    m_pages.reset();
    if (m_shell) {
        m_layout->removeWidget(m_shell);
        delete m_shell.data();
    }
}

void AppRootView::setPageCostObserver(PageCostObserver observer)
{
    m_pageCostObserver = std::move(observer);
    if (m_pages)
        m_pages->setCostObserver(m_pageCostObserver);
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
    closeRoom();
    dropShell();
    if (!m_login) {
        // A fresh screen (fresh fields) every time it comes back.
        // In a scroll area: on a screen shorter than the screen needs (800 x 600) the window still
        // fits the screen and the rest of the card scrolls into view.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("login-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);
        m_login = new LoginScreen(m_root->brand(), scroll->viewport());
        scroll->setWidget(m_login);
        // The screen paints its own background; nothing here fills over the window (whose first
        // paint starts the session restore).
        scroll->viewport()->setAutoFillBackground(false);
        m_login->setAutoFillBackground(false);
        m_loginScroll = scroll;
        QPointer<AppRoot> root(m_root);
        connect(m_login, &LoginScreen::loginRequested, this,
                [root](const QString& account, const QString& password) {
                    if (root)
                        root->login(account, password);
                });
        m_layout->addWidget(m_loginScroll);
    }
    m_login->setBrand(m_root->brand());
    m_login->setBusy(m_root->busy() || m_root->restoring());
    m_login->setErrorText(m_root->error().value_or(QString()));
    m_layout->setCurrentWidget(m_loginScroll);
}

void AppRootView::showShell()
{
    if (m_loginScroll) {
        m_layout->removeWidget(m_loginScroll);
        m_loginScroll->deleteLater();
        m_loginScroll = nullptr;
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
        m_pages = std::make_unique<ModulePageSwitch>(m_root, m_shell->toastHost(), this);
        m_pages->setCostObserver(m_pageCostObserver);
        m_pages->setMakesPagesOnFirstShow(true);
        m_pages->setPageParent(m_shell->pageParent());
        m_layout->addWidget(m_shell);
    }
    std::vector<WorkspaceModuleEntry> entries = m_pages->update();
    m_shell->setConfiguration(std::move(entries), m_root->shellController(),
                              m_root->brand().appName, displayName(*m_root->user()),
                              !m_root->error().has_value());
    if (!m_room)
        m_layout->setCurrentWidget(m_shell);
}

}  // namespace taliro

#include "app_root_view.moc"
