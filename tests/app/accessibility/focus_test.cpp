// Where the keyboard focus is, and how the client looks, in the real client against the local
// platform simulator (the root, its module page switch and every page built):
// - every dialog opens on its first field, in the one dialog frame, its field labels in one size;
// - the sign-in card's field has the focus whenever the card shows, and the window title follows
//   the brand the card shows;
// - Tab walks every page through visible stops only, in reading order;
// - the arrow keys move through the module centre's grid by rows and columns;
// - a control draws its focus box only while its focus came from the keyboard, and one sign of it
//   only: the theme's, never the style's box beside it;
// - every page lies on the one page colour, and its drop-downs end in their arrow only.

#include "real_client.h"
#include "real_client_test.h"
#include "screenshot_harness.h"
#include "tab_walk.h"
#include "test_classes.h"
#include "wait_for.h"
#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/ai/ai_assistant_controller.h"
#include "features/ai/ai_workspace_page.h"
#include "features/meetings/native_trtc_meeting_page.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "ui/focus_rules.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdlib>

using namespace taliro;
using namespace taliro::testing;
using namespace taliro::platformsim;

namespace {

// Pages without a background of their own to show: the canvas (its own dark colour), the chat
// and NuviAI (white panes from edge to edge).
const QStringList kPagesOfPanes{QStringLiteral("organization"), QStringLiteral("messages"),
                                QStringLiteral("ai_workspace")};

bool reachableByTab(const QWidget* widget, const QWidget* window)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisibleTo(window)
        && widget->isEnabled();
}

// The first input field of `dialog` in its Tab order, or null.
QWidget* firstField(QDialog* dialog)
{
    QWidget* widget = dialog;
    do {
        widget = widget->nextInFocusChain();
        if (widget != dialog && dialog->isAncestorOf(widget) && reachableByTab(widget, dialog)
            && ui::isInputField(widget))
            return widget;
    } while (widget != dialog);
    return nullptr;
}

QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += u'#' + widget->objectName();
    if (!widget->accessibleName().isEmpty())
        text += QStringLiteral(" \"") + widget->accessibleName() + u'"';
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
             button && !button->text().isEmpty())
        text += QStringLiteral(" \"") + button->text() + u'"';
    const QRect box(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    text += QStringLiteral(" at %1,%2 %3x%4")
                .arg(box.x())
                .arg(box.y())
                .arg(box.width())
                .arg(box.height());
    return text;
}

// A widget that only holds others: a plain widget, frame or scroll area (or a scroll area's
// viewport) with a control the keyboard reaches inside it.
bool isFiller(const QWidget* widget)
{
    const QMetaObject* meta = widget->metaObject();
    const bool plain = meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject
        || meta == &QScrollArea::staticMetaObject;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    const bool viewport = area && area->viewport() == widget;
    if (!plain && !viewport)
        return false;
    const QWidget* window = widget->window();
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        if (reachableByTab(child, window) && child->isVisible())
            return true;
    }
    return viewport;
}

// The part of `widget` a person can see: inside every ancestor up to its window and inside the
// window.
QRect shownRect(const QWidget* widget)
{
    QRect shown(QPoint(0, 0), widget->size());
    shown.moveTopLeft(widget->mapTo(widget->window(), QPoint(0, 0)));
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        const QRect box(above->mapTo(widget->window(), QPoint(0, 0)), above->size());
        shown &= box;
        if (above->isWindow())
            break;
    }
    return shown;
}

struct Stop
{
    QWidget* widget;
    QRect rect;  // in its parent's coordinates (the same however the page is scrolled)
};

// Two stops one after the other in the same container whose order reads backwards: the second
// lies wholly above the first, or beside it on the same line to its left.
bool readsBackwards(const Stop& from, const Stop& to)
{
    if (from.widget->parentWidget() != to.widget->parentWidget())
        return false;
    const QRect a = from.rect;
    const QRect b = to.rect;
    if (b.bottom() < a.top())
        return true;
    const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
    return sameLine && b.right() < a.left();
}

bool nearColour(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue())
        <= tolerance;
}

// The application's style, telling which controls asked it for their focus box (which it draws as
// the theme's outline) and, while `hidden`, drawing none.
class FocusBoxWitness : public ui::ThemeStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect && (option->state & State_KeyboardFocusChange)) {
            askedBy.insert(widget);
            if (hidden)
                return;
        }
        ui::ThemeStyle::drawPrimitive(element, option, painter, widget);
    }
    mutable QSet<const QWidget*> askedBy;
    bool hidden = false;
};

// The dialogs the tests open through their pages: the page, the buttons clicked in turn to open
// the dialog (object names; "row:NAME" chooses the first row of the list NAME), and the start of
// the accessible name of its first field ("-": a dialog without fields).
void addDialogRows()
{
    QTest::addColumn<QString>("moduleId");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("field");
    QTest::newRow("创建岗位") << "organization" << QStringList{"architecture-create-position"}
                              << "搜索标准岗位";
    QTest::newRow("布置新作业") << "subject_planning.classroom"
                                << QStringList{"classroom-tab-1", "row:classroom-plan-list",
                                               "classroom-publish"}
                                << "作业名称";
    QTest::newRow("新建喜报") << "announcements" << QStringList{"announcement-create-button"}
                              << "学生姓名";
    QTest::newRow("开始培训") << "subject_planning.training"
                              << QStringList{"training-create-button"} << "";
    QTest::newRow("管理分类") << "subject_planning.resources"
                              << QStringList{"resource-category-button"} << "-";
    QTest::newRow("重命名会话") << "ai_workspace" << QStringList{"ai-rename-button"} << "";
    QTest::newRow("删除会话？") << "ai_workspace" << QStringList{"ai-delete-button"} << "-";
    QTest::newRow("AI管理") << "ai_workspace" << QStringList{"ai-management-button"} << "-";
}

// Clicks `clicks` (see addDialogRows) on `page` in turn; the dialog they open, active, or null.
QDialog* openDialogThrough(QWidget* page, const QStringList& clicks)
{
    for (const QString& click : clicks) {
        if (!clickOn(page, click))
            return nullptr;
    }
    if (!QTest::qWaitFor([] { return openDialog() != nullptr; }))
        return nullptr;
    QDialog* dialog = openDialog();
    return QTest::qWaitFor([&] { return dialog->isActiveWindow(); }) ? dialog : nullptr;
}

// What `page` shows once it is done: its pending layouts and paints, its scrolls and fades, and
// NuviAI's conversation, which it loads after it shows and then scrolls to its end, a moment
// later (a walk begun before then sees the stops move under the keyboard). The test puts the
// messages at their end itself, so a scroll still to come has nothing left to do.
void settlePage(QWidget* window, QWidget* page)
{
    settle(window);
    auto* assistant = qobject_cast<ai::AiWorkspacePage*>(page);
    if (!assistant)
        return;
    const AiAssistantController* controller = assistant->controller();
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller->loading()
            && (controller->conversations().empty()
                || (controller->selected() && !controller->selected()->messages.empty())),
        20000);
    settle(window);
    auto* list = page->findChild<QScrollArea*>(QStringLiteral("ai-message-list"));
    QVERIFY(list);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle(window);
}

// Shows the page of `moduleId` into `page` and walks Tab into it from the shell's last stop
// before it, the window as a window manager leaves it and the page settled. Whether Tab reached
// the page the caller asks; the test fails when the page or that stop does not show.
void tabIntoPage(TaliroNativeApp* app, const QString& moduleId, QWidget** page)
{
    *page = testing::showPage(*app, moduleId);
    QVERIFY2(*page, qPrintable(moduleId));
    windowManagerReactivates(app);
    settlePage(app, *page);
    if (QTest::currentTestFailed())
        return;
    auto* sync = app->findChild<QWidget*>(QStringLiteral("shell-sync-button"));
    QVERIFY(sync && sync->isVisible());
    sync->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), sync);
    for (int step = 0; step < 20 && !(*page)->isAncestorOf(QApplication::focusWidget()); ++step)
        press(Qt::Key_Tab);
}

}  // namespace

class FocusTest : public RealClientTest
{
    Q_OBJECT
public:
    // Each case begins with the shared client at 1280 x 800.
    FocusTest() : RealClientTest(QSize(1280, 800)) { }

private Q_SLOTS:
    void dialogsOpenOnTheirFirstFieldInOneFrame_data();
    void dialogsOpenOnTheirFirstFieldInOneFrame();
    void signInCardHasTheFocusAndTheTitleAfterSignOut();
    void tabWalksVisibleStopsInReadingOrder_data();
    void tabWalksVisibleStopsInReadingOrder();
    void moduleCentreArrowsMoveByRowsAndColumns();
    void focusBoxOnlyFromTheKeyboard_data();
    void focusBoxOnlyFromTheKeyboard();
    void oneFocusSignPerControl_data();
    void oneFocusSignPerControl();
    void everyPageLiesOnThePageColour();
    void dropDownsEndInTheirArrowOnly();
    void meetingRoomDialogsInTheDialogFrame();

private:
    // The page shown, its window active (as the window manager leaves it after a dialog).
    QWidget* activePage(TaliroNativeApp* app, const QString& moduleId);
    // Walks Tab from the focus through the stops inside `scope`, noting under `where` each control
    // that shows two signs of the keyboard's focus, none, or changes its size with it.
    void walkFocusSigns(QWidget* scope, FocusBoxWitness* witness, const QString& where,
                        QStringList* faults);
};

QWidget* FocusTest::activePage(TaliroNativeApp* app, const QString& moduleId)
{
    QWidget* page = showPage(app, moduleId);
    app->activateWindow();
    return page && QTest::qWaitForWindowActive(app) ? page : nullptr;
}

void FocusTest::dialogsOpenOnTheirFirstFieldInOneFrame_data()
{
    addDialogRows();
}

// Opened through its page, a dialog has the focus on its first field, lies in the one dialog
// frame (the card's white, no other frame inside) and labels its fields in the one size.
void FocusTest::dialogsOpenOnTheirFirstFieldInOneFrame()
{
    QFETCH(QString, moduleId);
    QFETCH(QStringList, clicks);
    QFETCH(QString, field);

    TaliroNativeApp* app = signedInClient();
    QWidget* page = app ? activePage(app, moduleId) : nullptr;
    QVERIFY(page);
    QDialog* dialog = openDialogThrough(page, clicks);
    QVERIFY2(dialog, qPrintable(clicks.join(u',')));
    settle(dialog);
    QVERIFY(ScreenshotHarness::forTest().save(
        dialog, QStringLiteral("dialog_") + QString::fromUtf8(QTest::currentDataTag())));
    if (field != QLatin1String("-")) {
        QWidget* expected = firstField(dialog);
        QVERIFY2(expected, "the dialog has no field");
        QVERIFY2(expected->accessibleName().startsWith(field), qPrintable(describe(expected)));
        QTRY_VERIFY2(
            QApplication::focusWidget() == expected,
            qPrintable(QStringLiteral("the focus is on ") + describe(QApplication::focusWidget())));
    }

    // The frame: the card's colour at its edge and, inside the margin, no other (the canvas's
    // dialogs are in its own dark colours).
    const QImage shot = dialog->grab().toImage();
    const QColor frame
        = ui::theme::color(moduleId == QLatin1String("organization") ? ui::theme::canvas::kDialog
                                                                     : ui::theme::kCardBackground);
    QList<QPoint> margin{QPoint(3, 3), QPoint(shot.width() / 2, 3), QPoint(3, shot.height() / 2),
                         QPoint(shot.width() - 4, shot.height() / 2)};
    if (moduleId != QLatin1String("organization"))
        margin << QPoint(12, shot.height() / 2);  // where a scroll area's page begins
    for (const QPoint at : std::as_const(margin))
        QVERIFY2(nearColour(shot.pixelColor(at), frame),
                 qPrintable(QStringLiteral("%1,%2 is %3")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(shot.pixelColor(at).name())));
    // The labels of its fields, in the one size (the canvas's dialogs have the canvas's type).
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->buddy() || !label->isVisible() || moduleId == QLatin1String("organization"))
            continue;
        QVERIFY2(label->font().pixelSize() == ui::theme::type::kFieldLabel,
                 qPrintable(label->text() + u' ' + QString::number(label->font().pixelSize())));
    }
    dialog->reject();
    QTRY_VERIFY(!openDialog());
}

void FocusTest::signInCardHasTheFocusAndTheTitleAfterSignOut()
{
    m_shared.reset();
    auto app = openClient();
    QVERIFY(signInDemo(*app));
    WorkspaceShellController* controller = app->root()->shellController();
    controller->select(QStringLiteral("personal"));
    QWidget* page = app->view()->pages()->page(QStringLiteral("personal"));
    QTRY_COMPARE(app->view()->shell()->currentPage(), page);
    auto* logout = page->findChild<QAbstractButton*>(QStringLiteral("personal-logout"));
    QVERIFY(logout);
    QTRY_VERIFY(logout->isVisible());
    QTest::mouseClick(logout, Qt::LeftButton);
    QTRY_VERIFY(app->view()->loginScreen() && !app->view()->shell());

    LoginScreen* login = app->view()->loginScreen();
    auto* account = login->findChild<QLineEdit*>(QStringLiteral("login-account-field"));
    QVERIFY(account);
    QTRY_COMPARE(QApplication::focusWidget(), account);
    const QString before = account->text();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(account->text().size(), before.size() + 1);
    QVERIFY(account->text().contains(u'x'));

    // The title is the name the card shows.
    auto* name = login->findChild<QLabel*>(QStringLiteral("login-app-name"));
    QVERIFY(name);
    QCOMPARE(app->windowTitle(), name->text());
    QCOMPARE(app->windowTitle(), app->root()->brand().appName);
}

void FocusTest::tabWalksVisibleStopsInReadingOrder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("800x600") << QSize(800, 600);
}

// On every page, Tab from the page's first stop runs through visible, non-empty stops inside the
// window, never a filler that only holds controls, and never backwards within one container.
void FocusTest::tabWalksVisibleStopsInReadingOrder()
{
    QFETCH(QSize, size);
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    app->resize(size);
    WorkspaceShell* shell = app->view()->shell();
    QTRY_COMPARE(shell->isWideLayout(), size.width() >= WorkspaceShell::kWideLayoutWidth);
    QStringList faults;
    for (const QString& id : shell->visibleModuleIds()) {
        // From the shell's last stop before the page to the page's first.
        QWidget* page = nullptr;
        tabIntoPage(app, id, &page);
        if (QTest::currentTestFailed())
            return;
        if (!page->isAncestorOf(QApplication::focusWidget())) {
            faults << id + QStringLiteral(": Tab does not reach the page");
            continue;
        }
        std::vector<Stop> stops;
        QSet<QWidget*> seen;
        // Out of the page, the walk is done.
        QWidget* const end = walkTab(page, 400, [&](QWidget* focus) {
            if (!stops.empty() && focus == stops.back().widget) {
                faults << id + QStringLiteral(": Tab does not leave ") + describe(focus);
                return false;
            }
            if (seen.contains(focus)) {
                faults << id + QStringLiteral(": Tab comes back to ") + describe(focus);
                return false;
            }
            seen.insert(focus);
            const QRect shown = shownRect(focus);
            if (!focus->isVisible() || focus->width() <= 0 || focus->height() <= 0
                || shown.width() < 2 || shown.height() < 2)
                faults << id + QStringLiteral(": invisible or empty stop ") + describe(focus);
            else if (isFiller(focus))
                faults << id + QStringLiteral(": filler stop ") + describe(focus);
            const Stop stop{focus, focus->geometry()};
            if (!stops.empty() && readsBackwards(stops.back(), stop))
                faults << id + QStringLiteral(": Tab goes back from ")
                        + describe(stops.back().widget) + QStringLiteral(" to ") + describe(focus);
            stops.push_back(stop);
            return true;
        });
        // The walk began on the page's first stop, and ends where the focus is lost or comes back
        // to that stop.
        if (!end)
            faults << id + QStringLiteral(": Tab after ") + describe(stops.back().widget)
                    + QStringLiteral(" leaves nothing focused");
        else if (end == stops.front().widget)
            faults << id
                    + (stops.size() == 1 ? QStringLiteral(": Tab does not leave ")
                                         : QStringLiteral(": Tab comes back to "))
                    + describe(end);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// Down moves to the tile below, Up above, Left and Right along the row; the ends stay.
void FocusTest::moduleCentreArrowsMoveByRowsAndColumns()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    app->resize(1280, 800);
    QWidget* page = activePage(app, QStringLiteral("module_center"));
    QVERIFY(page);
    settle(app);
    QList<QAbstractButton*> tiles;
    for (QAbstractButton* tile : page->findChildren<QAbstractButton*>()) {
        if (tile->objectName().startsWith(QLatin1String("module-tile-")) && tile->isVisible())
            tiles << tile;
    }
    QVERIFY(tiles.size() >= 6);
    std::sort(tiles.begin(), tiles.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    int columns = 0;
    while (columns < tiles.size() && tiles.at(columns)->y() == tiles.first()->y())
        ++columns;
    QVERIFY2(columns >= 2 && columns < tiles.size(), qPrintable(QString::number(columns)));

    tiles.first()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), tiles.first());
    press(Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), tiles.at(columns));
    press(Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), tiles.at(columns + 1));
    press(Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), tiles.at(1));
    press(Qt::Key_Up);  // the top row stays
    QCOMPARE(QApplication::focusWidget(), tiles.at(1));
    press(Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), tiles.first());
    press(Qt::Key_Left);  // the row's start stays
    QCOMPARE(QApplication::focusWidget(), tiles.first());
    // The page does not scroll under the arrows.
    auto* scroll = page->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
}

void FocusTest::focusBoxOnlyFromTheKeyboard_data()
{
    QTest::addColumn<QString>("moduleId");
    QTest::addColumn<QString>("control");
    QTest::newRow("chat tab 单聊") << "messages"
                                   << "chat-tab-friends";
    QTest::newRow("chat search") << "messages"
                                 << "chat-search-button";
    QTest::newRow("chat attach") << "messages"
                                 << "chat-attach-button";
    QTest::newRow("NuviAI 新建会话") << "ai_workspace"
                                     << "ai-new-conversation";
    QTest::newRow("NuviAI attach") << "ai_workspace"
                                   << "ai-attach-button";
}

// Clicked, the control looks as it does without the focus; reached with Tab, it draws its focus
// box.
void FocusTest::focusBoxOnlyFromTheKeyboard()
{
    QFETCH(QString, moduleId);
    QFETCH(QString, control);
    TaliroNativeApp* app = signedInClient();
    QWidget* page = app ? activePage(app, moduleId) : nullptr;
    QVERIFY(page);
    auto* button = page->findChild<QAbstractButton*>(control);
    QVERIFY2(button, qPrintable(control));
    QTRY_VERIFY2(button->isVisible() && button->isEnabled(), qPrintable(control));
    // No pointer over it: its hover look is no part of the comparison.
    QTest::mouseMove(app, QPoint(2, app->height() - 2));
    settle(app);
    // A Tab press in the window before: Qt keeps the window in its keyboard state from then on.
    auto* sync = app->findChild<QWidget*>(QStringLiteral("shell-sync-button"));
    sync->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Tab);

    const auto unfocusedLook = [&] {
        sync->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return button->grab().toImage();
    };

    // A press of the pointer, released off the button: it takes the focus (where its policy
    // lets a click take it) without acting.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier,
                        QPoint(button->width() + 40, button->height() + 40));
    QCoreApplication::processEvents();
    QVERIFY(!openMenu() && !openDialog());
    const bool tookFocus = button->hasFocus();
    const QImage clicked = button->grab().toImage();
    QVERIFY(ScreenshotHarness::forTest().save(button, QStringLiteral("focus_clicked_") + control));
    QVERIFY2(clicked == unfocusedLook(),
             tookFocus ? "a focus box after a click" : "the look changed by a click");

    // Tab onto it from the control before it.
    button->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(!button->hasFocus());
    press(Qt::Key_Tab);
    QTRY_VERIFY(button->hasFocus());
    QCoreApplication::processEvents();
    const QImage tabbed = button->grab().toImage();
    QVERIFY(ScreenshotHarness::forTest().save(button, QStringLiteral("focus_tab_") + control));
    QVERIFY2(tabbed != unfocusedLook(), "no focus box after Tab");
}

void FocusTest::oneFocusSignPerControl_data()
{
    addDialogRows();
    // Every page, walked from the shell's last stop before it.
    QTest::newRow("pages") << QString() << QStringList() << QString();
}

// Reached with Tab, each control on every page and in the dialogs shows one sign of the focus:
// either the theme's outline the style draws where a control asks for its focus box, or the focus
// look of the control's own style sheet, never both; a button shows one at all; and nothing
// changes its size with it (a wider border that pushes the row about).
void FocusTest::oneFocusSignPerControl()
{
    QFETCH(QString, moduleId);
    QFETCH(QStringList, clicks);
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    app->resize(1366, 768);
    // The application's style as applyTheme() sets it, telling who asks for its box.
    auto* witness = new FocusBoxWitness();
    qApp->setStyle(witness);
    QPointer<QStyle> style(witness);
    // No pointer over a control: its hover look is no part of the comparison.
    QTest::mouseMove(app, QPoint(2, app->height() - 2));
    QStringList faults;
    if (moduleId.isEmpty()) {
        for (const QString& id : app->view()->shell()->visibleModuleIds()) {
            QWidget* page = nullptr;
            tabIntoPage(app, id, &page);
            if (QTest::currentTestFailed())
                return;
            walkFocusSigns(page, witness, id, &faults);
        }
    } else {
        QWidget* page = activePage(app, moduleId);
        QVERIFY(page);
        QDialog* dialog = openDialogThrough(page, clicks);
        QVERIFY2(dialog, qPrintable(clicks.join(u',')));
        settle(dialog);
        QVERIFY(dialog->focusWidget());
        walkFocusSigns(dialog, witness, QString::fromUtf8(QTest::currentDataTag()), &faults);
        dialog->reject();
        QTRY_VERIFY(!openDialog());
        windowManagerReactivates(app);
    }
    QVERIFY(style);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

void FocusTest::walkFocusSigns(QWidget* scope, FocusBoxWitness* witness, const QString& where,
                               QStringList* faults)
{
    // The first stop as Tab reaches it (a dialog placed its focus itself).
    if (QWidget* first = QApplication::focusWidget()) {
        first->clearFocus();
        first->setFocus(Qt::TabFocusReason);
    }
    QSet<QWidget*> seen;
    for (int step = 0; step < 300; ++step) {
        if (step > 0)
            press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !scope->isAncestorOf(focus) || seen.contains(focus))
            return;
        seen.insert(focus);
        settle(scope->window());
        const QSize focusedSize = focus->size();
        witness->askedBy.clear();
        const QImage focused = focus->grab().toImage();
        const bool asked
            = std::any_of(witness->askedBy.begin(), witness->askedBy.end(),
                          [&](const QWidget* w) { return w == focus || focus->isAncestorOf(w); });
        witness->hidden = true;
        const QImage withoutBox = focus->grab().toImage();
        focus->clearFocus();
        drainPostedEvents();
        const QSize plainSize = focus->size();
        const QImage plain = focus->grab().toImage();
        witness->hidden = false;
        focus->setFocus(Qt::TabFocusReason);
        drainPostedEvents();
        const QString control = where + QStringLiteral(": ") + describe(focus);
        if (focusedSize != plainSize) {
            *faults << control
                    + QStringLiteral(" changes its size with the focus (%1x%2 without it)")
                          .arg(plainSize.width())
                          .arg(plainSize.height());
            continue;
        }
        const bool boxShown = asked && focused != withoutBox;
        const bool ownLook = withoutBox != plain;
        if (boxShown && ownLook)
            *faults << control + QStringLiteral(" shows the style's box beside its own focus look");
        else if (!boxShown && !ownLook && qobject_cast<QAbstractButton*>(focus))
            *faults << control + QStringLiteral(" shows no sign of the focus");
    }
}

// Every page's background, where no control lies, is the one page colour (the canvas has its own
// dark one; the chat and NuviAI are white panes from edge to edge, no background shows).
void FocusTest::everyPageLiesOnThePageColour()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    app->resize(1280, 800);
    const QColor pageColour = ui::theme::color(ui::theme::kPageBackground);
    QStringList faults;
    for (const QString& id : app->view()->shell()->visibleModuleIds()) {
        if (kPagesOfPanes.contains(id))
            continue;
        QWidget* page = showPage(app, id);
        QVERIFY2(page, qPrintable(id));
        settle(app);
        const QImage shot = page->grab().toImage();
        QVERIFY(ScreenshotHarness::forTest().save(page, QStringLiteral("page_") + id));
        // The page's corner, under its margin beside the title.
        const QColor corner = shot.pixelColor(2, 2);
        if (!nearColour(corner, pageColour))
            faults << id + QStringLiteral(": ") + corner.name();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// A drop-down's arrow area holds its arrow only: no column there is drawn down most of the
// drop-down's height (the dark bracket the style's drop-down button drew at the right edge).
void FocusTest::dropDownsEndInTheirArrowOnly()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    app->resize(1280, 800);
    QStringList faults;
    int checked = 0;
    for (const QString& id : app->view()->shell()->visibleModuleIds()) {
        QWidget* page = showPage(app, id);
        QVERIFY2(page, qPrintable(id));
        settle(app);
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || combo->isEditable() || combo->width() < 80)
                continue;
            const QImage shot = combo->grab().toImage();
            const int h = shot.height();
            // The drop-down's own colour, inside its border above the text.
            const QColor fill = shot.pixelColor(8, 3);
            const auto differs = [&](int x, int y) {
                const QColor c = shot.pixelColor(x, y);
                return std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green())
                    + std::abs(c.blue() - fill.blue())
                    > 90;
            };
            ++checked;
            // Up to the column just inside the border.
            for (int x = shot.width() - 36; x < shot.width() - 1; ++x) {
                int drawn = 0;
                for (int y = 3; y < h - 3; ++y)
                    drawn += differs(x, y) ? 1 : 0;
                if (drawn > (h - 6) / 2) {
                    faults << QStringLiteral("%1 %2: column %3 drawn in %4 of %5 rows")
                                  .arg(id, describe(combo))
                                  .arg(x)
                                  .arg(drawn)
                                  .arg(h - 6);
                    break;
                }
            }
        }
    }
    QVERIFY2(checked > 0, "no drop-down seen");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// The meeting room's dialogs (its invitation, the sharing to other groups) are dialogs as every
// other: the one frame, the dialog title, the outlined "取消".
void FocusTest::meetingRoomDialogsInTheDialogFrame()
{
    TaliroNativeApp* app = signedInClient();
    QVERIFY(app);
    // A meeting started from the chat's open group.
    QWidget* page = activePage(app, QStringLiteral("messages"));
    QVERIFY(page);
    auto* start = page->findChild<QAbstractButton*>(QStringLiteral("chat-meeting-button"));
    QVERIFY(start);
    QTRY_VERIFY_WITH_TIMEOUT(start->isVisible() && start->isEnabled(), 10000);
    start->click();
    QTRY_VERIFY_WITH_TIMEOUT(app->view()->roomOpen(), 10000);
    QWidget* room = app->view()->room();
    for (const QString& control :
         {QStringLiteral("meeting-invite"), QStringLiteral("meeting-share")}) {
        auto* button = room->findChild<QAbstractButton*>(control);
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible() && button->isEnabled());
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(), 10000);
        QDialog* dialog = openDialog();
        settle(dialog);
        QVERIFY(ScreenshotHarness::forTest().save(dialog, QStringLiteral("room_") + control));
        const QImage shot = dialog->grab().toImage();
        QCOMPARE(shot.pixelColor(3, 3).name(), ui::theme::color(ui::theme::kCardBackground).name());
        QLabel* title = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text() == dialog->windowTitle())
                title = label;
        }
        QVERIFY2(title, qPrintable(dialog->windowTitle()));
        QCOMPARE(title->font().pixelSize(), ui::theme::type::kSectionTitle);
        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            if (b->text() == QStringLiteral("取消"))
                cancel = b;
        }
        QVERIFY(cancel);
        QVERIFY(cancel->property("buttonKind").isValid());
        dialog->reject();
        QTRY_VERIFY(!openDialog());
        windowManagerReactivates(app);
    }
    auto* leave = room->findChild<QAbstractButton*>(QStringLiteral("meeting-leave"));
    QVERIFY(leave);
    leave->click();
    QTRY_VERIFY_WITH_TIMEOUT(!app->view()->roomOpen(), 10000);
}

int runFocusTest(int argc, char** argv)
{
    return runAsQTestMain<QApplication, FocusTest>(argc, argv);
}

#include "focus_test.moc"
