#pragma once

// The right column of the architecture canvas while the AI panel is closed: a hint without a
// selection, the details of the selected position with its edit and delete buttons, or, for a
// selected channel, the inspector of its bundle with one card per channel (trigger, edit,
// delete and its latest runs with their next actions).

#include <QFrame>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace taliro {
class ArchitectureEditor;
class EnterpriseCanvasController;
}

namespace taliro::enterprise {

class ArchitectureInspector : public QFrame
{
    Q_OBJECT
public:
    ArchitectureInspector(EnterpriseCanvasController* controller, ArchitectureEditor* editor, QWidget* parent = nullptr);

    // Rebuilds the shown view from the controller.
    void refresh();

private:
    void showHint();
    void showPosition(int nodeIndex);
    void showBundle(int edgeIndex);
    QWidget* channelCard(int edgeIndex, const QString& fromNode, const QString& fromPort, const QString& toNode,
                         const QString& toPort);
    QWidget* runCard(int runIndex);

    QPointer<EnterpriseCanvasController> m_controller;
    QPointer<ArchitectureEditor> m_editor;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    bool m_refreshQueued = false;
};

}  // namespace taliro::enterprise
