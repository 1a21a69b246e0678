// The one sign of the keyboard's focus on a control is the theme's outline along its edge: the
// style's own focus box inside the control (Fusion's) is never drawn beside it, whether the
// control takes the theme's look of buttons, draws its outline through its own style sheet or is
// a plain tool button or check box.

#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/keyboard_focus_ring.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <functional>

using namespace taliro;

namespace {

bool sameColour(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue())
        <= tolerance;
}

using MakeControl = std::function<QAbstractButton*()>;

}  // namespace

Q_DECLARE_METATYPE(MakeControl)

class FocusOutlineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outlineAlongTheEdgeOnly_data();
    void outlineAlongTheEdgeOnly();
};

void FocusOutlineTest::outlineAlongTheEdgeOnly_data()
{
    QTest::addColumn<MakeControl>("make");
    // The outline's colour: the seed, dark on a filled button.
    QTest::addColumn<QString>("outline");
    const QString seed = QString::fromLatin1(ui::theme::kSeed);
    const QString onFilled = QString::fromLatin1(ui::theme::kFocusRingOnFilled);
    QTest::newRow("filled button")
        << MakeControl([] { return new QPushButton(QStringLiteral("保存到服务器")); }) << onFilled;
    QTest::newRow("flat button") << MakeControl([] {
        auto* button = new QPushButton(QStringLiteral("↻ 重试"));
        button->setFlat(true);
        return button;
    }) << seed;
    QTest::newRow("filled button of its own look") << MakeControl([] {
        auto* button = new QPushButton(QStringLiteral("新建转正/续费收费批次"));
        button->setStyleSheet(ui::theme::sheet(
            QStringLiteral("QPushButton { background: @accent; color: white; border: none; "
                           "border-radius: 18px; padding: 8px 18px; }")));
        return button;
    }) << onFilled;
    QTest::newRow("outlined button") << MakeControl([] {
        auto* button = new QPushButton(QStringLiteral("取消"));
        ui::setButtonKind(button, ui::ButtonKind::outlined);
        return button;
    }) << QString::fromLatin1(ui::theme::kAccentStrong);
    QTest::newRow("tool button") << MakeControl([] {
        auto* button = new QToolButton();
        button->setIcon(ui::glyphIcon(ui::Glyph::search, Qt::black));
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(40, 40);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    }) << seed;
    QTest::newRow("tool button with its outline rule") << MakeControl([] {
        auto* button = new QToolButton();
        button->setObjectName(QStringLiteral("tile"));
        button->setText(QStringLiteral("群文件"));
        button->setFixedSize(86, 60);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setStyleSheet(
            QStringLiteral("QToolButton#tile { background: white; border: 1px solid #E2E8F0; "
                           "border-radius: 12px; }")
            + ui::focusOutlineRule(QStringLiteral("QToolButton#tile")));
        return button;
    }) << seed;
    QTest::newRow("check box") << MakeControl([] {
        return new QCheckBox(QStringLiteral("允许工具调用"));
    }) << seed;
}

// Reached with Tab, the control differs from its look without the focus only within the outline's
// width of its edge (along the middle of its sides, away from rounded corners), and there in the
// outline's colour.
void FocusOutlineTest::outlineAlongTheEdgeOnly()
{
    QFETCH(MakeControl, make);
    QFETCH(QString, outline);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("前一个"));
    QAbstractButton* control = make();
    row->addWidget(before);
    row->addWidget(control);
    window.resize(420, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));

    before->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const QImage plain = control->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(control->hasFocus());
    QVERIFY(ui::hasKeyboardFocus(control));
    QCoreApplication::processEvents();
    const QImage focused = control->grab().toImage();
    QCOMPARE(focused.size(), plain.size());

    const int band = ui::theme::kFocusRingWidth + 1;
    const int w = focused.width();
    const int h = focused.height();
    QStringList inside;
    const auto compare = [&](int x, int y) {
        if (focused.pixel(x, y) != plain.pixel(x, y))
            inside << QStringLiteral("%1,%2").arg(x).arg(y);
    };
    for (int x = band; x < w - band; ++x)
        compare(x, h / 2);
    for (int y = band; y < h - band; ++y)
        compare(w / 2, y);
    QVERIFY2(inside.isEmpty(),
             qPrintable(QStringLiteral("a focus mark inside the control at ") + inside.join(u' ')));
    // The outline: on each side, at the edge, in its colour.
    const QColor expected(outline);
    for (const QPoint at :
         {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1), QPoint(w / 2, h - 2)}) {
        QVERIFY2(sameColour(focused.pixelColor(at), expected),
                 qPrintable(QStringLiteral("%1,%2 is %3, not %4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(focused.pixelColor(at).name(), expected.name())));
    }
}

int runFocusOutlineTest(int argc, char** argv)
{
    QApplication app(argc, argv);
    taliro::testing::setUpAsTheClient(app);
    FocusOutlineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "focus_outline_test.moc"
