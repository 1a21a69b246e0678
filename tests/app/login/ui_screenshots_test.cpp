// Renders the sign-in screen (1280 x 800) and the shell (1280 x 800 and 800 x 600) into PNG files
// for a person to look at, and checks what a look would catch: Chinese glyphs available, no
// control outside the window, no single-line text cut off.

#include "app/login_screen.h"
#include "screenshot_harness.h"
#include "shell/module_table_fixture.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/glyph_icons.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <deque>

using namespace taliro;
using taliro::testing::ScreenshotHarness;

namespace {

// Every shown label or button whose text does not wrap must get at least its natural width, and
// every shown widget must lie inside the window.
void checkNothingCutOff(QWidget& window)
{
    // A failing QVERIFY2 returns from this helper alone, so the calling test carries on and
    // shell() still reaches its cleanup. The failure is recorded all the same.
    const QRect bounds = window.rect();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisibleTo() tells whether the widget shows whenever its window does, so hidden parts
        // are left out. Widgets without an object name are skipped; the messages below could not
        // say which one failed.
        if (!widget->isVisibleTo(&window) || widget->objectName().isEmpty())
            continue;
        // The position is carried through the parents into window coordinates. In an 800 wide
        // window a widget at x 700 and 120 wide reaches column 819 and fails.
        const QRect placed(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        QVERIFY2(bounds.contains(placed),
                 qPrintable(widget->objectName() + QStringLiteral(" outside the window")));
        const auto* label = qobject_cast<QLabel*>(widget);
        const bool singleLineText = (label && !label->wordWrap() && !label->text().isEmpty())
            || (qobject_cast<QAbstractButton*>(widget)
                && !static_cast<QAbstractButton*>(widget)->text().isEmpty());
        if (singleLineText) {
            // The width must reach the full natural width, since a narrower line loses letters;
            // for the height the minimum hint is enough.
            QVERIFY2(widget->width() >= widget->sizeHint().width()
                         && widget->height() >= widget->minimumSizeHint().height(),
                     qPrintable(widget->objectName() + QStringLiteral(" is cut off")));
        }
    }
}

}  // namespace

class UiScreenshotsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signInScreen();
    void shell_data();
    void shell();
    void glyphSheet();
};

void UiScreenshotsTest::initTestCase()
{
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(*qApp);
    // Without such a font the pictures would still be written, but with the Chinese texts
    // unreadable. A failure here keeps the tests below from running.
    QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
             "no font with Chinese glyphs: install fonts-noto-cjk");
}

void UiScreenshotsTest::signInScreen()
{
    LoginScreen screen(AppBrand::defaults());
    screen.setErrorText(QStringLiteral("账号或密码错误，请重试。"));
    screen.resize(1280, 800);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const ScreenshotHarness shots = ScreenshotHarness::forTest();
    QVERIFY(ScreenshotHarness::settle(&screen));
    const QString path = shots.path(QStringLiteral("login_1280x800"));
    const QImage image = screen.grab().toImage();
    // The image is measured in device pixels, so this also requires a scale factor of 1; at 2 it
    // would be 2560 x 1600.
    QCOMPARE(image.size(), QSize(1280, 800));
    // Saved before the cut-off check, so a picture is there to look at when that check fails.
    QVERIFY(image.save(path));
    qInfo() << "wrote" << path;
    checkNothingCutOff(screen);
}

void UiScreenshotsTest::shell_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("800x600") << QSize(800, 600);
}

void UiScreenshotsTest::shell()
{
    QFETCH(QSize, size);
    // The entries below keep pointers into this table, so it must stay in place until the shell is
    // gone; declared before the shell, it is destroyed after it.
    const std::deque<AppModuleDefinition> definitions = testing::shellModuleTable();
    WorkspaceShellController controller;
    std::vector<std::unique_ptr<QWidget>> pages;
    std::vector<WorkspaceModuleEntry> entries;
    for (const AppModuleDefinition& definition : definitions) {
        auto page = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(page.get());
        layout->addWidget(new QLabel(definition.label + QStringLiteral("页面内容"), page.get()), 0,
                          Qt::AlignCenter);
        const ModuleAccessState state = definition.id == QStringLiteral("ai_workspace")
            ? ModuleAccessState::locked
            : ModuleAccessState::enabled;
        entries.push_back({ResolvedAppModule{&definition, state}, page.get()});
        pages.push_back(std::move(page));
    }
    WorkspaceShell shell;
    // The last argument is true from a width of 900: the 1280 row passes true, the 800 row false.
    shell.setConfiguration(entries, &controller, QStringLiteral("星河教育"),
                           QStringLiteral("王老师"), size.width() >= 900);
    controller.select(QStringLiteral("tasks"));
    shell.resize(size);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QCoreApplication::sendPostedEvents();
    shell.toastHost()->showToast(WorkspaceShell::kLockedText);
    QVERIFY(ScreenshotHarness::settle(&shell));

    const QString path = ScreenshotHarness::forTest().path(
        QStringLiteral("shell_%1x%2").arg(size.width()).arg(size.height()));
    const QImage image = shell.grab().toImage();
    QCOMPARE(image.size(), size);
    QVERIFY(image.save(path));
    qInfo() << "wrote" << path;
    checkNothingCutOff(shell);
    // The pages can have two owners: this vector and, once they are in the shell, their Qt parent.
    // The shell is declared last and so destroyed first; taking the pages out keeps it from
    // deleting what the vector deletes afterwards.
    for (const auto& page : pages)
        page->setParent(nullptr);
}

void UiScreenshotsTest::glyphSheet()
{
    // Every glyph at 24 and 48 pixels, off and on, in one strip per glyph.
    const int count = int(ui::Glyph::cloudOff) + 1;
    QImage sheet(4 * 64, count * 56, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int g = 0; g < count; ++g) {
        const QIcon icon
            = ui::glyphIcon(ui::Glyph(g), QColor(0x47, 0x55, 0x69), QColor(0x1D, 0x4E, 0xD8));
        // Four columns of 64 by rows of 56, the icons centred in height: (56 - 24) / 2 = 16 and
        // (56 - 48) / 2 = 4. Glyph 2 thus has its small icons at y 128 and its large ones at 116.
        painter.drawPixmap(12, g * 56 + 16, icon.pixmap(24, 24, QIcon::Normal, QIcon::Off));
        painter.drawPixmap(64 + 4, g * 56 + 4, icon.pixmap(48, 48, QIcon::Normal, QIcon::Off));
        painter.drawPixmap(128 + 12, g * 56 + 16, icon.pixmap(24, 24, QIcon::Normal, QIcon::On));
        painter.drawPixmap(192 + 4, g * 56 + 4, icon.pixmap(48, 48, QIcon::Normal, QIcon::On));
    }
    painter.end();
    const QString path = ScreenshotHarness::forTest().path(QStringLiteral("glyphs"));
    QVERIFY(sheet.save(path));
    qInfo() << "wrote" << path;
}

QTEST_MAIN(UiScreenshotsTest)
#include "ui_screenshots_test.moc"
