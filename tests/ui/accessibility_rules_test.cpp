// The shared accessibility rules of src/ui/accessibility.h, offscreen: names of icon controls and
// fields, decorative widgets, the keys of buttons and of arrow-key groups, and the accessible
// actions of buttons.

#include "accessibility_walker.h"
#include "ui/accessibility.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace taliro;
using namespace taliro::testing;

class AccessibilityRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ui::installAccessibility(); }
    void namesComeFromTooltipsLabelsAndStates();
    void decorativeWidgetsAreNotExposed();
    void keysTriggerButtons_data();
    void keysTriggerButtons();
    void buttonActionsClick_data();
    void buttonActionsClick();
    void arrowKeysMoveWithinTheirGroup();
};

void AccessibilityRulesTest::namesComeFromTooltipsLabelsAndStates()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* icon = new QToolButton(&window);
    ui::nameIconControl(icon, QStringLiteral("同步服务器数据"));
    auto* state = new QLabel(&window);
    auto* caption = new QLabel(QStringLiteral("账号"), &window);
    auto* field = new QLineEdit(&window);
    ui::labelField(caption, field);
    for (QWidget* widget : std::initializer_list<QWidget*>{icon, state, caption, field})
        layout->addWidget(widget);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::green);
    ui::showStateIcon(state, pixmap, QStringLiteral("已连接"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), QStringLiteral("同步服务器数据"));
    QCOMPARE(icon->toolTip(), QStringLiteral("同步服务器数据"));
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), QStringLiteral("账号"));
    QCOMPARE(caption->buddy(), field);
    QAccessibleInterface* stateNode = QAccessible::queryAccessibleInterface(state);
    QCOMPARE(stateNode->role(), QAccessible::Graphic);
    QCOMPARE(stateNode->text(QAccessible::Name), QStringLiteral("已连接"));
    ui::showStateIcon(state, pixmap, QStringLiteral("离线"));
    QCOMPARE(stateNode->text(QAccessible::Name), QStringLiteral("离线"));
    QVERIFY(unnamedControls(accessibleTree(&window)).isEmpty());
}

void AccessibilityRulesTest::decorativeWidgetsAreNotExposed()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* initial = new QLabel(QStringLiteral("星"), &window);
    ui::markDecorative(initial);
    layout->addWidget(initial);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(initial->isVisible());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(initial);
    QVERIFY(node->state().invisible);
    QCOMPARE(node->text(QAccessible::Name), QString());
    QVERIFY(!findShowing(accessibleTree(&window), QStringLiteral("星")));
}

void AccessibilityRulesTest::keysTriggerButtons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("tool button Return") << "tool" << int(Qt::Key_Return) << 1;
    QTest::newRow("tool button Enter") << "tool" << int(Qt::Key_Enter) << 1;
    QTest::newRow("tool button Space") << "tool" << int(Qt::Key_Space) << 1;
    QTest::newRow("push button Return") << "push" << int(Qt::Key_Return) << 1;
    QTest::newRow("disabled tool button Return") << "disabled" << int(Qt::Key_Return) << 0;
    // A check box keeps Space as its key; Return does not tick it.
    QTest::newRow("check box Return") << "check" << int(Qt::Key_Return) << 0;
    QTest::newRow("check box Space") << "check" << int(Qt::Key_Space) << 1;
    // In a dialog the default button answers Return, not the focused one twice.
    QTest::newRow("dialog push button Return") << "dialog" << int(Qt::Key_Return) << 1;
}

void AccessibilityRulesTest::keysTriggerButtons()
{
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(int, clicks);
    QDialog dialog;
    QWidget plain;
    QWidget* window = kind == QLatin1String("dialog") ? static_cast<QWidget*>(&dialog) : &plain;
    auto* layout = new QHBoxLayout(window);
    QAbstractButton* button = nullptr;
    if (kind == QLatin1String("check"))
        button = new QCheckBox(QStringLiteral("记住"), window);
    else if (kind == QLatin1String("push") || kind == QLatin1String("dialog"))
        button = new QPushButton(QStringLiteral("登录"), window);
    else
        button = new QToolButton(window);
    button->setEnabled(kind != QLatin1String("disabled"));
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(button);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    button->setFocus();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key(key));
    if (clicks > 0)
        QTRY_COMPARE(clicked.size(), clicks);  // a click from Return is animated, as a mouse's
    else
        QVERIFY(!clicked.wait(300));
}

void AccessibilityRulesTest::buttonActionsClick_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QString>("action");
    QTest::newRow("press") << false << QAccessibleActionInterface::pressAction();
    QTest::newRow("checkable press") << true << QAccessibleActionInterface::pressAction();
    QTest::newRow("checkable toggle") << true << QAccessibleActionInterface::toggleAction();
}

void AccessibilityRulesTest::buttonActionsClick()
{
    QFETCH(bool, checkable);
    QFETCH(QString, action);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* button = new QToolButton(&window);
    button->setText(QStringLiteral("任务"));
    button->setCheckable(checkable);
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(node->role(), QAccessible::PushButton);
    QCOMPARE(bool(node->state().checkable), checkable);
    QVERIFY(node->actionInterface()->actionNames().contains(action));
    node->actionInterface()->doAction(action);
    QTRY_COMPARE(clicked.size(), 1);
    if (checkable) {
        QVERIFY(button->isChecked());
        QVERIFY(node->state().checked);
    }
    // Disabled: no action to offer, and none happens.
    button->setEnabled(false);
    QVERIFY(!node->actionInterface()->actionNames().contains(action));
    node->actionInterface()->doAction(action);
    QVERIFY(!clicked.wait(300));
}

void AccessibilityRulesTest::arrowKeysMoveWithinTheirGroup()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    QList<QToolButton*> group;
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(&window);
        button->setText(QString::number(i));
        button->setFocusPolicy(Qt::StrongFocus);
        ui::setArrowKeyGroup(button, QStringLiteral("bar"), Qt::Horizontal);
        layout->addWidget(button);
        group.append(button);
    }
    auto* outsider = new QToolButton(&window);
    outsider->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(outsider);
    group[1]->hide();  // hidden members are skipped
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    group[0]->setFocus();
    QTest::keyClick(group[0], Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), group[2]);
    QTest::keyClick(group[2], Qt::Key_Right);  // the end stays the end, the outsider is not in the group
    QCOMPARE(QApplication::focusWidget(), group[2]);
    QTest::keyClick(group[2], Qt::Key_Down);  // not this group's direction
    QTest::keyClick(group[2], Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), group[0]);
}

QTEST_MAIN(AccessibilityRulesTest)
#include "accessibility_rules_test.moc"
