// Renders the AI architect with the simulator's demo data and its gateway: the open panel, the
// ghost preview of a quick request with the draft card, and the canvas after "确认应用".

#include "canvas_demo_session.h"
#include "screenshot_harness.h"

#include "core/enterprise_canvas/architecture_ai_controller.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_ai_panel.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QPushButton>

using namespace taliro;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots
        = testing::ScreenshotHarness::forProgram(argc, argv, QStringLiteral("."));
    testing::CanvasDemoSession session;
    auto& page = *session.page;
    page.resize(1440, 860);
    page.show();
    const auto shot = [&](const QString& name) { shots.save(&page, name); };
    const auto waitUntil = [](auto condition, int ms) {
        testing::ScreenshotHarness::waitFor(condition, "the canvas", ms);
    };
    page.setAiOpen(true);
    waitUntil([&] { return page.controller()->catalog().has_value(); }, 5000);
    page.fitView();
    shot(QStringLiteral("ai-panel-open.png"));
    ArchitectureAiController* ai = page.aiController();
    for (QPushButton* button : page.aiPanel()->quickButtons()) {
        if (button->text() == QStringLiteral("从零设计企业架构"))
            button->click();
    }
    // While the reply streams in: the request is shown and the panel is busy.
    waitUntil([&] { return ai->isBusy(); }, 5000);
    shots.saveNow(&page, QStringLiteral("ai-generating.png"));
    waitUntil([&] { return !ai->isBusy(); }, 15000);
    shot(QStringLiteral("ai-preview.png"));
    shots.save(page.aiPanel(), QStringLiteral("ai-panel-draft.png"));
    page.aiPanel()->applyButton()->click();
    waitUntil([&] { return !page.controller()->isSaving(); }, 10000);
    shot(QStringLiteral("ai-applied.png"));
    for (QPushButton* button : page.aiPanel()->quickButtons()) {
        if (button->text() == QStringLiteral("诊断当前架构"))
            button->click();
    }
    waitUntil([&] { return !ai->isBusy(); }, 15000);
    shots.save(page.aiPanel(), QStringLiteral("ai-panel-diagnosis.png"));
    return 0;
}
