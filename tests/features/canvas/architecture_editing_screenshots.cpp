// Renders hand editing on the architecture canvas with the simulator's demo data on a 1366 x 768
// laptop screen: tool panel and position inspector, the position dialog with a template, the
// connection dialog, the bundle inspector with runs, the trigger, identity names and members
// dialogs; and, as the screen shows them (the page with the open dialog over it), the position
// dialog, the member picker, the top bar with the port hint, the version dialog and the tree view
// as it first opens.

#include "canvas_demo_session.h"
#include "screenshot_harness.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_dialog_host.h"
#include "features/enterprise/architecture_editing.h"
#include "features/enterprise/architecture_inspector.h"
#include "features/enterprise/architecture_position_dialog.h"
#include "features/enterprise/architecture_version_dialog.h"
#include "features/enterprise/organization_members_dialog.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

using namespace taliro;
using namespace taliro::enterprise;

int main(int argc, char** argv)
{
    testing::useOffscreenScreens({QSize(1366, 768)});
    QApplication app(argc, argv);
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots
        = testing::ScreenshotHarness::forProgram(argc, argv, QStringLiteral("."));
    testing::CanvasDemoSession session;
    auto& page = *session.page;
    QScreen* screen = QGuiApplication::primaryScreen();
    page.setGeometry(screen->availableGeometry());
    page.show();
    EnterpriseCanvasController* c = page.controller();
    ArchitectureEditing* editing = page.editing();
    const auto shot = [&](QWidget* widget, const QString& name) { shots.save(widget, name); };
    // Opening a dialog and closing one go through the event loop.
    const auto settled = [&] { testing::ScreenshotHarness::settle(&page); };
    const auto closeDialog = [&] {
        if (QDialog* dialog = editing->dialogs()->openDialog())
            dialog->reject();
        settled();
    };

    c->selectNode(QStringLiteral("pos-ceo"));
    page.fitView();
    shot(&page, QStringLiteral("editing-tool-panel-inspector.png"));

    editing->editor()->editNode(QStringLiteral("pos-sales-director"));
    settled();
    if (auto* dialog
        = qobject_cast<ArchitecturePositionDialog*>(editing->dialogs()->openDialog())) {
        if (auto* templates
            = dialog->findChild<QComboBox*>(QStringLiteral("architecture-capability-template"))) {
            templates->setCurrentIndex(2);
            Q_EMIT templates->activated(2);
        }
        shot(dialog, QStringLiteral("editing-position-dialog.png"));
    }
    closeDialog();

    c->tapPort(QStringLiteral("pos-ceo"), QStringLiteral("bottom"));
    c->tapPort(QStringLiteral("pos-sales-director"), QStringLiteral("top"));
    settled();
    if (QDialog* dialog = editing->dialogs()->openDialog())
        shot(dialog, QStringLiteral("editing-connection-dialog.png"));
    closeDialog();

    c->selectEdge(QStringLiteral("edge-034"));
    shot(&page, QStringLiteral("editing-bundle-inspector.png"));

    if (auto* trigger = editing->inspector()->findChild<QPushButton*>(
            QStringLiteral("architecture-trigger-channel-edge-034")))
        trigger->click();
    settled();
    if (QDialog* dialog = editing->dialogs()->openDialog())
        shot(dialog, QStringLiteral("editing-trigger-dialog.png"));
    closeDialog();

    editing->identityLabelsButton()->click();
    settled();
    if (QDialog* dialog = editing->dialogs()->openDialog())
        shot(dialog, QStringLiteral("editing-identity-labels.png"));
    closeDialog();

    editing->membersButton()->click();
    settled();
    if (OrganizationMembersDialog* members = editing->membersDialog()) {
        shot(members, QStringLiteral("editing-members-dialog.png"));
        members->reject();
    }

    // What the screen shows: the page and the dialog over it where it was placed.
    const auto screenShot = [&](QDialog* dialog, const QString& name) {
        shots.saveAsScreen(screen, &page, dialog, name);
    };
    c->clearPendingPort();
    c->selectNode(QStringLiteral("pos-ceo"));
    editing->editor()->editNode(QStringLiteral("pos-sales-director"));
    settled();
    if (auto* dialog
        = qobject_cast<ArchitecturePositionDialog*>(editing->dialogs()->openDialog())) {
        screenShot(dialog, QStringLiteral("laptop-position-dialog.png"));
        if (auto* picker
            = dialog->findChild<QListView*>(QStringLiteral("architecture-node-member-picker"))) {
            if (auto* scroll = dialog->findChild<QScrollArea*>())
                scroll->ensureWidgetVisible(picker, 0, 40);
            for (int row : {1, 3})
                picker->model()->setData(picker->model()->index(row, 0), Qt::Checked,
                                         Qt::CheckStateRole);
            picker->setFocus();
            picker->setCurrentIndex(picker->model()->index(1, 0));
            screenShot(dialog, QStringLiteral("laptop-member-picker.png"));
            shot(picker, QStringLiteral("laptop-member-picker-rows.png"));
        }
    }
    closeDialog();

    c->tapPort(QStringLiteral("pos-math"), QStringLiteral("right"));
    if (QWidget* bar = page.findChild<QWidget*>(QStringLiteral("architectureTopBar"))) {
        shot(bar, QStringLiteral("laptop-top-bar-pending-port.png"));
        // Narrower windows: the titles give way.
        for (const int width : {1280, 1100}) {
            page.resize(width, page.height());
            shot(bar, QStringLiteral("top-bar-pending-port-%1.png").arg(width));
        }
        page.setGeometry(screen->availableGeometry());
    }
    c->clearPendingPort();

    page.showVersionHistory();
    settled();
    if (QDialog* versions = page.versionDialog()) {
        screenShot(versions, QStringLiteral("laptop-version-dialog.png"));
        versions->reject();
    }

    c->setTreeMode(true);
    screenShot(nullptr, QStringLiteral("laptop-tree-first-opened.png"));
    return 0;
}
