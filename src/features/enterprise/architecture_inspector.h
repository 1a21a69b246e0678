#pragma once

// The right column of the architecture canvas while the AI panel is closed: a hint without a
// selection, the details of the selected position with its edit and delete buttons, or, for a
// selected channel, the inspector of its bundle with one card per channel (trigger, edit,
// delete and its latest runs with their next actions). The bundle inspector keeps its channel
// and run cards by id and brings them up to date in place.

#include "core/enterprise_canvas/channel_run_rules.h"
#include "core/json/json.h"

#include <QFrame>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace taliro {
class ArchitectureEditor;
class EnterpriseCanvasController;
}  // namespace taliro

namespace taliro::enterprise {

class BundleInspectorView;

class ArchitectureInspector : public QFrame
{
    Q_OBJECT
public:
    ArchitectureInspector(EnterpriseCanvasController* controller, ArchitectureEditor* editor,
                          QWidget* parent = nullptr);

    // Brings the shown view in line with the controller.
    void refresh();

Q_SIGNALS:
    // The shown view was made again or got cards or buttons it did not have.
    void contentChanged();

private:
    void setBody(QWidget* body);
    void showHint();
    void showPosition(int nodeIndex);
    const canvas::ChannelRunIndex& runIndex();

    QPointer<EnterpriseCanvasController> m_controller;
    QPointer<ArchitectureEditor> m_editor;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    // The bundle view while a channel is selected (then also m_body).
    BundleInspectorView* m_bundle = nullptr;
    // m_body is the hint shown while nothing is selected.
    bool m_hintShown = false;
    bool m_refreshQueued = false;
    // The runs by channel, built again when the runs or the document change.
    canvas::ChannelRunIndex m_runIndex;
    bool m_runIndexStale = true;
    WorkspaceDocument m_runIndexDocument;
};

}  // namespace taliro::enterprise
