#pragma once

// The one place where the root hands its state to the workspaces: one long-lived page per module
// id, created the first time the module is shown and given fresh inputs on every change of the
// root. Pages keep their own working state (typed text, selections, scroll positions) because
// they are never rebuilt.
//
// Which page a module gets and what it is fed is a table (module_page_switch.cpp): one row per
// module id, with how its page is made, the page's slice of the root's page context (a small
// inputs struct declared beside the page, made from the context in one function), the document's
// sections that slice is made of and what else of the root it reads. A module without a row gets
// the capability page.
//
// A page is handed only its sections of the document and is fed again only when one of them was
// replaced or the root's state it reads changed: a refresh that changed the notifications feeds
// the notifications page, not the chat. The page on screen is fed at once; the others one per
// turn of the event loop, so typing goes on between them (a page brought on screen meanwhile is
// fed as it comes).

#include "app/page_cost.h"
#include "app/page_context.h"
#include "shell/workspace_shell.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string_view>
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

    // The page of `moduleId` (made now if its module is visible and it was not made yet; fed
    // now if its feed is still to come), or null.
    QWidget* page(const QString& moduleId);
    // Whether pages made earlier still wait for their share of the last change.
    bool feedsPending() const { return !m_pending.empty(); }

    meetings::MeetingRoomHost* roomHost() const { return m_making.rooms; }

    // The module ids the page table has a row for, in id order. Each names a module of the
    // one module table (appModuleDefinitions()).
    static std::vector<QString> pageModuleIds();

    // For benchmarks and tests: told what making and feeding each page cost, once per feed.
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
    // What of the root, besides its document, a row's inputs are made of.
    enum RootInput : unsigned {
        busyInput = 1u << 0,  // a refresh under way
        errorInput = 1u << 1,  // the root's error text
        chatInput = 1u << 2,  // the chat's revision (a message event)
        modulesInput = 1u << 3,  // the modules as resolved for the user
        brandInput = 1u << 4,  // the tenant's brand
        userInput = 1u << 5,  // the signed-in user
        deliveryInput = 1u << 6,  // the plan the delivery view opens on
        refetchInput = 1u << 7,  // every document fetched, whatever it changed
    };
    struct PageRow
    {
        std::function<QWidget*(const Making&)> make;
        // Called with a page this row made.
        std::function<void(QWidget*, const Feed&)> feed;
        // The top-level sections of the document the inputs read: the page is handed these only.
        std::vector<std::string_view> sections;
        // RootInput flags.
        unsigned rootInputs = 0;
    };

private:
    // The root's state a row reads (what it does not read stays at its default).
    struct RootState
    {
        bool busy = false;
        std::optional<QString> error;
        int chatRevision = 0;
        quint64 modules = 0;
        quint64 brand = 0;
        quint64 user = 0;
        std::optional<QString> delivery;
        quint64 refetch = 0;
        bool operator==(const RootState&) const = default;
    };
    struct MadePage
    {
        QPointer<QWidget> page;
        const PageRow* row = nullptr;
        // The share of the document the page was last fed (null before its first feed) and the
        // root's state it was fed with.
        WorkspaceDocument fed;
        RootState fedState;
    };

    // Makes (once) and feeds the page of a visible module.
    QWidget* madeAndFed(const ResolvedAppModule& module);
    RootState stateFor(unsigned rootInputs) const;
    // Whether the page was fed the sections the root's document holds now.
    bool sameSections(const MadePage& made) const;
    // ... and the root's state.
    bool fedCurrent(const MadePage& made) const;
    void feed(MadePage& made, const ResolvedAppModule& module, bool making);
    // Feeds the page of `moduleId` when its feed is pending (and still needed). By value: the
    // id may be one of the pending list's own.
    void feedPending(QString moduleId);
    // One pending feed per turn of the event loop, the page on screen first.
    void feedNext();

    QPointer<AppRoot> m_root;
    Making m_making;
    // Built once: its operations, fetcher and service factory use the client's and the root's
    // state at the moment of each call; only the document is replaced on every update.
    PageContext m_context;
    std::map<QString, MadePage> m_pages;
    // Pages whose feed is still to come, in table order.
    std::vector<QString> m_pending;
    QTimer m_feedStep;
    PageCostObserver m_costObserver;
    bool m_makeOnFirstShow = false;
};

}  // namespace taliro
