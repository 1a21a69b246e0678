/*
 * Sets up hand editing for the canvas page and connects its parts. Requests from the tool panel
 * and port pairs from the controller go to the editor, which asks the user through the dialog
 * host. The members dialog is opened here directly, but it is announced through the same
 * dialogOpened signal as the host's dialogs. The top-bar buttons exist only after
 * addTopBarButtons.
 */
#include "features/enterprise/architecture_editing.h"

#include "core/enterprise_canvas/architecture_editor.h"
#include "features/enterprise/architecture_dialog_host.h"
#include "features/enterprise/architecture_inspector.h"
#include "features/enterprise/architecture_tool_panel.h"
#include "features/enterprise/organization_members_dialog.h"
#include "ui/dialog_dismissal.h"

#include <QBoxLayout>
#include <QPushButton>

namespace taliro::enterprise {

ArchitectureEditing::ArchitectureEditing(QWidget* page, EnterpriseCanvasController* controller,
                                         std::function<void(const QString&)> notify,
                                         QWidget* toolHost, QWidget* inspectorHost)
    : QObject(page), m_page(page), m_controller(controller)
{
    // The host and the editor need each other, so the host starts with a null editor and gets the
    // real one as soon as it exists.
    m_dialogs = new ArchitectureDialogHost(page, nullptr, std::move(notify));
    m_editor = new ArchitectureEditor(controller, m_dialogs, this);
    m_dialogs->setEditor(m_editor);
    connect(m_dialogs, &ArchitectureDialogHost::dialogOpened, this,
            &ArchitectureEditing::dialogOpened);
    m_toolPanel = new ArchitectureToolPanel(toolHost ? toolHost : page);
    m_inspector
        = new ArchitectureInspector(controller, m_editor, inspectorHost ? inspectorHost : page);
    // The editor is the context object of these connections, so they end when it is destroyed.
    // createNode takes true for the headquarters and false for a position.
    connect(m_toolPanel, &ArchitectureToolPanel::createHeadquartersRequested, m_editor,
            [this] { m_editor->createNode(true); });
    connect(m_toolPanel, &ArchitectureToolPanel::createDepartmentRequested, m_editor,
            &ArchitectureEditor::createDepartment);
    connect(m_toolPanel, &ArchitectureToolPanel::createPositionRequested, m_editor,
            [this] { m_editor->createNode(false); });
    connect(controller, &EnterpriseCanvasController::connectionRequested, m_editor,
            [this](const PortSelection& source, const PortSelection& target) {
                m_editor->createConnection(source, target);
            });
}

OrganizationMembersDialog* ArchitectureEditing::membersDialog() const
{
    // Defined here because QPointer casts to the dialog class, which the header only
    // forward-declares.
    return m_membersDialog.data();
}

void ArchitectureEditing::addTopBarButtons(QBoxLayout* layout, QWidget* bar)
{
    m_members = new QPushButton(QStringLiteral("人员任职"), bar);
    m_members->setObjectName(QStringLiteral("architecture-member-management"));
    m_labels = new QPushButton(QStringLiteral("身份名称"), bar);
    m_labels->setObjectName(QStringLiteral("architecture-identity-labels"));
    connect(m_members, &QPushButton::clicked, this, &ArchitectureEditing::manageMembers);
    connect(m_labels, &QPushButton::clicked, m_editor, &ArchitectureEditor::editIdentityLabels);
    layout->addWidget(m_members);
    layout->addWidget(m_labels);
    // Gives the new labels button its visibility at once, without waiting for the next document.
    documentChanged();
}

void ArchitectureEditing::documentChanged()
{
    // A document can arrive before the top bar is built, when the button is still null.
    if (m_labels)
        m_labels->setVisible(m_editor->canEditIdentityLabels());
}

void ArchitectureEditing::manageMembers()
{
    // The dialog's callback holds a guarded pointer, so a termination requested after the editor
    // is gone does nothing.
    QPointer<ArchitectureEditor> editor = m_editor;
    auto* dialog = new OrganizationMembersDialog(
        m_editor->document(),
        [editor](JsonObject member) {
            if (editor)
                editor->terminateMember(std::move(member));
        },
        m_page);
    // Repeats the steps of the host's show(), since this dialog does not pass through it and so
    // never appears in openDialog(). Deletion on close resets m_membersDialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(architectureDialogStyle());
    m_membersDialog = dialog;
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

}  // namespace taliro::enterprise
