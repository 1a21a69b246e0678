#pragma once

// The connection dialog of a new or an edited channel: catalog channel search filtered by the
// two ports, its description, the display name, the run protocol (three lists, actions,
// multi-value fields, SLAs, eight flags and the escalation positions). The values live in
// ConnectionDialogModel; the save button accepts the dialog.

#include "core/enterprise_canvas/connection_dialog_model.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCompleter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStringListModel;
class QWidget;

namespace taliro {
class ArchitectureEditor;
}

namespace taliro::enterprise {

class ArchitectureConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    ArchitectureConnectionDialog(std::shared_ptr<canvas::ConnectionDialogModel> model,
                                 PortSelection from, PortSelection to, ArchitectureEditor* editor,
                                 QWidget* parent = nullptr);
    ~ArchitectureConnectionDialog() override;

    canvas::ConnectionDialogModel& model() const { return *m_model; }
    QCompleter* channelCompleter() const { return m_completer; }

private:
    void searchChannels(const QString& text);
    void pickChannel(const QString& shown);
    void showChannel();

    std::shared_ptr<canvas::ConnectionDialogModel> m_model;
    PortSelection m_from;
    PortSelection m_to;
    QPointer<ArchitectureEditor> m_editor;
    std::vector<EnterpriseChannelDefinition> m_suggestions;
    QLineEdit* m_query = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_suggestionModel = nullptr;
    QLabel* m_channelName = nullptr;
    QLabel* m_channelId = nullptr;
    QLabel* m_channelAbilities = nullptr;
    QLabel* m_channelRisk = nullptr;
    QLineEdit* m_label = nullptr;
    QWidget* m_escalation = nullptr;
};

}  // namespace taliro::enterprise
