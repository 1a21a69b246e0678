// NuviAI in the client's window at laptop and small window sizes, as the root and the module page
// switch show it against the demo workspace: the page fits the shell's page area (the shell never
// scrolls it sideways), and the header's parts lie side by side inside the header, none over
// another, their texts whole, with the window made wider and narrower again, before and after a
// reply named its model.
//
// Offscreen the window is resized to each size on a screen with room for all of them; under Xvfb
// with a window manager (see CMakeLists.txt) the manager frames and places it as a desktop does.

#include "app/module_page_switch.h"
#include "core/ai/ai_assistant_controller.h"
#include "demo_client.h"
#include "features/ai/ai_workspace_page.h"
#include "offscreen_screens.h"
#include "platform_simulator.h"
#include "screenshot_harness.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/elided_label.h"
#include "ui/theme/theme.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

QRect rectIn(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

QString describe(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Why the shown children of `box` do not lie side by side inside it, or empty when they do.
QString overlapsIn(const QWidget* box)
{
    QList<const QWidget*> shown;
    for (const QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            shown << child;
    }
    const QRect whole = box->rect();
    for (int i = 0; i < shown.size(); ++i) {
        const QRect at = rectIn(shown[i], box);
        if (!whole.contains(at))
            return QStringLiteral("%1 (%2,%3 %4x%5) is not inside %6 (%7x%8)")
                .arg(describe(shown[i]))
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height())
                .arg(describe(box))
                .arg(whole.width())
                .arg(whole.height());
        for (int j = i + 1; j < shown.size(); ++j) {
            const QRect other = rectIn(shown[j], box);
            if (at.intersects(other))
                return QStringLiteral("%1 (%2..%3) overlaps %4 (%5..%6)")
                    .arg(describe(shown[i]))
                    .arg(at.left())
                    .arg(at.right())
                    .arg(describe(shown[j]))
                    .arg(other.left())
                    .arg(other.right());
        }
    }
    return {};
}

}  // namespace

class AssistantFitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ui::applyTheme(*qApp);
        QVERIFY(m_client.signIn(QStringLiteral(TALIRO_SIM_DEMO_DIR), QSize(1280, 720)));
        m_app = m_client.app.get();
        m_app->root()->shellController()->select(QStringLiteral("ai_workspace"));
        m_page = qobject_cast<ai::AiWorkspacePage*>(
            m_app->view()->pages()->page(QStringLiteral("ai_workspace")));
        QVERIFY(m_page);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->controller() && !m_page->controller()->loading(), 10000);
        QVERIFY2(m_page->controller()->error().isEmpty(),
                 qPrintable(m_page->controller()->error()));
        QTRY_VERIFY_WITH_TIMEOUT(m_page->controller()->selected()
                                     && !m_page->controller()->selected()->messages.empty(),
                                 10000);
    }
    void cleanupTestCase() { m_client.app.reset(); }

    void pageFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("replied");
        // Each after a wider or a narrower one; then with the routed model's name in the header.
        const auto rows = [](const QList<QSize>& sizes, bool replied) {
            for (const QSize size : sizes) {
                const QByteArray name = QByteArray::number(size.width()) + 'x'
                    + QByteArray::number(size.height()) + (replied ? " after a reply" : "");
                QTest::newRow(name.constData()) << size << replied;
            }
        };
        rows({QSize(1366, 768), QSize(800, 600), QSize(1280, 720), QSize(1024, 768),
              QSize(1600, 900), QSize(800, 600)},
             false);
        rows({QSize(1280, 720), QSize(800, 600), QSize(1366, 768), QSize(1024, 768)}, true);
    }
    void pageFitsTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, replied);
        if (replied && !m_replied) {
            auto* composer = m_page->findChild<QPlainTextEdit*>(QStringLiteral("ai-composer"));
            QVERIFY(composer);
            composer->setPlainText(QStringLiteral("总结一下"));
            m_page->findChild<QAbstractButton*>(QStringLiteral("ai-send-button"))->click();
            QTRY_VERIFY(m_page->controller()->sending());
            QTRY_VERIFY_WITH_TIMEOUT(!m_page->controller()->sending(), 20000);
            QVERIFY(!m_page->controller()->routedModel().isEmpty());
            m_replied = true;
        }
        m_app->resize(size);
        QTRY_COMPARE(m_app->size(), size);
        settle(m_app);
        QTRY_COMPARE(m_app->view()->shell()->currentPage(), static_cast<QWidget*>(m_page));

        auto* viewport = m_app->view()->shell()->findChild<QScrollArea*>(
            QStringLiteral("shell-page-viewport"));
        QVERIFY(viewport);
        const QSize least = m_page->minimumSizeHint();
        const QString needs = QStringLiteral("the page needs %1 x %2 px in %3 x %4 px")
                                  .arg(least.width())
                                  .arg(least.height())
                                  .arg(viewport->viewport()->width())
                                  .arg(viewport->viewport()->height());
        QVERIFY2(!viewport->horizontalScrollBar()->isVisible(), qPrintable(needs));
        QVERIFY2(!viewport->verticalScrollBar()->isVisible(), qPrintable(needs));
        QCOMPARE(m_page->size(), viewport->viewport()->size());

        auto* header = m_page->findChild<QWidget*>(QStringLiteral("ai-header"));
        QVERIFY(header && header->isVisible());
        QVERIFY(rectIn(m_page, m_page).contains(rectIn(header, m_page)));
        QCOMPARE(overlapsIn(header), QString());
        // What the header keeps at every size: the agent drop-down and the routing chip, whose
        // text (like the conversation's title) is whole where the window has room for it.
        auto* selector = header->findChild<QWidget*>(QStringLiteral("ai-agent-selector"));
        QVERIFY(selector && selector->isVisible());
        for (const char* name : {"ai-auto-model", "ai-chat-title"}) {
            auto* label = m_page->findChild<ui::ElidedLabel*>(QLatin1String(name));
            QVERIFY2(label && label->isVisible(), name);
            QCOMPARE(label->text(), label->fullText());
        }
        if (replied)
            QCOMPARE(header->findChild<ui::ElidedLabel*>(QStringLiteral("ai-auto-model"))->text(),
                     QStringLiteral("⇢ ") + m_page->controller()->routedModel());
        QVERIFY(ScreenshotHarness::forTest().save(
            m_app, QStringLiteral("assistant_fit_%1x%2").arg(size.width()).arg(size.height())));
    }

private:
    DemoClient m_client;
    TaliroNativeApp* m_app = nullptr;
    ai::AiWorkspacePage* m_page = nullptr;
    bool m_replied = false;
};

int runAssistantFitTest(int argc, char** argv)
{
    // A screen with room for every window size of the test.
    useTheTestScreen(QSize(1920, 1080));
    QApplication app(argc, argv);
    AssistantFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "assistant_fit_test.moc"
