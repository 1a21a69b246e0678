#pragma once

// The one place where the root hands its state to the workspaces: one long-lived page per module
// id, created the first time the module is shown and given fresh inputs on every change of the
// root. Pages keep their own working state (typed text, selections, scroll positions) because
// they are never rebuilt.

#include "core/api/page_operations.h"
#include "shell/workspace_shell.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

namespace taliro {

class AppRoot;

namespace ui {
class ToastHost;
}
namespace meetings {
class MeetingRoomHost;
}

class ModulePageSwitch
{
public:
    // `rooms` opens the meeting room for the pages that start or join meetings.
    ModulePageSwitch(AppRoot* root, ui::ToastHost* toast, meetings::MeetingRoomHost* rooms = nullptr);
    ~ModulePageSwitch();
    ModulePageSwitch(const ModulePageSwitch&) = delete;
    ModulePageSwitch& operator=(const ModulePageSwitch&) = delete;

    // The shell's entries: every resolved module that is not hidden, in table order, each with
    // its page fed with the root's current state.
    std::vector<WorkspaceModuleEntry> update();

    // The page made for `moduleId`, or null.
    QWidget* page(const QString& moduleId) const;

    meetings::MeetingRoomHost* roomHost() const { return m_rooms; }

private:
    QWidget* create(const QString& moduleId);
    void feed(const ResolvedAppModule& module, QWidget* page);

    QPointer<AppRoot> m_root;
    ui::ToastHost* m_toast;
    meetings::MeetingRoomHost* m_rooms = nullptr;
    // Bound once: they use the client's and the root's state at the moment of each call.
    PageOperations m_ops;
    RefreshOp m_refresh;
    std::map<QString, QPointer<QWidget>> m_pages;
};

}  // namespace taliro
