#pragma once

// Hand editing on the architecture canvas page: the editor with its dialogs, the tool panel
// (left column), the inspector (right column), the top bar's "人员任职" and "身份名称" buttons,
// and the connection flow started by two port taps.

#include <QObject>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

namespace taliro {
class ArchitectureEditor;
class EnterpriseCanvasController;
}  // namespace taliro

namespace taliro::enterprise {

class ArchitectureDialogHost;
class ArchitectureInspector;
class ArchitectureToolPanel;
class OrganizationMembersDialog;

class ArchitectureEditing : public QObject
{
    Q_OBJECT
public:
    // The tool panel is made in `toolHost` and the inspector in `inspectorHost` (where the page
    // shows them: made elsewhere and moved in, Qt would style each of their widgets again);
    // either defaults to the page.
    ArchitectureEditing(QWidget* page, EnterpriseCanvasController* controller,
                        std::function<void(const QString&)> notify, QWidget* toolHost = nullptr,
                        QWidget* inspectorHost = nullptr);

    ArchitectureEditor* editor() const { return m_editor; }
    ArchitectureDialogHost* dialogs() const { return m_dialogs; }
    ArchitectureToolPanel* toolPanel() const { return m_toolPanel; }
    ArchitectureInspector* inspector() const { return m_inspector; }
    QPushButton* membersButton() const { return m_members; }
    QPushButton* identityLabelsButton() const { return m_labels; }
    // The members dialog while it is open.
    OrganizationMembersDialog* membersDialog() const;

    // Puts the two top-bar buttons into `layout`.
    void addTopBarButtons(QBoxLayout* layout, QWidget* bar);
    // After a new workspace document: who may rename the identities.
    void documentChanged();
    void manageMembers();

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

private:
    QPointer<QWidget> m_page;
    QPointer<EnterpriseCanvasController> m_controller;
    ArchitectureEditor* m_editor = nullptr;
    ArchitectureDialogHost* m_dialogs = nullptr;
    ArchitectureToolPanel* m_toolPanel = nullptr;
    ArchitectureInspector* m_inspector = nullptr;
    QPushButton* m_members = nullptr;
    QPushButton* m_labels = nullptr;
    QPointer<OrganizationMembersDialog> m_membersDialog;
};

}  // namespace taliro::enterprise
