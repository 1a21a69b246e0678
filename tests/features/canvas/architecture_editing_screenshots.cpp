// Renders hand editing on the architecture canvas with the simulator's demo data: tool panel
// and position inspector, the position dialog with a template, the connection dialog, the
// bundle inspector with runs, the trigger, identity names and members dialogs.

#include "canvas_demo_session.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_dialog_host.h"
#include "features/enterprise/architecture_editing.h"
#include "features/enterprise/architecture_inspector.h"
#include "features/enterprise/architecture_position_dialog.h"
#include "features/enterprise/organization_members_dialog.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace taliro;
using namespace taliro::enterprise;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::applyTheme(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    testing::CanvasDemoSession session;
    auto& page = *session.page;
    page.resize(1440, 860);
    page.show();
    QTest::qWait(80);
    EnterpriseCanvasController* c = page.controller();
    ArchitectureEditing* editing = page.editing();
    const auto shot = [&](QWidget* widget, const QString& name) {
        QTest::qWait(60);
        widget->grab().save(folder + u'/' + name);
    };
    const auto closeDialog = [&] {
        if (QDialog* dialog = editing->dialogs()->openDialog())
            dialog->reject();
        QTest::qWait(30);
    };

    c->selectNode(QStringLiteral("pos-ceo"));
    page.fitView();
    shot(&page, QStringLiteral("editing-tool-panel-inspector.png"));

    editing->editor()->editNode(QStringLiteral("pos-sales-director"));
    QTest::qWait(200);
    if (auto* dialog = qobject_cast<ArchitecturePositionDialog*>(editing->dialogs()->openDialog())) {
        if (auto* templates = dialog->findChild<QComboBox*>(QStringLiteral("architecture-capability-template"))) {
            templates->setCurrentIndex(2);
            emit templates->activated(2);
        }
        QTest::qWait(50);
        shot(dialog, QStringLiteral("editing-position-dialog.png"));
    }
    closeDialog();

    c->tapPort(QStringLiteral("pos-ceo"), QStringLiteral("bottom"));
    c->tapPort(QStringLiteral("pos-sales-director"), QStringLiteral("top"));
    QTest::qWait(200);
    if (QDialog* dialog = editing->dialogs()->openDialog())
        shot(dialog, QStringLiteral("editing-connection-dialog.png"));
    closeDialog();

    c->selectEdge(QStringLiteral("edge-034"));
    QTest::qWait(50);
    shot(&page, QStringLiteral("editing-bundle-inspector.png"));

    if (auto* trigger = editing->inspector()->findChild<QPushButton*>(QStringLiteral("architecture-trigger-channel-edge-034")))
        trigger->click();
    QTest::qWait(50);
    if (QDialog* dialog = editing->dialogs()->openDialog())
        shot(dialog, QStringLiteral("editing-trigger-dialog.png"));
    closeDialog();

    editing->identityLabelsButton()->click();
    QTest::qWait(50);
    if (QDialog* dialog = editing->dialogs()->openDialog())
        shot(dialog, QStringLiteral("editing-identity-labels.png"));
    closeDialog();

    editing->membersButton()->click();
    QTest::qWait(80);
    if (OrganizationMembersDialog* members = editing->membersDialog())
        shot(members, QStringLiteral("editing-members-dialog.png"));
    return 0;
}
