#pragma once

// The dialogs of the architecture editing flows as widgets: the department name, the position
// dialog, the connection dialog, the trigger dialog and the identity names. Each opens with
// open() semantics (dismissible) and reports exactly once, also when it is destroyed unfinished.

#include "core/enterprise_canvas/architecture_editor.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

class QCompleter;

namespace taliro::enterprise {

// Calls `done(result)` once: when the dialog finishes, or with Rejected when it is destroyed
// without finishing.
void whenDialogEnds(QDialog* dialog, std::function<void(int result)> done);

class ArchitectureDialogHost : public QObject, public ArchitectureDialogs
{
    Q_OBJECT
public:
    ArchitectureDialogHost(QWidget* page, ArchitectureEditor* editor,
                           std::function<void(const QString&)> notify = {});
    void setEditor(ArchitectureEditor* editor) { m_editor = editor; }

    void departmentName(std::function<void(std::optional<QString>)> done) override;
    void positionDialog(QString title, std::shared_ptr<canvas::PositionDialogModel> model,
                        std::function<void(std::optional<JsonObject>)> done) override;
    void connectionDialog(std::shared_ptr<canvas::ConnectionDialogModel> model, PortSelection from,
                          PortSelection to, std::function<void(bool)> done) override;
    void triggerDialog(JsonObject edge,
                       std::function<void(std::optional<TriggerInput>)> done) override;
    void identityLabelsDialog(QStringList names,
                              std::function<void(std::optional<QStringList>)> done) override;

    // The dialog opened last while it is open.
    QDialog* openDialog() const { return m_open; }

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

private:
    void show(QDialog* dialog);

    QPointer<QWidget> m_page;
    QPointer<ArchitectureEditor> m_editor;
    QPointer<QDialog> m_open;
    std::function<void(const QString&)> m_notify;
};

// Shared look of the canvas dialogs.
QString architectureDialogStyle();

// Gives the suggestion list of a field in one of these dialogs the dialogs' dark look: the list
// is a window of its own, which the dialog's style does not reach.
void styleSuggestionPopup(QCompleter* completer);

}  // namespace taliro::enterprise
