// Renders the architecture canvas with the simulator's demo data: the free canvas as opened,
// fitted and at zoom 0.1, the tree view, the version dialog and the settle question.

#include "canvas_demo_session.h"
#include "screenshot_harness.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_canvas_view.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QTest>

using namespace taliro;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots
        = testing::ScreenshotHarness::forProgram(argc, argv, QStringLiteral("."));
    testing::CanvasDemoSession session;
    auto& page = *session.page;
    page.resize(1280, 800);
    page.show();
    const auto shot = [&](const QString& name) { shots.save(&page, name); };
    shot(QStringLiteral("canvas-opened.png"));
    page.fitView();
    shot(QStringLiteral("canvas-fitted.png"));
    page.controller()->setTransform(canvas::ViewTransform{0.1, 40, 60});
    shot(QStringLiteral("canvas-zoom-0.1.png"));
    page.controller()->setTransform(canvas::ViewTransform{0.8, -900, -380});
    page.controller()->selectNode(QStringLiteral("pos-academic-director"));
    page.controller()->tapPort(QStringLiteral("pos-math"), QStringLiteral("right"));
    shot(QStringLiteral("canvas-detail.png"));
    page.controller()->clearPendingPort();
    // Keyboard: Tab into the canvas (the selected card), then one card to the right.
    page.activeView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page.activeView(), Qt::Key_Right);
    shot(QStringLiteral("canvas-keyboard-focus.png"));
    page.controller()->setTransform(canvas::ViewTransform{1.8, -2200, -900});
    shot(QStringLiteral("canvas-zoom-1.8.png"));
    page.controller()->setTreeMode(true);
    page.fitView();
    shot(QStringLiteral("tree-fitted.png"));
    page.controller()->setTransform(canvas::ViewTransform{0.7, -1500, 20});
    shot(QStringLiteral("tree-detail.png"));
    page.controller()->setTreeMode(false);
    page.controller()->setTransform(canvas::ViewTransform{0.55, 40, -200});
    page.showVersionHistory();
    testing::ScreenshotHarness::settle(&page);
    if (QWidget* dialog = page.versionDialog()) {
        shots.save(dialog, QStringLiteral("version-dialog.png"));
        dialog->close();
    }
    // Drag the consultant into the teaching centre and release: the settle question.
    const int index = page.controller()->nodeIndex(QStringLiteral("pos-consultant-b"));
    page.controller()->beginDrag(index);
    page.controller()->dragBy(QPointF(1300, 0));
    page.controller()->endDrag();
    testing::ScreenshotHarness::settle(&page);
    if (QDialog* question = page.openQuestion()) {
        shot(QStringLiteral("settle-page.png"));
        shots.save(question, QStringLiteral("settle-question.png"));
        question->reject();
    }
    return 0;
}
