#pragma once

// The frame of the signed-in client: a navigation rail (900 logical pixels wide and more) or a
// bottom bar, an app bar with the module's name, the connection state, a sync button and the
// user's name, and one stack holding the page of every visible module. The shown page fills the
// stack; where it needs more room than the window has, it scrolls there instead of growing the
// window.
//
// The pages belong to the root's page switch. The shell parents them into its stack while they
// are visible entries and hands each one back to its earlier parent when it leaves the
// configuration or the shell is destroyed; a new configuration moves only what changed, so a
// page keeps its typed text, selection and scroll position across refreshes.

#include "core/modules/app_module.h"
#include "core/workspace_pages/module_centre_tiles.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace taliro {

class WorkspaceShellController;

namespace ui {
class Toast;
class ToastHost;
}  // namespace ui

struct WorkspaceModuleEntry
{
    ResolvedAppModule module;
    QWidget* page = nullptr;
    // For a page not made yet: makes it; the shell calls it when it first shows the module.
    std::function<QWidget*()> makePage = {};
};

class WorkspaceShell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideLayoutWidth = 900;
    static constexpr int kBottomDestinations = 5;
    static inline const QString kLockedText = workspace_pages::kLockedModuleToast;

    explicit WorkspaceShell(QWidget* parent = nullptr);
    ~WorkspaceShell() override;

    // A new configuration from the root. `entries` in module-table order; hidden ones are left
    // out. After every configuration but the first, a selected module that is no longer visible
    // gives way to "messages" (replacing it, so the history stays as it was).
    void setConfiguration(std::vector<WorkspaceModuleEntry> entries,
                          WorkspaceShellController* controller, const QString& appName,
                          const QString& userName, bool online);

    // The one shell-level snack bar, for pages too.
    ui::ToastHost* toastHost() const;
    ui::Toast* toast() const { return m_toast; }

    // Where pages are best made: one made here enters the stack without Qt styling each of its
    // widgets again (as moving it in from elsewhere does). It stays hidden until it is shown.
    QWidget* pageParent() const;

    bool isWideLayout() const { return m_wide; }
    // The page the stack shows; null without visible entries.
    QWidget* currentPage() const;
    // Ids of the visible entries, in order.
    QStringList visibleModuleIds() const;

signals:
    // The sync button.
    void refreshRequested();
    // The rail's sign-out button. Emitted from the event loop, not from inside the click, so a
    // receiver may destroy the shell at once.
    void logoutRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry
    {
        ResolvedAppModule module;
        QPointer<QWidget> page;
        std::function<QWidget*()> makePage;
        QString id() const;
        bool locked() const { return module.state == ModuleAccessState::locked; }
        bool primary() const;
    };

    void buildRail();
    void buildAppBar();
    void buildBottomBar();
    void syncPages();
    // The page of the entry of `id`, made now when it was not yet.
    QWidget* pageToShow(const QString& id);
    void releasePage(QWidget* page);
    void rebuildNavigation();
    void updateView();
    void applyLayoutMode(int width);
    void selectFromNavigation(const QString& id);
    void ensureSelectionVisible();
    QString selectedModuleId() const;
    const Entry* visibleEntry(const QString& id) const;
    std::vector<const Entry*> primaryEntries() const;
    QToolButton* makeDestination(const Entry& entry, const QString& objectName, QWidget* parent,
                                 Qt::Orientation orientation);
    void focusSelectedDestination();

    std::vector<Entry> m_entries;
    QPointer<WorkspaceShellController> m_controller;
    QString m_appName;
    QString m_userName;
    bool m_online = true;
    std::optional<bool> m_onlineShown;  // the connection state the app bar shows
    bool m_configured = false;
    bool m_wide = false;
    bool m_focusPlaced = false;
    QString m_navigationKey;  // what the destination buttons were built from

    // Pages' parents from before they entered the stack.
    QHash<QWidget*, QPointer<QWidget>> m_previousParents;

    QFrame* m_rail = nullptr;
    QLabel* m_avatar = nullptr;
    QVBoxLayout* m_railDestinations = nullptr;
    QToolButton* m_logoutButton = nullptr;
    QList<QPair<QString, QToolButton*>> m_railButtons;

    QFrame* m_appBar = nullptr;
    QToolButton* m_backButton = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_appNameLine = nullptr;
    QLabel* m_connectionIcon = nullptr;
    QLabel* m_connectionText = nullptr;
    QToolButton* m_syncButton = nullptr;
    QLabel* m_userNameLabel = nullptr;

    QStackedWidget* m_stack = nullptr;

    QFrame* m_bottomBar = nullptr;
    QHBoxLayout* m_bottomDestinations = nullptr;
    QList<QPair<QString, QToolButton*>> m_bottomButtons;

    ui::Toast* m_toast = nullptr;
};

}  // namespace taliro
