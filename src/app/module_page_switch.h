#pragma once

// The one place where the root hands its state to the workspaces: one long-lived page per module
// id, created the first time the module is shown and given fresh inputs on every change of the
// root. Pages keep their own working state (typed text, selections, scroll positions) because
// they are never rebuilt.
//
// Which page a module gets and what it is fed is a table (module_page_switch.cpp): one row per
// module id, with how its page is made and the page's slice of the root's page context (a small
// inputs struct declared beside the page, made from the context in one function). A module
// without a row gets the capability page.

#include "app/page_cost.h"
#include "app/page_context.h"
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
    ModulePageSwitch(AppRoot* root, ui::ToastHost* toast,
                     meetings::MeetingRoomHost* rooms = nullptr);
    ~ModulePageSwitch();
    ModulePageSwitch(const ModulePageSwitch&) = delete;
    ModulePageSwitch& operator=(const ModulePageSwitch&) = delete;

    // With `onFirstShow`, a page is made only when the shell first shows its module (the root
    // view's way: a module nobody opens costs nothing); else every page at the first update
    // (without a shell nothing tells which page is shown).
    void setMakesPagesOnFirstShow(bool onFirstShow) { m_makeOnFirstShow = onFirstShow; }
    // Pages made from now on are made inside `parent` (the shell's page stack, so that entering
    // it does not style every widget of a page again); else without a parent.
    void setPageParent(QWidget* parent) { m_making.parent = parent; }

    // The shell's entries: every resolved module that is not hidden, in table order, each with
    // its page fed with the root's current state (or, for a page not made yet, how to make it).
    std::vector<WorkspaceModuleEntry> update();

    // The page of `moduleId` (made now if its module is visible and it was not made yet), or null.
    QWidget* page(const QString& moduleId);

    meetings::MeetingRoomHost* roomHost() const { return m_making.rooms; }

    // The module ids the page table has a row for, in id order. Each names a module of the
    // one module table (appModuleDefinitions()).
    static std::vector<QString> pageModuleIds();

    // For benchmarks: told what making and feeding each page cost.
    void setCostObserver(PageCostObserver observer) { m_costObserver = std::move(observer); }

    // What a row makes its page with.
    struct Making
    {
        ui::ToastHost* toast = nullptr;
        meetings::MeetingRoomHost* rooms = nullptr;
        QWidget* parent = nullptr;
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

    // Makes (once) and feeds the page of a visible module.
    QWidget* madeAndFed(const ResolvedAppModule& module);

    QPointer<AppRoot> m_root;
    Making m_making;
    // Built once: its operations, fetcher and service factory use the client's and the root's
    // state at the moment of each call; only the document is replaced on every update.
    PageContext m_context;
    std::map<QString, MadePage> m_pages;
    PageCostObserver m_costObserver;
    bool m_makeOnFirstShow = false;
};

}  // namespace taliro
