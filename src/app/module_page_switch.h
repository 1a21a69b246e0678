#pragma once

// The one place where the root hands its state to the workspaces: one long-lived page per module
// id, created the first time the module is shown and given fresh inputs on every change of the
// root. Pages keep their own working state (typed text, selections, scroll positions) because
// they are never rebuilt.
//
// Which page a module gets and what it is fed is a table (module_page_switch.cpp): one row per
// module id, with how its page is made and how it is fed from the root's page context. A module
// without a row gets the capability page.

#include "core/api/page_context.h"
#include "shell/workspace_shell.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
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

    meetings::MeetingRoomHost* roomHost() const { return m_making.rooms; }

    // What a row makes its page with.
    struct Making
    {
        ui::ToastHost* toast = nullptr;
        meetings::MeetingRoomHost* rooms = nullptr;
    };
    // What a row feeds its page from: the context (holding the root's current document), the
    // root itself and the module as resolved for the user.
    struct Feed
    {
        const PageContext& context;
        AppRoot& root;
        const ResolvedAppModule& module;
    };
    struct PageRow
    {
        std::function<QWidget*(const Making&)> make;
        // Called with a page this row made.
        std::function<void(QWidget*, const Feed&)> feed;
    };

private:
    struct MadePage
    {
        QPointer<QWidget> page;
        const PageRow* row = nullptr;
    };

    QPointer<AppRoot> m_root;
    Making m_making;
    // Built once: its operations, fetcher and service factory use the client's and the root's
    // state at the moment of each call; only the document is replaced on every update.
    PageContext m_context;
    std::map<QString, MadePage> m_pages;
};

}  // namespace taliro
