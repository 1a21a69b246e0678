// Renders the architecture canvas with the simulator's demo data: the free canvas as opened,
// fitted and at zoom 0.1, the tree view, the version dialog and the settle question.

#include "canvas_demo_session.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_canvas_view.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace taliro;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::applyTheme(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    testing::CanvasDemoSession session;
    auto& page = *session.page;
    page.resize(1280, 800);
    page.show();
    QTest::qWait(50);
    const auto shot = [&](const QString& name) {
        QTest::qWait(30);
        page.grab().save(folder + u'/' + name);
    };
    shot(QStringLiteral("canvas-opened.png"));
    page.fitView();
    QTest::qWait(30);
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
    QTest::qWait(30);
    shot(QStringLiteral("tree-fitted.png"));
    page.controller()->setTransform(canvas::ViewTransform{0.7, -1500, 20});
    shot(QStringLiteral("tree-detail.png"));
    page.controller()->setTreeMode(false);
    page.controller()->setTransform(canvas::ViewTransform{0.55, 40, -200});
    page.showVersionHistory();
    QTest::qWait(50);
    if (QWidget* dialog = page.versionDialog()) {
        dialog->grab().save(folder + QStringLiteral("/version-dialog.png"));
        dialog->close();
    }
    // Drag the consultant into the teaching centre and release: the settle question.
    const int index = page.controller()->nodeIndex(QStringLiteral("pos-consultant-b"));
    page.controller()->beginDrag(index);
    page.controller()->dragBy(QPointF(1300, 0));
    page.controller()->endDrag();
    QTest::qWait(50);
    if (QDialog* question = page.openQuestion()) {
        shot(QStringLiteral("settle-page.png"));
        question->grab().save(folder + QStringLiteral("/settle-question.png"));
        question->reject();
    }
    return 0;
}
