#pragma once

// The page of module "organization": the tenant's enterprise architecture on a pan-and-zoom free
// canvas or as a tree derived from its management channels, with the top bar (view switch,
// version history with rollback, the pending-port hint, clearing, saving with the expected
// version). The state lives in EnterpriseCanvasController; the page renders it and forwards
// input. The side columns hold the tool panel, the inspector and the AI architect.
//
// Inputs: setInputs(EnterpriseArchitectureCanvasInputs) on every change of the root; the
// shell's toast host at construction. Pan, zoom and selection survive refreshes.

#include "core/ai/ai_service_factory.h"
#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "features/enterprise/architecture_version_dialog.h"
#include "ui/ui_forward.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QTimer;

namespace taliro {
class ArchitectureAiController;
class EnterpriseCanvasController;
struct CanvasQuestion;
}  // namespace taliro

namespace taliro {

// "organization"
struct EnterpriseArchitectureCanvasInputs
{
    WorkspaceDocument document;
    PostOp post;
    PutOp put;
    RefreshOp refresh;
    // Each generation of the AI architect gets a service of its own from it.
    AiServiceFactory aiService;
};

}  // namespace taliro

namespace taliro::enterprise {

class ArchitectureAiPanel;
class ArchitectureCanvasScene;
class ArchitectureCanvasView;
class ArchitectureVersionDialog;
class ArchitectureEditing;

class EnterpriseArchitectureCanvasPage : public QWidget
{
    Q_OBJECT
public:
    explicit EnterpriseArchitectureCanvasPage(ui::ToastHost* toast, QWidget* parent = nullptr);
    ~EnterpriseArchitectureCanvasPage() override;

    void setInputs(const EnterpriseArchitectureCanvasInputs& inputs);

    EnterpriseCanvasController* controller() const { return m_controller; }
    ArchitectureCanvasView* canvasView() const { return m_canvasView; }
    ArchitectureCanvasView* treeView() const { return m_treeView; }
    ArchitectureCanvasScene* canvasScene() const { return m_canvasScene; }
    ArchitectureCanvasScene* treeScene() const { return m_treeScene; }
    ArchitectureCanvasView* activeView() const;
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* versionButton() const { return m_versionButton; }
    QAbstractButton* canvasSegment() const;
    QAbstractButton* treeSegment() const;
    QFrame* pendingHint() const { return m_pendingHint; }
    QLabel* counter() const { return m_counter; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* fitButton() const { return m_fit; }
    // The question or version dialog shown now, or null.
    QDialog* openQuestion() const { return m_question; }
    ArchitectureVersionDialog* versionDialog() const { return m_versionDialog; }
    // Departments, positions, channels, runs, identity names and tenure.
    ArchitectureEditing* editing() const { return m_editing; }

    // Fits the active view to the records the fit button frames, after the next frame.
    void fitView();
    void showVersionHistory();

    // The AI architect: the top bar's toggle, the panel in the right column and its controller.
    // Each generation gets an agent client of its own from the inputs' service factory, made
    // for the document current at its start.
    ArchitectureAiController* aiController() const { return m_ai; }
    // The panel is built the first time it is opened or asked for.
    ArchitectureAiPanel* aiPanel() const;
    bool aiPanelBuilt() const { return m_aiPanel != nullptr; }
    QPushButton* aiButton() const { return m_aiButton; }
    bool isAiOpen() const { return m_aiOpen; }
    void setAiOpen(bool open);

Q_SIGNALS:
    void questionOpened(QDialog* dialog);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTopBar(QWidget* bar);
    void ask(const CanvasQuestion& question, std::function<void(bool)> answer);
    void showNotice(const QString& text);
    void focusSceneRect(const QRectF& rect);
    void layoutOverlays();
    void onRecordsReset();
    // An in-place edit: the canvas scene followed it already; the rest is brought in line.
    void onRecordsEdited();
    void updateEmptyHint();
    void onStatusChanged();
    void onTreeModeChanged();
    void onTransformChanged();
    void updateCounter();
    void updateSpinner();
    QPushButton* makeAiButton(QWidget* bar);
    void buildAiArchitect(QHBoxLayout* row);
    // Chains the page's controls for Tab in reading order; again whenever controls are made.
    void orderTabStops();
    void setAiInputs(const EnterpriseArchitectureCanvasInputs& inputs);

    ui::ToastHost* m_toast;
    EnterpriseCanvasController* m_controller;
    ArchitectureEditing* m_editing = nullptr;
    bool m_inspectorQueued = false;
    // The tree view has been fitted to its rows once.
    bool m_treeFitted = false;
    QWidget* m_topBar = nullptr;
    QWidget* m_toolColumn = nullptr;
    QWidget* m_inspectorColumn = nullptr;
    QWidget* m_canvasArea = nullptr;
    ArchitectureCanvasScene* m_canvasScene = nullptr;
    ArchitectureCanvasScene* m_treeScene = nullptr;
    ArchitectureCanvasView* m_canvasView = nullptr;
    ArchitectureCanvasView* m_treeView = nullptr;
    QFrame* m_toolbar = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_fit = nullptr;
    QLabel* m_counter = nullptr;
    QFrame* m_emptyHint = nullptr;
    QLabel* m_treeNote = nullptr;
    QToolButton* m_canvasSegment = nullptr;
    QToolButton* m_treeSegment = nullptr;
    QPushButton* m_versionButton = nullptr;
    QFrame* m_pendingHint = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QTimer* m_spinner = nullptr;
    int m_spinnerAngle = 0;
    QPointer<QDialog> m_question;
    QPointer<ArchitectureVersionDialog> m_versionDialog;

    ArchitectureAiController* m_ai = nullptr;
    ArchitectureAiPanel* m_aiPanel = nullptr;
    QHBoxLayout* m_columns = nullptr;  // the side columns and the canvas: the panel's place
    QPushButton* m_aiButton = nullptr;
    bool m_aiOpen = false;
    EnterpriseArchitectureCanvasInputs m_aiInputs;
};

}  // namespace taliro::enterprise
