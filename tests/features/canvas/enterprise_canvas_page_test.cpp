// The canvas page offscreen: the view shows exactly the controller's transform, zoom buttons,
// dragging at a zoom, selection through curves and areas, refreshes that change nothing, the
// top bar's states, the version dialog; and save, stale save and rollback against the simulator.

#include "canvas_demo_session.h"
#include "tab_walk.h"
#include "wait_for.h"

#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/json/lenient.h"
#include "features/enterprise/architecture_ai_panel.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_canvas_view.h"
#include "features/enterprise/architecture_ghost_card_item.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/architecture_version_dialog.h"
#include "features/enterprise/bundle_badge_item.h"
#include "features/enterprise/department_area_item.h"
#include "features/enterprise/department_control_item.h"
#include "features/enterprise/position_card_item.h"
#include "features/enterprise/tree_card_item.h"
#include "ui/elided_label.h"
#include "ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;
using taliro::testing::waitForTask;

namespace {

const char* kDocument = R"({
  "enterpriseArchitecture": {
    "version": 2,
    "departments": [{"id": "d1", "name": "市场招生部", "x": 100, "y": 100, "width": 900, "height": 600, "color": "#2563EB"}],
    "nodes": [{"id": "n1", "title": "课程顾问", "departmentId": "d1", "x": 200, "y": 200},
              {"id": "n2", "title": "招生总监", "departmentId": "d1", "x": 600, "y": 200},
              {"id": "n3", "title": "前台接待", "departmentId": "d1", "x": 200, "y": 450}],
    "edges": [{"id": "e1", "sourceNodeId": "n3", "targetNodeId": "n2", "sourcePort": "right", "targetPort": "bottom",
               "category": "management"},
              {"id": "e2", "sourceNodeId": "n1", "targetNodeId": "n2", "category": "approval"},
              {"id": "e3", "sourceNodeId": "n1", "targetNodeId": "n2", "category": "data"}]
  },
  "architectureVersions": [{"id": "v2", "version": 2, "summary": "当前版本", "createdAt": "2026-12-01 09:00"},
                           {"id": "v1", "version": 1, "reason": "初始化", "createdAt": "2026-11-01 09:00"}]
})";

WorkspaceDocument documentOf(const char* json)
{
    return std::make_shared<const SectionedDocument>(tryParseJson(json)->as_object());
}

struct PageFixture
{
    taliro::testing::RecordingToasts toasts;
    EnterpriseArchitectureCanvasPage page{&toasts};
    explicit PageFixture(const char* document = kDocument)
    {
        EnterpriseArchitectureCanvasInputs inputs;
        inputs.document = documentOf(document);
        page.setInputs(inputs);
        page.resize(1280, 800);
        page.show();
        taliro::testing::settle(&page);
    }
    QWidget* viewport() const { return page.activeView()->viewport(); }
    QPoint viewportPoint(QPointF scenePoint) const
    {
        return page.activeView()->viewportTransform().map(scenePoint).toPoint();
    }
};

}  // namespace

class EnterpriseCanvasPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void viewShowsTheControllersTransform_data();
    void viewShowsTheControllersTransform();
    void zoomInKeepsTheOrigin();
    void dragAtZoomMovesByScreenDistance();
    void clickSelectsCardUnderCurveOrInDepartment();
    void unchangedRefreshKeepsItemsViewAndSelection();
    void topBarStates();
    void portTapShowsTheHint();
    void titlesGiveWayWithAnEllipsis_data();
    void titlesGiveWayWithAnEllipsis();
    void itemsCarryTheirKeys();
    void departmentControls();
    void farOffCoordinatesStayDrawable();
    void previewLayer();
    void treeView();
    void versionDialog();
    void endToEndSaveConflictRollback();
    void arrowKeysMoveBetweenCards_data();
    void arrowKeysMoveBetweenCards();
    void keyboardFocusSelectsRevealsAndShows();
    void cardsAreNamedForAssistiveTechnology();
    void tabFollowsTheReadingOrder_data();
    void tabFollowsTheReadingOrder();
};

namespace {

QString focusedId(const ArchitectureCanvasView* view)
{
    return ArchitectureCanvasScene::cardNodeId(view->focusedCard());
}

// Tabs into the view at zoom 0.5 with every card in sight.
ArchitectureCanvasView* tabIntoCanvas(PageFixture& f)
{
    f.page.controller()->setTransform(ViewTransform{0.5, 0, 0});
    ArchitectureCanvasView* view = f.page.activeView();
    view->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return view;
}

}  // namespace

void EnterpriseCanvasPageTest::arrowKeysMoveBetweenCards_data()
{
    // n1 (200, 200) and n2 (600, 200) in a row, n3 (200, 450) under n1.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("focused");
    QTest::newRow("Tab in: first in reading order") << QList<int>{} << "n1";
    QTest::newRow("right") << QList<int>{Qt::Key_Right} << "n2";
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << "n3";
    QTest::newRow("down from the row's end") << QList<int>{Qt::Key_Right, Qt::Key_Down} << "n3";
    QTest::newRow("nothing that way: stays") << QList<int>{Qt::Key_Left, Qt::Key_Up} << "n1";
    QTest::newRow("there and back")
        << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left} << "n1";
}

void EnterpriseCanvasPageTest::arrowKeysMoveBetweenCards()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, focused);
    PageFixture f;
    ArchitectureCanvasView* view = tabIntoCanvas(f);
    const ViewTransform before = f.page.controller()->transform();
    for (const int key : keys)
        QTest::keyClick(view, static_cast<Qt::Key>(key));
    QCOMPARE(focusedId(view), focused);
    // The arrows move the focus, never the view, and select nothing by themselves.
    QCOMPARE(f.page.controller()->transform().dx, before.dx);
    QCOMPARE(f.page.controller()->transform().dy, before.dy);
    QVERIFY(!f.page.controller()->selectedNodeId());
}

void EnterpriseCanvasPageTest::keyboardFocusSelectsRevealsAndShows()
{
    PageFixture f;
    ArchitectureCanvasView* view = tabIntoCanvas(f);

    // The outline is drawn around the focused card, and only while the view has the focus.
    const QRectF box = view->cardViewRect(view->focusedCard()).adjusted(-5, -5, 5, 5);
    const QPoint onRing(static_cast<int>(box.center().x()), static_cast<int>(box.top() + 1));
    const QColor ring = ui::theme::color(ui::theme::kSeed);
    const auto pixel = [&] { return view->viewport()->grab().toImage().pixelColor(onRing); };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
            + std::abs(a.blue() - b.blue())
            < 60;
    };
    QTRY_VERIFY2(near(pixel(), ring),
                 qPrintable(pixel().name() + QStringLiteral(" vs ") + ring.name()));
    f.page.zoomInButton()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY2(!near(pixel(), ring), qPrintable(pixel().name()));
    view->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusedId(view), QStringLiteral("n1"));

    // Return, Enter and Space select as a click does.
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(f.page.controller()->selectedNodeId(), std::optional<QString>(QStringLiteral("n2")));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(f.page.controller()->selectedNodeId(), std::optional<QString>(QStringLiteral("n3")));
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f.page.controller()->selectedNodeId(), std::optional<QString>(QStringLiteral("n1")));
    QTest::keyClick(view, Qt::Key_Down);

    // Back in, the focus is where it was; a card out of sight is panned into view.
    f.page.zoomInButton()->setFocus(Qt::TabFocusReason);
    view->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusedId(view), QStringLiteral("n3"));
    f.page.controller()->setTransform(ViewTransform{1, 0, -400});
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(focusedId(view), QStringLiteral("n1"));
    QVERIFY(QRectF(view->viewport()->rect()).contains(view->cardViewRect(view->focusedCard())));

    // With a selected card, Tab in starts there.
    PageFixture g;
    g.page.controller()->selectNode(QStringLiteral("n3"));
    QCOMPARE(focusedId(tabIntoCanvas(g)), QStringLiteral("n3"));
}

void EnterpriseCanvasPageTest::cardsAreNamedForAssistiveTechnology()
{
    PageFixture f;
    ArchitectureCanvasView* view = tabIntoCanvas(f);
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view);
    QVERIFY(canvas);
    QStringList names;
    for (int i = 0; i < canvas->childCount(); ++i) {
        QAccessibleInterface* card = canvas->child(i);
        QCOMPARE(card->role(), QAccessible::Button);
        QVERIFY(!card->state().invisible);
        names << card->text(QAccessible::Name);
    }
    QCOMPARE(names,
             (QStringList{QStringLiteral("课程顾问"), QStringLiteral("招生总监"),
                          QStringLiteral("前台接待")}));
    QVERIFY(canvas->child(0)->state().focused);
    QCOMPARE(canvas->focusChild(), canvas->child(0));
    // Press acts as a click: it selects the card (and moves the focus to it).
    canvas->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.page.controller()->selectedNodeId(), std::optional<QString>(QStringLiteral("n3")));
    QCOMPARE(focusedId(view), QStringLiteral("n3"));
    // A card out of the view is not showing.
    f.page.controller()->setTransform(ViewTransform{1, -5000, 0});
    QVERIFY(canvas->child(0)->state().invisible);
}

// A stop by its stable key, else the name assistive technology gives it.
QString stopName(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? widget->accessibleName() : widget->objectName();
}

// The stops Tab reaches from `first`, once round the page, by name; every one shown and of a
// size a person can see.
QStringList tabRound(QWidget* first)
{
    QStringList names;
    first->setFocus(Qt::TabFocusReason);
    taliro::testing::walkTab(first->window(), 60, [&](QWidget* stop) {
        const bool seen = stop->isVisible() && stop->width() > 2 && stop->height() > 2;
        names << stopName(stop) + (seen ? QString() : QStringLiteral(" (unseen)"));
        return true;
    });
    return names;
}

void EnterpriseCanvasPageTest::tabFollowsTheReadingOrder_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("right");
    QTest::newRow("nothing selected") << "none" << QStringList{};
    QTest::newRow("a position") << "position"
                                << QStringList{"architecture-edit-node", "inspectorDelete"};
    // The second bundle's cards are made after the first one's.
    QTest::newRow("a channel bundle after another")
        << "bundle"
        << QStringList{"architecture-add-bundled-channel", "architecture-trigger-channel-e2",
                       "architecture-edit-channel-e2",     "architecture-delete-channel-e2",
                       "architecture-trigger-channel-e3",  "architecture-edit-channel-e3",
                       "architecture-delete-channel-e3"};
    QTest::newRow("the AI architect")
        << "ai" << QStringList{"architecture-ai-close",      "architecture-ai-mode-advisor",
                               "architecture-industry-pack", "architecture-ai-quick",
                               "architecture-ai-quick",      "architecture-ai-quick",
                               "architecture-ai-log",        "architecture-ai-prompt",
                               "architecture-ai-send"};
}

// Tab runs through the page as it reads: the top band left to right (the switch and the mode
// chips are one stop each, at their chosen segment), the tool panel, the canvas's toolbar and the
// canvas, then the right column; nothing hidden, empty or merely framing takes a stop.
void EnterpriseCanvasPageTest::tabFollowsTheReadingOrder()
{
    QFETCH(QString, state);
    QFETCH(QStringList, right);
    // The page in a window with a control after it, as in the shell: what the page makes later
    // (an inspector's card) must not land after that control.
    QWidget window;
    PageFixture f;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(&f.page);
    auto* after = new QPushButton(QStringLiteral("next"), &window);
    after->setObjectName(QStringLiteral("after-the-page"));
    layout->addWidget(after);
    window.resize(1280, 860);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(f.page.controller()->catalog().has_value());
    if (state == QLatin1String("position"))
        f.page.controller()->selectNode(QStringLiteral("n1"));
    if (state == QLatin1String("bundle")) {
        f.page.controller()->selectEdge(QStringLiteral("e1"));
        taliro::testing::settle(&f.page);
        f.page.controller()->selectEdge(QStringLiteral("e2"));
    }
    if (state == QLatin1String("ai"))
        f.page.setAiOpen(true);
    taliro::testing::settle(&f.page);
    // "已保存" is disabled, "身份名称" is not offered here.
    const QStringList stops = QStringList{"architecture-view-canvas",
                                          "architecture-ai-button",
                                          "architecture-member-management",
                                          "architecture-version-history",
                                          "architecture-clear-button",
                                          "architecture-create-headquarters",
                                          "architecture-create-department",
                                          "architecture-create-position",
                                          "architecture-zoom-in",
                                          "architecture-zoom-out",
                                          "architecture-fit",
                                          "architecture-free-canvas"}
        + right + QStringList{"after-the-page"};
    QCOMPARE(tabRound(f.page.canvasSegment()), stops);
    // Shift+Tab walks back the same way.
    QWidget* last = window.findChild<QWidget*>(stops.last());
    QVERIFY(last);
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Backtab);
    QCOMPARE(stopName(QApplication::focusWidget()), stops.at(stops.size() - 2));
    // The arrows choose the other segment of the switch, which Tab then stops at.
    f.page.canvasSegment()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.page.canvasSegment(), Qt::Key_Right);
    QVERIFY(f.page.controller()->treeMode());
    QCOMPARE(QApplication::focusWidget(), f.page.treeSegment());
    QTest::keyClick(f.page.treeSegment(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.page.aiButton());
}

void EnterpriseCanvasPageTest::viewShowsTheControllersTransform_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::newRow("0.01") << 0.01 << 311.37 << -20.5;
    QTest::newRow("0.5") << 0.5 << -123.25 << 47.75;
    QTest::newRow("1.8") << 1.8 << -1500.6 << -900.3;
    QTest::newRow("40") << 40.0 << -12345.5 << -8000.25;
}

void EnterpriseCanvasPageTest::viewShowsTheControllersTransform()
{
    QFETCH(double, scale);
    QFETCH(double, dx);
    QFETCH(double, dy);
    PageFixture f;
    f.page.controller()->setTransform(ViewTransform{scale, dx, dy});
    const QTransform shown = f.page.activeView()->viewportTransform();
    for (const QPointF p : {QPointF(0, 0), QPointF(200, 200), QPointF(5000, 3000)}) {
        const QPointF expected = f.page.controller()->transform().map(p);
        const QPointF actual = shown.map(p);
        QVERIFY2(std::abs(actual.x() - expected.x()) < 1e-6
                     && std::abs(actual.y() - expected.y()) < 1e-6,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                                .arg(actual.x())
                                .arg(actual.y())
                                .arg(expected.x())
                                .arg(expected.y())));
    }
    // A pan step moves the view by whole pixels of the same transform.
    f.page.controller()->panBy(QPointF(40, 25), QSizeF(f.viewport()->size()),
                               f.page.canvasScene()->world());
    const QPointF moved = f.page.activeView()->viewportTransform().map(QPointF(200, 200));
    QVERIFY((moved - f.page.controller()->transform().map(QPointF(200, 200))).manhattanLength()
            < 1e-6);
}

void EnterpriseCanvasPageTest::zoomInKeepsTheOrigin()
{
    PageFixture f;
    f.page.controller()->setTransform(ViewTransform{1, 30, 40});
    QTest::mouseClick(f.page.zoomInButton(), Qt::LeftButton);
    QCOMPARE(f.page.controller()->transform().scale, 1.18);
    QCOMPARE(f.page.activeView()->viewportTransform().map(QPointF(0, 0)), QPointF(30, 40));
    QTest::mouseClick(f.page.zoomOutButton(), Qt::LeftButton);
    QVERIFY(std::abs(f.page.controller()->transform().scale - 1.18 * 0.84) < 1e-12);
    QCOMPARE(f.page.zoomInButton()->accessibleName(), QString("放大"));
    QCOMPARE(f.page.fitButton()->toolTip(), QString("适应画布"));
}

void EnterpriseCanvasPageTest::dragAtZoomMovesByScreenDistance()
{
    PageFixture f;
    f.page.controller()->setTransform(ViewTransform{2, -300, -300});
    const QPoint start = f.viewportPoint(QPointF(200 + 123, 200 + 80));
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.viewport(), start + QPoint(25, 0));
    QTest::mouseMove(f.viewport(), start + QPoint(50, 0));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, start + QPoint(50, 0));
    const JsonObject& n1 = f.page.controller()->nodes()[0];
    QCOMPARE(numberOf(field(n1, "x")), 250.0);
    QCOMPARE(numberOf(field(n1, "y")), 200.0);
    // The view did not pan while the card moved; the card follows its record.
    QCOMPARE(f.page.controller()->transform(), (ViewTransform{2, -300, -300}));
    QCOMPARE(f.page.canvasScene()->card(0)->pos(), QPointF(250, 200));
    QVERIFY(f.page.controller()->isDirty());
    QCOMPARE(f.page.saveButton()->text(), QString("保存架构"));
    QVERIFY(f.page.saveButton()->isEnabled());
    // Dropped inside its own department: nothing asked.
    QVERIFY(!f.page.openQuestion());
}

void EnterpriseCanvasPageTest::clickSelectsCardUnderCurveOrInDepartment()
{
    PageFixture f;
    // n1 lies inside department d1 and under the curves of e2 and e3 near its right port.
    const QPoint onCard = f.viewportPoint(QPointF(200 + 230, 200 + 66));
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, onCard);
    QCOMPARE(f.page.controller()->selectedNodeId().value_or(QString()), QString("n1"));
    QVERIFY(!f.page.openQuestion());
    // A click on the empty area of the department selects nothing else and pans nothing.
    const ViewTransform before = f.page.controller()->transform();
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(900, 650)));
    QCOMPARE(f.page.controller()->transform(), before);
    QCOMPARE(f.page.controller()->selectedNodeId().value_or(QString()), QString("n1"));
    // A background drag pans.
    const QPoint from = f.viewportPoint(QPointF(950, 680));
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(f.viewport(), from + QPoint(-30, -20));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, from + QPoint(-30, -20));
    QCOMPARE(f.page.controller()->transform().dx, before.dx - 30);
    QCOMPARE(f.page.controller()->transform().dy, before.dy - 20);
}

void EnterpriseCanvasPageTest::unchangedRefreshKeepsItemsViewAndSelection()
{
    PageFixture f;
    f.page.controller()->setTransform(ViewTransform{0.7, -50, 12.5});
    f.page.controller()->selectNode("n2");
    const int created = f.page.canvasScene()->itemsCreated();
    PositionCardItem* card = f.page.canvasScene()->card(1);
    EnterpriseArchitectureCanvasInputs inputs;
    inputs.document = documentOf(kDocument);  // a new pointer, the same content
    f.page.setInputs(inputs);
    QCOMPARE(f.page.canvasScene()->itemsCreated(), created);
    QCOMPARE(f.page.canvasScene()->card(1), card);
    QCOMPARE(f.page.controller()->transform(), (ViewTransform{0.7, -50, 12.5}));
    QCOMPARE(f.page.controller()->selectedNodeId().value_or(QString()), QString("n2"));
    // A document with one more position adds exactly one card.
    inputs.document = documentOf(
        R"({"enterpriseArchitecture": {"nodes": [{"id": "n1"}, {"id": "n2"}, {"id": "n3"}, {"id": "n4"}]}})");
    f.page.setInputs(inputs);
    QCOMPARE(f.page.canvasScene()->cardCount(), 4);
    QCOMPARE(f.page.canvasScene()->card(1), card);
}

void EnterpriseCanvasPageTest::topBarStates()
{
    PageFixture f;
    QCOMPARE(f.page.saveButton()->text(), QString("已保存"));
    QVERIFY(!f.page.saveButton()->isEnabled());
    QVERIFY(f.page.clearButton()->isEnabled());
    QCOMPARE(f.page.counter()->text(), QString("3 个岗位 · 3 条通道"));
    PageFixture channelsOnly(
        R"({"enterpriseArchitecture": {"edges": [{"id": "e", "sourceNodeId": "gone"}]}})");
    QVERIFY(!channelsOnly.page.clearButton()->isEnabled());
    QCOMPARE(channelsOnly.page.counter()->text(), QString("0 个岗位 · 1 条通道"));
    // Clearing asks first; "取消" changes nothing.
    QTest::mouseClick(f.page.clearButton(), Qt::LeftButton);
    QDialog* question = f.page.openQuestion();
    QVERIFY(question);
    QCOMPARE(question->windowTitle(), QString("清空独立架构画布？"));
    question->findChild<QPushButton*>("architecture-question-no")->click();
    QCOMPARE(f.page.controller()->nodes().size(), std::size_t(3));
}

void EnterpriseCanvasPageTest::portTapShowsTheHint()
{
    PageFixture f;
    PositionCardItem* card = f.page.canvasScene()->card(0);
    QCOMPARE(card->portKey("right"), QString("architecture-port-n1-right"));
    const QPoint port = f.viewportPoint(card->portSceneRect("right").center());
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, port);
    QCOMPARE(f.page.controller()->pendingPort()->port, QString("right"));
    QVERIFY(f.page.pendingHint()->isVisible());
    // The pending port itself again: dropped with the notice.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, port);
    QVERIFY(!f.page.controller()->pendingPort());
    QVERIFY(!f.page.pendingHint()->isVisible());
    QCOMPARE(f.toasts.texts, QStringList{"连接不能指向同一个岗位"});
}

void EnterpriseCanvasPageTest::titlesGiveWayWithAnEllipsis_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("pendingPort");
    QTest::addColumn<bool>("cut");
    QTest::newRow("1000 with the port hint") << 1000 << true << true;
    QTest::newRow("1100 with the port hint") << 1100 << true << true;
    QTest::newRow("1100") << 1100 << false << false;
    QTest::newRow("1920 with the port hint") << 1920 << true << false;
    QTest::newRow("1920") << 1920 << false << false;
}

// Where the top bar is short of room the subtitle shows a leading part of its text, whole
// characters only, and an ellipsis, within its own width; assistive technology keeps the text.
void EnterpriseCanvasPageTest::titlesGiveWayWithAnEllipsis()
{
    QFETCH(int, width);
    QFETCH(bool, pendingPort);
    QFETCH(bool, cut);
    PageFixture f;
    f.page.resize(width, 800);
    if (pendingPort)
        f.page.controller()->tapPort("n1", "right");
    QTRY_COMPARE(f.page.pendingHint()->isVisible(), pendingPort);
    auto* subtitle = f.page.findChild<ui::ElidedLabel*>("architectureSubtitle");
    QVERIFY(subtitle);
    const QString full = QStringLiteral("独立设计部门、岗位、管理关系与业务通道");
    QCOMPARE(subtitle->fullText(), full);
    QTRY_COMPARE(subtitle->isElided(), cut);
    const QString shown = subtitle->text();
    QVERIFY(subtitle->fontMetrics().horizontalAdvance(shown) <= subtitle->contentsRect().width());
    if (cut) {
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(full.startsWith(shown.chopped(1)), qPrintable(shown));
        QCOMPARE(subtitle->toolTip(), full);
    } else {
        QCOMPARE(shown, full);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(subtitle)->text(QAccessible::Name), full);
}

void EnterpriseCanvasPageTest::itemsCarryTheirKeys()
{
    PageFixture f;
    ArchitectureCanvasScene* scene = f.page.canvasScene();
    QCOMPARE(scene->card(2)->objectName(), QString("architecture-node-n3"));
    QCOMPARE(scene->department(0)->objectName(), QString("architecture-department-d1"));
    QCOMPARE(scene->fitButton(0)->objectName(), QString("architecture-department-fit-d1"));
    QCOMPARE(scene->resizeHandle(0)->objectName(), QString("architecture-department-resize-d1"));
    QVERIFY(scene->badge("n1|n2|right|left"));
    QCOMPARE(scene->badge("n1|n2|right|left")->objectName(),
             QString("architecture-channel-bundle-n1|n2|right|left"));
    // The department controls sit in the header row and the bottom-right corner.
    QCOMPARE(scene->fitButton(0)->pos(), QPointF(100 + 900 - 72, 111));
    QCOMPARE(scene->resizeHandle(0)->pos(), QPointF(100 + 900 - 32, 100 + 600 - 32));
    // A click on the bundle badge selects its first channel.
    const QPoint badge
        = f.viewportPoint(scene->badge("n1|n2|right|left")->sceneBoundingRect().center());
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, badge);
    QCOMPARE(f.page.controller()->selectedEdgeId().value_or(QString()), QString("e2"));
    QVERIFY(!f.page.controller()->selectedNodeId());
}

void EnterpriseCanvasPageTest::departmentControls()
{
    PageFixture f;
    ArchitectureCanvasScene* scene = f.page.canvasScene();
    // Resize: a mostly horizontal drag of 100 px at zoom 1 widens by 100 and keeps the ratio 3:2.
    const QPoint handle = f.viewportPoint(scene->resizeHandle(0)->sceneBoundingRect().center());
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, handle);
    QVERIFY(!f.page.controller()->panningEnabled());
    QTest::mouseMove(f.viewport(), handle + QPoint(100, 10));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, handle + QPoint(100, 10));
    QVERIFY(f.page.controller()->panningEnabled());
    QCOMPARE(departmentRect(f.page.controller()->departments()[0]),
             QRectF(100, 100, 1000, 1000 / 1.5));
    QCOMPARE(scene->department(0)->boundingRect().size(), QSizeF(1000, 1000 / 1.5));
    QCOMPARE(f.page.controller()->transform(), ViewTransform{});
    // Auto-fit shrinks the area around its three members.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {},
                      f.viewportPoint(scene->fitButton(0)->sceneBoundingRect().center()));
    QCOMPARE(departmentRect(f.page.controller()->departments()[0]), QRectF(152, 128, 742, 502));
    QCOMPARE(scene->fitButton(0)->objectName(), QString("architecture-department-fit-d1"));
    QCOMPARE(scene->fitButton(0)->toolTip(), QString("一键适配部门内岗位"));
    QVERIFY(f.page.controller()->isDirty());
}

void EnterpriseCanvasPageTest::farOffCoordinatesStayDrawable()
{
    PageFixture f(
        R"({"enterpriseArchitecture": {"nodes": [{"id": "far", "x": 1e12, "y": -1e12}, {"id": "near", "x": 10, "y": "oops"}],
                      "edges": [{"id": "e", "sourceNodeId": "near", "targetNodeId": "far"}]}})");
    ArchitectureCanvasScene* scene = f.page.canvasScene();
    QCOMPARE(scene->card(0)->pos(), QPointF(1e7, -1e7));
    QCOMPARE(scene->card(1)->pos(), QPointF(10, 0));
    QCOMPARE(scene->world().width(), 1e7 + 246 + 1200);
    // The record keeps its value until it is moved.
    QCOMPARE(numberOf(field(f.page.controller()->nodes()[0], "x")), 1e12);
    f.page.fitView();
    QTRY_VERIFY(f.page.controller()->transform().scale == 0.06);
    f.page.grab();
    f.page.controller()->setTransform(ViewTransform{100, -1e9 + 500, 1e9});
    f.page.grab();
}

void EnterpriseCanvasPageTest::previewLayer()
{
    PageFixture f(R"({})");
    QVERIFY(f.page.findChild<QFrame*>("architectureEmptyHint")->isVisible());
    JsonObject ghost{
        {"id", "g1"}, {"title", "AI 建议岗位"}, {"x", 100}, {"y", 100}, {"ghost", true}};
    f.page.controller()->setPreview({}, {ghost}, {});
    // A document with only a preview shows no hint; the counter counts the working copy only.
    QVERIFY(!f.page.findChild<QFrame*>("architectureEmptyHint")->isVisible());
    QCOMPARE(f.page.counter()->text(), QString("0 个岗位 · 0 条通道"));
    QCOMPARE(f.page.canvasScene()->cardCount(), 0);
    QList<GhostCardItem*> ghosts;
    for (QGraphicsItem* item : f.page.canvasScene()->items()) {
        if (auto* card = dynamic_cast<GhostCardItem*>(item))
            ghosts.push_back(card);
    }
    QCOMPARE(ghosts.size(), 1);
    QCOMPARE(ghosts[0], f.page.canvasScene()->ghostCard(0));
    QCOMPARE(ghosts[0]->zValue(), layer::kGhostCards);
    QCOMPARE(ghosts[0]->acceptedMouseButtons(), Qt::NoButton);
    QCOMPARE(ghosts[0]->opacity(), GhostCardItem::kOpacity);
    QCOMPARE(ghosts[0]->pos(), QPointF(100, 100));
    QCOMPARE(ghosts[0]->title(), QString("AI 建议岗位"));
    QCOMPARE(ghosts[0]->subtitle(), QString("总部 · B1"));
    // The preview is never saved.
    QVERIFY(!f.page.controller()->isDirty());
}

void EnterpriseCanvasPageTest::treeView()
{
    PageFixture f;
    f.page.controller()->setTransform(ViewTransform{0.5, 10, 10});
    QTest::mouseClick(f.page.treeSegment(), Qt::LeftButton);
    QVERIFY(f.page.controller()->treeMode());
    QVERIFY(f.page.treeView()->isVisible());
    ArchitectureCanvasScene* tree = f.page.treeScene();
    // n3 manages n2 through e1: n1 and n3 are roots, n2 is in the second row.
    QCOMPARE(tree->treeCardCount(), 3);
    QCOMPARE(tree->treeCard(0)->objectName(), QString("architecture-tree-node-n1"));
    QCOMPARE(tree->treeCard(2)->pos(), QPointF(777, 345));
    // The first time it is shown the tree opens fitted to its laid-out positions, as the fit
    // button frames them, after the next frame.
    const auto fitted = fitTransform(*recordsBounds(f.page.controller()->fitRecords()),
                                     QSizeF(f.page.treeView()->viewport()->size()));
    QVERIFY(fitted);
    QTRY_COMPARE(f.page.controller()->transform(), *fitted);
    for (int i = 0; i < tree->treeCardCount(); ++i)
        QVERIFY(f.viewport()->rect().contains(
            f.viewportPoint(tree->treeCard(i)->pos() + QPointF(123, 66))));
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {},
                      f.viewportPoint(tree->treeCard(2)->pos() + QPointF(120, 60)));
    QCOMPARE(tree->treeCard(2)->objectName(), QString("architecture-tree-node-n2"));
    QCOMPARE(f.page.controller()->selectedNodeId().value_or(QString()), QString("n2"));
    // The fit button fits the laid-out positions after the next frame.
    f.page.controller()->setTransform(ViewTransform{0.5, 10, 10});
    QTest::mouseClick(f.page.fitButton(), Qt::LeftButton);
    QTRY_COMPARE(f.page.controller()->transform(), *fitted);
    QTest::mouseClick(f.page.canvasSegment(), Qt::LeftButton);
    QCOMPARE(f.page.controller()->transform(), ViewTransform{});
    // Later switches reset the view, as every switch does.
    QTest::mouseClick(f.page.treeSegment(), Qt::LeftButton);
    QCOMPARE(f.page.controller()->transform(), ViewTransform{});
    QCoreApplication::processEvents();
    QCOMPARE(f.page.controller()->transform(), ViewTransform{});
}

void EnterpriseCanvasPageTest::versionDialog()
{
    PageFixture f;
    QTest::mouseClick(f.page.versionButton(), Qt::LeftButton);
    ArchitectureVersionDialog* dialog = f.page.versionDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("企业架构版本"));
    QCOMPARE(dialog->list()->count(), 2);
    QVERIFY(dialog->list()
                ->item(0)
                ->data(Qt::AccessibleTextRole)
                .toString()
                .startsWith("版本 2（当前）"));
    QVERIFY(!dialog->findChild<QPushButton*>("architecture-rollback-v2"));
    QVERIFY(dialog->findChild<QPushButton*>("architecture-rollback-v1"));
    dialog->reject();
    PageFixture empty(R"({})");
    QTest::mouseClick(empty.page.versionButton(), Qt::LeftButton);
    QVERIFY(!empty.page.versionDialog()->list());
}

void EnterpriseCanvasPageTest::endToEndSaveConflictRollback()
{
    taliro::testing::CanvasDemoSession session;
    EnterpriseArchitectureCanvasPage& page = *session.page;
    page.resize(1280, 800);
    page.show();
    EnterpriseCanvasController* c = page.controller();
    const qint64 loaded = c->version();
    QVERIFY(c->nodes().size() >= 20);
    // Save: the server stores version + 1 and the refresh brings it back.
    c->beginDrag(0);
    c->dragBy(QPointF(10, 0));
    c->cancelDrag();
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    QTRY_COMPARE(session.toasts.texts.value(0), QString("企业架构已保存"));
    QCOMPARE(c->version(), loaded + 1);
    QVERIFY(!c->isDirty());
    QCOMPARE(page.saveButton()->text(), QString("已保存"));
    QCOMPARE(
        intValue(field(asMap(field(session.sim->document(), "enterpriseArchitecture")), "version")),
        loaded + 1);
    QCOMPARE(c->versions().front().version, loaded + 1);

    // Someone else saves in between: the page's save is refused with the server's text.
    JsonObject other
        = saveBody(loaded + 1, c->departments(), c->nodes(), c->edges(), c->auditTrail());
    waitForTask(session.api->put("/api/architecture", other));
    c->beginDrag(0);
    c->dragBy(QPointF(10, 0));
    c->cancelDrag();
    waitForTask(c->save());
    QCOMPARE(session.toasts.texts.last(),
             QStringLiteral("保存失败：企业架构已被其他人更新（当前版本 %1），请刷新后再保存")
                 .arg(loaded + 2));
    QVERIFY(c->isDirty());
    QCOMPARE(c->version(), loaded + 1);

    // A stale rollback is refused too, and the working copy stays.
    ArchitectureVersionEntry first;
    first.id = "arch-v1";
    waitForTask(c->rollback(first));
    QCOMPARE(session.toasts.texts.last(),
             QStringLiteral("版本回滚失败：企业架构已被其他人更新（当前版本 %1），请刷新后再回滚")
                 .arg(loaded + 2));
    QVERIFY(c->isDirty());

    // A page in step with the server rolls back from the version dialog.
    taliro::testing::CanvasDemoSession fresh;
    fresh.page->resize(1280, 800);
    fresh.page->show();
    EnterpriseCanvasController* d = fresh.page->controller();
    const std::size_t edges = d->edges().size();
    const qint64 base = d->version();
    fresh.page->showVersionHistory();
    QPushButton* rollback
        = fresh.page->versionDialog()->findChild<QPushButton*>("architecture-rollback-arch-v1");
    QVERIFY(rollback);
    rollback->click();
    QTRY_COMPARE(fresh.toasts.texts.value(0), QStringLiteral("已生成回滚版本 %1").arg(base + 1));
    QCOMPARE(d->version(), base + 1);
    QVERIFY(d->edges().size() < edges);
    QVERIFY(!d->isDirty());
    QCOMPARE(d->versions().front().summary, QString("回滚到版本 1"));
}

QTEST_MAIN(EnterpriseCanvasPageTest)
#include "enterprise_canvas_page_test.moc"
