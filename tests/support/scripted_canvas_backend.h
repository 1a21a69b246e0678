#pragma once

// The architecture canvas's services over a ScriptedBackend: writes and notices as there, the
// questions the canvas asks kept for the test to answer, and a refresh that hands `nextDocument`
// (when set) to `canvas`, as the root does with a new workspace document.

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "scripted_backend.h"

#include <QPointer>

#include <optional>

namespace taliro::testing {

class ScriptedCanvasBackend : public ScriptedBackend
{
    Q_OBJECT
public:
    ScriptedCanvasBackend();

    std::optional<CanvasQuestion> question;
    std::function<void(bool)> answer;
    WorkspaceDocument nextDocument;
    QPointer<EnterpriseCanvasController> canvas;

    // Every service scripted, the catalog from `loadCatalog`.
    CanvasServices services(CatalogLoader loadCatalog);
};

}  // namespace taliro::testing
