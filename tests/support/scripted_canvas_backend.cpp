/*
 * Wires the scripted backend into the services a canvas takes.
 */
#include "scripted_canvas_backend.h"

namespace taliro::testing {

ScriptedCanvasBackend::ScriptedCanvasBackend()
{
    onRefresh = [this] {
        if (canvas && nextDocument)
            canvas->setDocument(nextDocument);
    };
}

CanvasServices ScriptedCanvasBackend::services(CatalogLoader loadCatalog)
{
    CanvasServices s;
    s.put = putOp();
    s.post = postOp();
    s.refresh = refreshOp();
    // A second question replaces the first and its callback, so a test that wants to answer the
    // first must do so before another is asked.
    s.ask = [this](CanvasQuestion q, std::function<void(bool)> a) {
        question = q;
        answer = std::move(a);
    };
    s.notify = noticeSink();
    s.loadCatalog = std::move(loadCatalog);
    return s;
}

}  // namespace taliro::testing
