#pragma once

// Shows the root: the sign-in screen while nobody is signed in, else the workspace shell with a
// page for every visible module. It redraws from the root's state on every change.

#include "app/page_cost.h"
#include "core/meetings/meeting_room_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;
class QStackedLayout;

namespace taliro {

class AppRoot;
class LoginScreen;
class ModulePageSwitch;
class TrtcCloudProvider;
class WorkspaceShell;
namespace meetings {
class NativeTrtcMeetingPage;
}

class AppRootView : public QWidget, public meetings::MeetingRoomHost
{
    Q_OBJECT
public:
    explicit AppRootView(AppRoot* root, QWidget* parent = nullptr);
    ~AppRootView() override;

    LoginScreen* loginScreen() const;
    WorkspaceShell* shell() const;
    ModulePageSwitch* pages() const { return m_pages.get(); }

    // The meeting room, shown over the shell in this window.
    bool roomOpen() const override;
    QCoro::Task<bool> openRoom(MeetingRoomInputs inputs) override;
    meetings::NativeTrtcMeetingPage* room() const;
    // The engine rooms use (the local one unless a test sets another).
    void setTrtcCloudProvider(TrtcCloudProvider* provider) { m_trtcProvider = provider; }
    // For benchmarks: what each page switch this view makes is told of its pages' costs.
    void setPageCostObserver(PageCostObserver observer);

private:
    void render();
    void showLogin();
    void showShell();
    void dropShell();
    void closeRoom();

    AppRoot* m_root;
    QStackedLayout* m_layout;
    QPointer<LoginScreen> m_login;
    QPointer<QScrollArea> m_loginScroll;  // holds m_login
    QPointer<WorkspaceShell> m_shell;
    std::unique_ptr<ModulePageSwitch> m_pages;
    QPointer<meetings::NativeTrtcMeetingPage> m_room;
    TrtcCloudProvider* m_trtcProvider = nullptr;
    PageCostObserver m_pageCostObserver;
};

}  // namespace taliro
