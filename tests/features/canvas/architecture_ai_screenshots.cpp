// Renders the AI architect with the simulator's demo data and its gateway: the open panel, the
// ghost preview of a quick request with the draft card, and the canvas after "确认应用".

#include "canvas_demo_session.h"

#include "core/enterprise_canvas/architecture_ai_controller.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_ai_panel.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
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
    page.resize(1440, 860);
    page.show();
    QTest::qWait(50);
    const auto shot = [&](const QString& name) {
        QTest::qWait(60);
        page.grab().save(folder + u'/' + name);
    };
    const auto waitUntil = [](auto condition, int ms) {
        if (!QTest::qWaitFor(condition, ms))
            qWarning("timed out after %d ms", ms);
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
    QTest::qWait(300);
    shot(QStringLiteral("ai-generating.png"));
    waitUntil([&] { return !ai->isBusy(); }, 15000);
    shot(QStringLiteral("ai-preview.png"));
    page.aiPanel()->grab().save(folder + QStringLiteral("/ai-panel-draft.png"));
    page.aiPanel()->applyButton()->click();
    waitUntil([&] { return !page.controller()->isSaving(); }, 10000);
    shot(QStringLiteral("ai-applied.png"));
    for (QPushButton* button : page.aiPanel()->quickButtons()) {
        if (button->text() == QStringLiteral("诊断当前架构"))
            button->click();
    }
    waitUntil([&] { return !ai->isBusy(); }, 15000);
    page.aiPanel()->grab().save(folder + QStringLiteral("/ai-panel-diagnosis.png"));
    return 0;
}
