// The real client window against the platform simulator, measured on the screen it opens on:
// the window and the AI management dialog within the screen's available geometry, the window
// kept at its size while the canvas's AI architect opens and closes, the list pages without a
// sideways scroll bar at laptop and small window sizes, the navigation's focus ring only where
// the keyboard is, and the canvas's top band in the canvas's dark colour.
// Screenshots land in TALIRO_SCREENSHOT_DIR (else the test's scratch folder).
//
// TALIRO_TEST_SCREEN=WxH gives the offscreen platform one screen of that size (1920x1080 when
// not set); on another platform the test measures the screen it is given.

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "features/ai/ai_management_panel.h"
#include "features/ai/ai_workspace_page.h"
#include "features/enterprise/architecture_ai_panel.h"
#include "features/enterprise/enterprise_architecture_canvas_page.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "demo_simulator.h"
#include "offscreen_screens.h"
#include "platform_simulator.h"
#include "screenshot_harness.h"
#include "signed_in_client.h"
#include "temporary_profile.h"
#include "wait_for.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/keyboard_focus_ring.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

namespace {

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The relative luminance and contrast ratio of two colours (WCAG 2).
double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
        + 0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether the focus ring (the accent colour along the edge) is drawn on `button`: the middle of
// its left and right edges, where the rounded border runs straight.
bool drawsFocusRing(QWidget* button)
{
    const QImage image = button->grab().toImage();
    const QColor ring = ui::theme::color(ui::theme::kSeed);
    const auto near = [&ring](const QColor& c) {
        return std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green())
            + std::abs(c.blue() - ring.blue())
            < 60;
    };
    const int y = image.height() / 2;
    bool left = false;
    bool right = false;
    for (int x = 0; x < 4 && x < image.width(); ++x) {
        left = left || near(image.pixelColor(x, y));
        right = right || near(image.pixelColor(image.width() - 1 - x, y));
    }
    return left && right;
}

}  // namespace

class ScreenFitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void windowOpensWithinTheScreen();
    void aiManagementDialogFitsTheScreen();
    void paymentBatchDialogFitsTheScreen();
    void canvasAiPanelKeepsTheWindow();
    void listPagesHaveNoSidewaysScrollBar_data();
    void listPagesHaveNoSidewaysScrollBar();
    void navigationRingFollowsTheKeyboard();
    void canvasTopBandIsTheCanvasColour_data();
    void canvasTopBandIsTheCanvasColour();

private:
    std::unique_ptr<TaliroNativeApp> signedInClient();
    QRect available() const;
    QString screenName() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<PlatformSimulator> m_simulator;
};

void ScreenFitTest::initTestCase()
{
    taliro::testing::setUpAsTheClient(*qApp);
}

void ScreenFitTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    useTemporaryProfile(m_home->path());
    m_simulator = startDemoSimulator(QStringLiteral(TALIRO_SIM_DEMO_DIR));
}

void ScreenFitTest::cleanup()
{
    m_simulator.reset();
    m_home.reset();
}

QRect ScreenFitTest::available() const
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString ScreenFitTest::screenName() const
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

std::unique_ptr<TaliroNativeApp> ScreenFitTest::signedInClient()
{
    return signInThroughTheScreen(m_simulator->baseUrl());
}

// The window opens at 1280 x 800 where the screen has room for it with a frame, else at the room
// the screen has; the sign-in card is on the screen either way.
void ScreenFitTest::windowOpensWithinTheScreen()
{
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = m_simulator->baseUrl();
    TaliroNativeApp app(brand);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QTRY_VERIFY(!app.root()->restoring());
    const QRect screen = available();
    QVERIFY2(screen.contains(app.frameGeometry()), qPrintable(screenName()));
    QCOMPARE(app.size(),
             QSize(std::min(1280, screen.width() - 20), std::min(800, screen.height() - 50)));
    // The card is on the screen; where the screen is too short for all of it, the rest scrolls
    // into view.
    auto* card = app.findChild<QWidget*>(QStringLiteral("login-card"));
    auto* scroll = app.findChild<QScrollArea*>(QStringLiteral("login-scroll"));
    QVERIFY(card && card->isVisible() && scroll);
    const QRect shown = globalRect(scroll->viewport());
    QVERIFY(screen.contains(shown));
    QTRY_VERIFY2(shown.left() <= globalRect(card).left()
                     && globalRect(card).right() <= shown.right(),
                 qPrintable(screenName()));
    for (const char* name :
         {"login-account-field", "login-password-field", "login-submit-button"}) {
        auto* control = card->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(control, name);
        scroll->ensureWidgetVisible(control);
        QTRY_VERIFY2(shown.contains(globalRect(control)), name);
    }
    QVERIFY(ScreenshotHarness::forTest().save(&app, QStringLiteral("window_") + screenName()));
}

// The dialog keeps its 1080 x 720 box where the screen has room for it and is bounded to the
// screen otherwise: its header (with the close button) in view, its sections scrolling.
void ScreenFitTest::aiManagementDialogFitsTheScreen()
{
    auto app = signedInClient();
    QVERIFY(app);
    app->root()->shellController()->select(QStringLiteral("ai_workspace"));
    auto* page = qobject_cast<ai::AiWorkspacePage*>(
        app->view()->pages()->page(QStringLiteral("ai_workspace")));
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->controller() && !page->controller()->loading(), 10000);
    auto* button = page->findChild<QAbstractButton*>(QStringLiteral("ai-management-button"));
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    button->click();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = page->findChild<QDialog*>(QStringLiteral("ai-management-dialog")))
                && dialog->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* panel = dialog->findChild<ai::AiManagementPanel*>();
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->controller()->snapshot() && !panel->controller()->loading(),
                             10000);

    const QRect screen = available();
    QTRY_VERIFY2(screen.contains(dialog->frameGeometry()), qPrintable(screenName()));
    auto* box = dialog->findChild<QWidget*>(QStringLiteral("ai-management-box"));
    QVERIFY(box);
    const bool room
        = screen.width() >= 1080 + 64 + 20 + 24 && screen.height() >= 720 + 64 + 50 + 24;
    if (room)
        QCOMPARE(box->size(), QSize(1080, 720));
    else
        QVERIFY(box->width() <= 1080 && box->height() < 720);
    auto* close = panel->findChild<QWidget*>(QStringLiteral("ai-management-close"));
    QVERIFY(close && close->isVisible());
    QVERIFY(screen.contains(globalRect(close)));
    QVERIFY(globalRect(box).contains(globalRect(close)));
    auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("ai-management-scroll"));
    QVERIFY(scroll && scroll->isVisible());
    QVERIFY(globalRect(box).contains(globalRect(scroll)));
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QVERIFY(ScreenshotHarness::forTest().saveWith(app.get(), dialog,
                                                  QStringLiteral("ai_management_") + screenName()));
    dialog->reject();
}

// The delivery page's payment batch (a tall form) opens within the screen, its buttons in view;
// what does not fit scrolls.
void ScreenFitTest::paymentBatchDialogFitsTheScreen()
{
    auto app = signedInClient();
    QVERIFY(app);
    app->root()->shellController()->select(QStringLiteral("subject_planning.delivery"));
    QWidget* page = app->view()->pages()->page(QStringLiteral("subject_planning.delivery"));
    QVERIFY(page);
    QTRY_COMPARE(app->view()->shell()->currentPage(), page);
    auto* button = page->findChild<QAbstractButton*>(QStringLiteral("payment-batch-button"));
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible() && button->isEnabled(), 10000);
    button->click();
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = page->findChild<QDialog*>(QStringLiteral("payment-batch-dialog")))
                && dialog->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QRect screen = available();
    QTRY_VERIFY2(screen.contains(dialog->frameGeometry()),
                 qPrintable(screenName()
                            + QStringLiteral(": the dialog at %1,%2 %3x%4")
                                  .arg(dialog->frameGeometry().x())
                                  .arg(dialog->frameGeometry().y())
                                  .arg(dialog->frameGeometry().width())
                                  .arg(dialog->frameGeometry().height())));
    for (QPushButton* action : dialog->findChildren<QPushButton*>()) {
        if (action->text() == QStringLiteral("取消") || action->isDefault())
            QVERIFY2(screen.contains(globalRect(action)), qPrintable(action->text()));
    }
    QVERIFY(ScreenshotHarness::forTest().saveWith(app.get(), dialog,
                                                  QStringLiteral("payment_batch_") + screenName()));
    dialog->reject();
}

// The canvas's AI architect opens in the right column and closes again without the window
// growing: the window keeps its size and its frame stays within the screen, the panel scrolls
// within the canvas's height, and the app bar's end (the user's name) and the top band's save
// button stay on the screen.
void ScreenFitTest::canvasAiPanelKeepsTheWindow()
{
    auto app = signedInClient();
    QVERIFY(app);
    const QRect screen = available();
    app->root()->shellController()->select(QStringLiteral("organization"));
    auto* page = qobject_cast<enterprise::EnterpriseArchitectureCanvasPage*>(
        app->view()->pages()->page(QStringLiteral("organization")));
    QVERIFY(page);
    QTRY_COMPARE(app->view()->shell()->currentPage(), page);
    // The panel shows the industry packs once the catalog is there.
    QTRY_VERIFY_WITH_TIMEOUT(page->controller()->catalog(), 10000);
    settle(app.get());
    const QSize size = app->size();
    QTRY_VERIFY2(screen.contains(app->frameGeometry()), qPrintable(screenName()));

    auto* userName = app->findChild<QWidget*>(QStringLiteral("shell-user-name"));
    auto* barScroll = page->findChild<QScrollArea*>(QStringLiteral("architectureTopBarScroll"));
    QVERIFY(userName && barScroll);
    const auto fits = [&](const QString& step) {
        const QString where = screenName() + u' ' + step;
        settle(app.get());
        QVERIFY2(app->size() == size,
                 qPrintable(QStringLiteral("%1: %2x%3, was %4x%5")
                                .arg(where)
                                .arg(app->width())
                                .arg(app->height())
                                .arg(size.width())
                                .arg(size.height())));
        QTRY_VERIFY2(screen.contains(app->frameGeometry()), qPrintable(where));
        const QRect window = globalRect(app.get());
        QVERIFY2(window.contains(globalRect(userName)), qPrintable(where));
        QVERIFY2(window.contains(globalRect(page)), qPrintable(where));
        // The top band scrolls sideways where it is wider than the page; "已保存" is reachable
        // there and then on the screen.
        QVERIFY2(window.contains(globalRect(barScroll->viewport())), qPrintable(where));
        barScroll->ensureWidgetVisible(page->saveButton());
        QTRY_VERIFY2(screen.contains(globalRect(page->saveButton())), qPrintable(where));
        barScroll->ensureWidgetVisible(page->aiButton());
        QTRY_VERIFY2(screen.contains(globalRect(page->aiButton())), qPrintable(where));
    };
    fits(QStringLiteral("canvas"));

    QTest::mouseClick(page->aiButton(), Qt::LeftButton);
    QTRY_VERIFY(page->aiPanelBuilt() && page->aiPanel()->isVisible());
    enterprise::ArchitectureAiPanel* panel = page->aiPanel();
    fits(QStringLiteral("panel open"));
    // The panel is as tall as the canvas beside it, its close button at the top in view; what
    // does not fit scrolls inside it.
    auto* area = page->findChild<QWidget*>(QStringLiteral("architecture-canvas-area"));
    QVERIFY(area);
    QCOMPARE(panel->height(), area->height());
    QVERIFY(globalRect(page).contains(globalRect(panel)));
    QVERIFY(globalRect(panel).contains(globalRect(panel->closeButton())));
    auto* panelScroll = panel->findChild<QScrollArea*>(QStringLiteral("architectureAiScroll"));
    QVERIFY(panelScroll);
    // Scrolled to the whole control (a text field's own wish is only its cursor).
    const auto shown = [panelScroll](QWidget* control) {
        const QRect at(control->mapTo(panelScroll->widget(), QPoint(0, 0)), control->size());
        panelScroll->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 1,
                                   at.height() / 2 + 1);
        return globalRect(panelScroll->viewport()).contains(globalRect(control));
    };
    for (QWidget* control :
         {static_cast<QWidget*>(panel->promptField()), static_cast<QWidget*>(panel->sendButton())})
        QTRY_VERIFY2(shown(control), qPrintable(screenName() + u' ' + control->objectName()));
    QVERIFY(ScreenshotHarness::forTest().save(app.get(),
                                              QStringLiteral("canvas_ai_open_") + screenName()));

    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!panel->isVisible());
    fits(QStringLiteral("panel closed"));
    QVERIFY(ScreenshotHarness::forTest().save(app.get(),
                                              QStringLiteral("canvas_ai_closed_") + screenName()));
    // Open and closed once more from the top band: nothing left over grows the window.
    page->aiButton()->click();
    QTRY_VERIFY(panel->isVisible());
    fits(QStringLiteral("panel open again"));
    page->aiButton()->click();
    QTRY_VERIFY(!panel->isVisible());
    fits(QStringLiteral("panel closed again"));
}

void ScreenFitTest::listPagesHaveNoSidewaysScrollBar_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("800x600") << QSize(800, 600);
}

// The list pages' rows are as wide as the page: no sideways scroll bar, at any window size, also
// after the window was wider or narrower before.
void ScreenFitTest::listPagesHaveNoSidewaysScrollBar()
{
    QFETCH(QSize, size);
    auto app = signedInClient();
    QVERIFY(app);
    WorkspaceShellController* controller = app->root()->shellController();
    const QStringList ids{"contacts",  "tasks", "notifications", "customers",
                          "approvals", "files", "schedule"};
    for (const QSize& shown : {QSize(1600, 900), size}) {
        app->resize(shown);
        for (const QString& id : ids) {
            controller->select(id);
            QWidget* page = app->view()->pages()->page(id);
            QVERIFY2(page, qPrintable(id));
            QTRY_COMPARE(app->view()->shell()->currentPage(), page);
            QVERIFY(ScreenshotHarness::forTest().save(
                app.get(),
                QStringLiteral("list_%1_%2x%3").arg(id).arg(shown.width()).arg(shown.height())));
            int lists = 0;
            for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
                if (!area->isVisible())
                    continue;
                ++lists;
                QVERIFY2(!area->horizontalScrollBar()->isVisible(),
                         qPrintable(id + u' ' + area->objectName()));
            }
            QVERIFY2(lists > 0, qPrintable(id));
            // Nor does the shell have to scroll the page: it fits the window.
            auto* viewport = app->view()->shell()->findChild<QScrollArea*>(
                QStringLiteral("shell-page-viewport"));
            QVERIFY(viewport);
            QVERIFY2(!viewport->horizontalScrollBar()->isVisible()
                         && !viewport->verticalScrollBar()->isVisible(),
                     qPrintable(id));
        }
    }
}

// After sign-in and clicks on the rail, no destination draws the focus ring (only the shown
// one is filled); Tab draws it on the destination the keyboard reaches. The same in the bottom
// bar of a narrow window.
void ScreenFitTest::navigationRingFollowsTheKeyboard()
{
    auto app = signedInClient();
    QVERIFY(app);
    app->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowActive(app.get()));
    WorkspaceShell* shell = app->view()->shell();
    QTRY_VERIFY(shell->isWideLayout());
    const auto destination
        = [shell](const QString& name) { return shell->findChild<QToolButton*>(name); };
    QToolButton* messages = destination(QStringLiteral("shell-rail-messages"));
    QToolButton* contacts = destination(QStringLiteral("shell-rail-contacts"));
    QToolButton* tasks = destination(QStringLiteral("shell-rail-tasks"));
    QVERIFY(messages && contacts && tasks);
    // Where the shell puts the focus after sign-in, it draws no ring.
    QTRY_VERIFY(messages->hasFocus());
    QVERIFY(!drawsFocusRing(messages));

    QTest::mouseClick(contacts, Qt::LeftButton);
    QTRY_COMPARE(app->root()->shellController()->selectedModuleId(), QStringLiteral("contacts"));
    QVERIFY(contacts->hasFocus());
    QVERIFY(!drawsFocusRing(messages));
    QVERIFY(!drawsFocusRing(contacts));
    QVERIFY(!ui::hasKeyboardFocus(contacts));
    QTest::mouseClick(tasks, Qt::LeftButton);
    QTRY_VERIFY(tasks->isChecked());
    QVERIFY(!drawsFocusRing(contacts) && !drawsFocusRing(tasks) && !drawsFocusRing(messages));
    QVERIFY(ScreenshotHarness::forTest().save(app.get(), QStringLiteral("rail_after_clicks")));

    // Shift+Tab goes back to "通讯录", with the ring.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTRY_VERIFY(contacts->hasFocus());
    QVERIFY(ui::hasKeyboardFocus(contacts));
    QTRY_VERIFY(drawsFocusRing(contacts));
    QVERIFY(!drawsFocusRing(tasks));
    QVERIFY(ScreenshotHarness::forTest().save(app.get(), QStringLiteral("rail_after_tab")));
    // A click takes it away again.
    QTest::mouseClick(messages, Qt::LeftButton);
    QTRY_VERIFY(messages->hasFocus());
    QVERIFY(!drawsFocusRing(contacts) && !drawsFocusRing(messages));

    // The bottom bar.
    app->resize(800, 600);
    QTRY_VERIFY(!shell->isWideLayout());
    QToolButton* bottomContacts = destination(QStringLiteral("shell-bottom-contacts"));
    QToolButton* bottomTasks = destination(QStringLiteral("shell-bottom-tasks"));
    QVERIFY(bottomContacts && bottomTasks);
    QTRY_VERIFY(bottomTasks->isVisible());
    QTest::mouseClick(bottomContacts, Qt::LeftButton);
    QTest::mouseClick(bottomTasks, Qt::LeftButton);
    QTRY_VERIFY(bottomTasks->hasFocus());
    QVERIFY(!drawsFocusRing(bottomContacts) && !drawsFocusRing(bottomTasks));
    QVERIFY(
        ScreenshotHarness::forTest().save(app.get(), QStringLiteral("bottom_bar_after_clicks")));
    QTest::keyClick(bottomTasks, Qt::Key_Backtab);
    QTRY_VERIFY(bottomContacts->hasFocus());
    QTRY_VERIFY(drawsFocusRing(bottomContacts));
}

void ScreenFitTest::canvasTopBandIsTheCanvasColour_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1366x768") << QSize(1366, 768);
}

// The canvas page's top band is the canvas's dark band, not the light page colour: its title
// and subtitle read clearly on it.
void ScreenFitTest::canvasTopBandIsTheCanvasColour()
{
    QFETCH(QSize, size);
    auto app = signedInClient();
    QVERIFY(app);
    app->resize(size);
    app->root()->shellController()->select(QStringLiteral("organization"));
    QWidget* page = app->view()->pages()->page(QStringLiteral("organization"));
    QVERIFY(page);
    QTRY_COMPARE(app->view()->shell()->currentPage(), page);
    auto* bar = page->findChild<QWidget*>(QStringLiteral("architectureTopBar"));
    auto* title = page->findChild<QLabel*>(QStringLiteral("architectureTitle"));
    auto* subtitle = page->findChild<QLabel*>(QStringLiteral("architectureSubtitle"));
    QVERIFY(bar && title && subtitle);
    QVERIFY(ScreenshotHarness::forTest().save(
        app.get(), QStringLiteral("canvas_%1x%2").arg(size.width()).arg(size.height())));
    QTRY_VERIFY(title->isVisible());
    const QImage band = bar->grab().toImage();
    const QColor panel = ui::theme::color(ui::theme::canvas::kPanel);
    // Left of the logo, and right of the titles, before the view switch.
    const QPoint titleEnd = title->mapTo(bar, QPoint(title->width() + 4, 2));
    for (const QPoint at : {QPoint(4, 4), titleEnd, QPoint(band.width() / 2, 4)})
        QCOMPARE(band.pixelColor(at).name(), panel.name());
    for (QLabel* label : {title, subtitle}) {
        const QColor text = label->palette().color(QPalette::WindowText);
        QVERIFY2(contrast(text, panel) >= 4.5, qPrintable(label->text()));
    }
    const QImage shown = page->grab(bar->geometry()).toImage();
    shown.save(screenshotDir()
               + QStringLiteral("/canvas_top_bar_%1x%2.png").arg(size.width()).arg(size.height()));
}

int runScreenFitTest(int argc, char** argv)
{
    useTheTestScreen();
    QApplication app(argc, argv);
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "screen_fit_test.moc"
