#pragma once

// The real client window signed in through its sign-in screen, as a person does it: shown, the
// session restore over, the password typed and Return pressed, the shell shown. For tests linking
// taliro_app (with a platform simulator, or any server that takes the password).
//
//     auto app = taliro::testing::signInThroughTheScreen(simulator->baseUrl(), QSize(1280, 720));
//     QVERIFY(app);
// And what a person does with it next: a page shown, a control clicked, the dialog it opens.

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/brand/app_brand.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSize>
#include <QString>
#include <QTest>

#include <memory>

namespace taliro::testing {

inline const QString kDemoPassword = QStringLiteral("taliro-demo-2026");

// The client of the built-in brand against `serverUrl`, its window shown: resized to `size` first
// and asked to be active when a size is given. Wait on the window before using it (exposed, or
// active with a size).
inline std::unique_ptr<TaliroNativeApp> showClient(const QString& serverUrl, QSize size = QSize())
{
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = serverUrl;
    auto app = std::make_unique<TaliroNativeApp>(brand);
    if (size.isValid())
        app->resize(size);
    app->show();
    if (size.isValid())
        app->activateWindow();
    return app;
}

// Signed in with the window at `size` and active when a size is given, else as it opens and
// exposed. Null when the window, the sign-in screen or the shell does not come.
inline std::unique_ptr<TaliroNativeApp>
signInThroughTheScreen(const QString& serverUrl, QSize size = QSize(),
                       const QString& password = kDemoPassword)
{
    auto app = showClient(serverUrl, size);
    if (size.isValid() ? !QTest::qWaitForWindowActive(app.get())
                       : !QTest::qWaitForWindowExposed(app.get()))
        return nullptr;
    if (!QTest::qWaitFor([&app] { return !app->root()->restoring(); }, 10000))
        return nullptr;
    LoginScreen* login = app->view()->loginScreen();
    auto* field
        = login ? login->findChild<QLineEdit*>(QStringLiteral("login-password-field")) : nullptr;
    if (!field)
        return nullptr;
    QTest::keyClicks(field, password);
    QTest::keyClick(field, Qt::Key_Return);
    if (!QTest::qWaitFor([&app] { return app->view()->shell() != nullptr; }, 10000))
        return nullptr;
    return app;
}

// The dialog a page has open (dialogs keep their own modality, so Qt's active modal widget is
// not the way to find them), or null.
inline QDialog* openDialog()
{
    if (auto* active = qobject_cast<QDialog*>(QApplication::activeWindow());
        active && active->isVisible())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Shows the page of `moduleId` through the root's module page switch, its posted events
// delivered; null when it does not show.
inline QWidget* showPage(TaliroNativeApp& app, const QString& moduleId)
{
    WorkspaceShellController* controller = app.root()->shellController();
    controller->reset();
    controller->select(moduleId);
    QWidget* page = app.view()->pages()->page(moduleId);
    if (!page || !QTest::qWaitFor([&] { return app.view()->shell()->currentPage() == page; }))
        return nullptr;
    drainPostedEvents();
    return page;
}

// Clicks `what` on `page` once it can be clicked: the button of that object name, or with
// "row:NAME" the first row of the list NAME (by the pointer), once it has one. False when it
// does not come.
inline bool clickOn(QWidget* page, const QString& what)
{
    if (what.startsWith(QLatin1String("row:"))) {
        auto* list = page->findChild<QAbstractItemView*>(what.mid(4));
        if (!list || !list->isVisible()
            || !QTest::qWaitFor([&] { return list->model() && list->model()->rowCount() > 0; }))
            return false;
        const QModelIndex first = list->model()->index(0, 0);
        list->scrollTo(first);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(first).center());
        return true;
    }
    auto* button = page->findChild<QAbstractButton*>(what);
    if (!button || !QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }))
        return false;
    button->click();
    return true;
}

}  // namespace taliro::testing
