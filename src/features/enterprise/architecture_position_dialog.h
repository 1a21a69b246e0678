#pragma once

// The position dialog: catalog role search with suggestions, display title, level, department,
// staffing, members (a checkable list) and the capability template with its data scope,
// modules, actions and resource limits. The state lives in PositionDialogModel; "确认" emits the
// result and closes, an empty title keeps the dialog open.

#include "core/enterprise_canvas/position_dialog_model.h"
#include "core/json/json.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListView;
class QStringListModel;
class QToolButton;
class QVBoxLayout;

namespace taliro {
class ArchitectureEditor;
}

namespace taliro::enterprise {

class ArchitecturePositionDialog : public QDialog
{
    Q_OBJECT
public:
    ArchitecturePositionDialog(const QString& title,
                               std::shared_ptr<canvas::PositionDialogModel> model,
                               ArchitectureEditor* editor, QWidget* parent = nullptr);
    ~ArchitecturePositionDialog() override;

    canvas::PositionDialogModel& model() const { return *m_model; }
    QListView* memberPicker() const { return m_members; }
    QCompleter* roleCompleter() const { return m_completer; }

Q_SIGNALS:
    void confirmed(const JsonObject& result);

private:
    void searchRoles(const QString& text);
    void chooseRole(const QString& shown);
    void syncRole();
    void syncChoices();
    void rebuildCapabilities();
    void buildCapabilities();
    void confirm();

    std::shared_ptr<canvas::PositionDialogModel> m_model;
    QPointer<ArchitectureEditor> m_editor;
    std::vector<EnterpriseRoleDefinition> m_suggestions;
    QLineEdit* m_roleQuery = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_suggestionModel = nullptr;
    QToolButton* m_clearRole = nullptr;
    QLabel* m_roleLine = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_level = nullptr;
    QComboBox* m_department = nullptr;
    QLineEdit* m_capacity = nullptr;
    QListView* m_members = nullptr;
    QComboBox* m_template = nullptr;
    QWidget* m_capabilities = nullptr;
    QVBoxLayout* m_capabilityLayout = nullptr;
};

}  // namespace taliro::enterprise
