// The shared accessibility rules of src/ui/accessibility.h, offscreen: names of icon controls and
// fields, decorative widgets, the keys of buttons and of arrow-key groups, the accessible
// actions of buttons, and the rows of list and tree views, which an assistive technology may
// still ask for after their model changed or their view went.

#include "accessibility_walker.h"
#include "ui/accessibility.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTreeView>
#include <QSignalSpy>
#include <QTimer>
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
    void buttonsAreDescribedByTheValueTheyShow_data();
    void buttonsAreDescribedByTheValueTheyShow();
    void decorativeWidgetsAreNotExposed();
    void keysTriggerButtons_data();
    void keysTriggerButtons();
    void buttonActionsClick_data();
    void buttonActionsClick();
    void arrowKeysMoveWithinTheirGroup();
    void treeRowsAsAReaderMeetsThem();
    void learnedRowsAfterTheirModelChanged_data();
    void learnedRowsAfterTheirModelChanged();
    void scrollAreaChildAtALearnedIndex();
};

namespace {

// A tree of two levels with a second column: "A" (with "A1", "A2"), "B", "C".
std::unique_ptr<QStandardItemModel> twoLevelModel()
{
    auto model = std::make_unique<QStandardItemModel>(0, 2);
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        QList<QStandardItem*> row{new QStandardItem(name),
                                  new QStandardItem(name + QStringLiteral(" size"))};
        if (name == QLatin1String("A")) {
            for (const QString& child : {QStringLiteral("A1"), QStringLiteral("A2")})
                row.first()->appendRow(
                    {new QStandardItem(child), new QStandardItem(child + QStringLiteral(" size"))});
        }
        model->appendRow(row);
    }
    return model;
}

// The ids of every row interface under `iface`, depth first.
void collectRows(QAccessibleInterface* iface, QList<QAccessible::Id>& ids)
{
    for (int i = 0, count = iface ? iface->childCount() : 0; i < count; ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        if (!child->object())
            ids << QAccessible::uniqueId(child);
        collectRows(child, ids);
    }
}

}  // namespace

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

    QCOMPARE(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name),
             QStringLiteral("同步服务器数据"));
    QCOMPARE(icon->toolTip(), QStringLiteral("同步服务器数据"));
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
             QStringLiteral("账号"));
    QCOMPARE(caption->buddy(), field);
    QAccessibleInterface* stateNode = QAccessible::queryAccessibleInterface(state);
    QCOMPARE(stateNode->role(), QAccessible::Graphic);
    QCOMPARE(stateNode->text(QAccessible::Name), QStringLiteral("已连接"));
    ui::showStateIcon(state, pixmap, QStringLiteral("离线"));
    QCOMPARE(stateNode->text(QAccessible::Name), QStringLiteral("离线"));
    QVERIFY(unnamedControls(accessibleTree(&window)).isEmpty());
}

void AccessibilityRulesTest::buttonsAreDescribedByTheValueTheyShow_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("described");
    // A date picker's button: named by its label, described by the day it shows.
    QTest::newRow("labelled value") << QStringLiteral("2026-12-18") << QStringLiteral("日期")
                                    << QString() << QStringLiteral("日期")
                                    << QStringLiteral("2026-12-18");
    QTest::newRow("own text") << QStringLiteral("保存草稿") << QString() << QString()
                              << QStringLiteral("保存草稿") << QString();
    QTest::newRow("label says the text") << QStringLiteral("&取消") << QStringLiteral("取消")
                                         << QString() << QStringLiteral("取消") << QString();
    QTest::newRow("own description kept")
        << QStringLiteral("2026-12-18") << QStringLiteral("日期") << QStringLiteral("开始日期")
        << QStringLiteral("日期") << QStringLiteral("开始日期");
}

void AccessibilityRulesTest::buttonsAreDescribedByTheValueTheyShow()
{
    QFETCH(QString, shown);
    QFETCH(QString, label);
    QFETCH(QString, description);
    QFETCH(QString, name);
    QFETCH(QString, described);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* caption = new QLabel(label, &window);
    auto* button = new QPushButton(shown, &window);
    if (!label.isEmpty())
        ui::labelField(caption, button);
    if (!description.isEmpty())
        button->setAccessibleDescription(description);
    layout->addWidget(caption);
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), name);
    QCOMPARE(node->text(QAccessible::Description), described);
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

namespace {

// No click beyond the `earlier` ones now and none on its way: an animated click (Return, an
// accessibility press) holds the button down until its timer fires it, and whatever the input
// queued has run after one turn of the event loop.
void verifyNoClickComes(const QAbstractButton* button, const QSignalSpy& clicked, int earlier = 0)
{
    QVERIFY(!button->isDown());
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QVERIFY(!button->isDown());
    QCOMPARE(clicked.size(), earlier);
}

}  // namespace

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
        verifyNoClickComes(button, clicked);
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
    verifyNoClickComes(button, clicked, 1);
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
    QTest::keyClick(group[2],
                    Qt::Key_Right);  // the end stays the end, the outsider is not in the group
    QCOMPARE(QApplication::focusWidget(), group[2]);
    QTest::keyClick(group[2], Qt::Key_Down);  // not this group's direction
    QTest::keyClick(group[2], Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), group[0]);
}

void AccessibilityRulesTest::treeRowsAsAReaderMeetsThem()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new QTreeView(&window);
    layout->addWidget(tree);
    auto* hidden = new QTreeView(&window);
    layout->addWidget(hidden);
    const auto model = twoLevelModel();
    tree->setModel(model.get());
    hidden->setModel(model.get());
    hidden->hide();
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(tree);
    QCOMPARE(view->role(), QAccessible::Tree);
    QCOMPARE(view->childCount(), 3);
    QAccessibleInterface* a = view->child(0);
    QCOMPARE(a->role(), QAccessible::TreeItem);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("A"));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("A size"));  // the other column
    QCOMPARE(a->parent(), view);
    QCOMPARE(view->indexOfChild(a), 0);
    QVERIFY(!a->state().invisible);
    QVERIFY(a->state().expandable && a->state().collapsed && !a->state().expanded);
    // A collapsed row shows no rows of its own; an expanded one does, and they lead back to it.
    QCOMPARE(a->childCount(), 0);
    tree->expand(model->index(0, 0));
    QVERIFY(a->state().expanded);
    QCOMPARE(a->childCount(), 2);
    QAccessibleInterface* a2 = a->child(1);
    QCOMPARE(a2->text(QAccessible::Name), QStringLiteral("A2"));
    QCOMPARE(a2->parent(), a);
    QCOMPARE(a->indexOfChild(a2), 1);
    QCOMPARE(view->indexOfChild(a2), -1);  // not a row of the root
    QCOMPARE(view->child(0), a);  // asked again: the same interface
    // The point of a nested row: its top row among the view's children.
    const QPoint inA2 = a2->rect().center();
    QCOMPARE(view->childAt(inA2.x(), inA2.y()), a);
    QCOMPARE(a->childAt(inA2.x(), inA2.y()), a2);
    // The current row is the focused child while the view has the focus.
    tree->setCurrentIndex(model->index(1, 0, model->index(0, 0)));
    tree->setFocus();
    if (tree->hasFocus())
        QCOMPARE(view->focusChild(), a2);
    // The rows of a hidden view do not show.
    QAccessibleInterface* hiddenRow = QAccessible::queryAccessibleInterface(hidden)->child(2);
    QCOMPARE(hiddenRow->text(QAccessible::Name), QStringLiteral("C"));
    QVERIFY(hiddenRow->state().invisible);
    // A tree whose rows do not expand (a file dialog's detail view) is a list.
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    auto* flat = new QTreeView(&window);
    flat->setRootIsDecorated(false);
    flat->setItemsExpandable(false);
    flat->setModel(model.get());
    QAccessibleInterface* flatView = QAccessible::queryAccessibleInterface(flat);
    QCOMPARE(flatView->role(), QAccessible::List);
    QCOMPARE(flatView->child(1)->role(), QAccessible::ListItem);
}

void AccessibilityRulesTest::learnedRowsAfterTheirModelChanged_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("change");
    for (const char* view : {"list", "tree"}) {
        for (const char* change : {"rows removed", "rows inserted", "sorted", "reset",
                                   "model replaced and deleted", "model deleted", "view deleted"})
            QTest::addRow("%s, %s", view, change)
                << QString::fromLatin1(view) << QString::fromLatin1(change);
    }
}

// An assistive technology keeps the rows it learned and asks them again later: each must then be
// unknown to Qt, invalid, or still the row it was (never a dangling model index), and when the
// view goes, every row it made leaves Qt's table with it.
void AccessibilityRulesTest::learnedRowsAfterTheirModelChanged()
{
    QFETCH(QString, view);
    QFETCH(QString, change);

    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* model = new QStandardItemModel(0, 2);
    {
        const auto rows = twoLevelModel();
        for (int row = 0; row < rows->rowCount(); ++row)
            model->appendRow(rows->takeRow(row--));
        model->setSortRole(Qt::DisplayRole);
    }
    QPointer<QAbstractItemView> items;
    if (view == QLatin1String("tree")) {
        auto* tree = new QTreeView(window.get());
        tree->setModel(model);
        tree->expandAll();
        items = tree;
    } else {
        auto* list = new QListView(window.get());
        list->setModel(model);
        items = list;
    }
    layout->addWidget(items);
    window->resize(400, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QList<QAccessible::Id> learned;
    collectRows(QAccessible::queryAccessibleInterface(items), learned);
    QVERIFY(learned.size() >= 3);
    QHash<QAccessible::Id, QString> names;
    for (const QAccessible::Id id : std::as_const(learned))
        names.insert(id, QAccessible::accessibleInterface(id)->text(QAccessible::Name));

    std::unique_ptr<QStringListModel> replacement;
    if (change == QLatin1String("rows removed")) {
        model->removeRows(0, 2);
    } else if (change == QLatin1String("rows inserted")) {
        model->insertRow(0, new QStandardItem(QStringLiteral("Z")));
    } else if (change == QLatin1String("sorted")) {
        model->sort(0, Qt::DescendingOrder);
    } else if (change == QLatin1String("reset")) {
        model->clear();
    } else if (change == QLatin1String("model replaced and deleted")) {
        replacement = std::make_unique<QStringListModel>(
            QStringList{QStringLiteral("X"), QStringLiteral("Y")});
        items->setModel(replacement.get());
        delete model;
        model = nullptr;
    } else if (change == QLatin1String("model deleted")) {
        delete model;
        model = nullptr;
    } else {
        delete items.data();
    }
    // Asked again, and the view walked again (which drops what went stale).
    for (const QAccessible::Id id : std::as_const(learned))
        askLikeAnAssistant(QAccessible::accessibleInterface(id));
    QList<QAccessible::Id> now;
    if (items)
        collectRows(QAccessible::queryAccessibleInterface(items), now);
    for (const QAccessible::Id id : std::as_const(learned)) {
        QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
        if (!iface || !iface->isValid())
            continue;
        // Still valid: still the row it named (a moved row keeps its name).
        QCOMPARE(iface->text(QAccessible::Name), names.value(id));
    }
    for (const QAccessible::Id id : std::as_const(now))
        QVERIFY(QAccessible::accessibleInterface(id)->isValid());

    learned << now;
    window.reset();
    delete model;
    for (const QAccessible::Id id : std::as_const(learned))
        QVERIFY2(!QAccessible::accessibleInterface(id), qPrintable(names.value(id)));
}

// An assistive technology asks for a scroll area's child at an index it learned while a scroll bar
// was shown; when the question is answered the bar is gone. The answer is no child, not a read
// past the children the area has now.
void AccessibilityRulesTest::scrollAreaChildAtALearnedIndex()
{
    QScrollArea area;
    area.resize(200, 120);
    auto* content = new QWidget;
    content->setMinimumSize(100, 2000);
    area.setWidget(content);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QTRY_VERIFY(area.verticalScrollBar()->isVisible());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    QVERIFY(iface && iface->isValid());
    const int learned = iface->childCount();
    QVERIFY(learned >= 2);  // the viewport and the vertical bar
    for (int i = 0; i < learned; ++i)
        QVERIFY(iface->child(i));

    content->setMinimumSize(100, 10);
    content->resize(100, 10);
    QTRY_VERIFY(!area.verticalScrollBar()->isVisible());
    for (int index : {learned, learned + 1, learned + 50, -1})
        QVERIFY2(!iface->child(index), qPrintable(QStringLiteral("child %1").arg(index)));
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        QVERIFY(child && child->isValid());
        QCOMPARE(iface->indexOfChild(child), i);
    }
}

QTEST_MAIN(AccessibilityRulesTest)
#include "accessibility_rules_test.moc"
