#pragma once

// The real client as a person meets it, against the local platform simulator: opened signed out
// (the built-in brand, the simulator's address), signed in with the demo account, its pages shown
// through the root's module page switch; and the dialogs, menus and keys the tests drive it with.
//
//     auto app = taliro::testing::openSignedOutClient(m_simulator->baseUrl());
//     QVERIFY(taliro::testing::signInDemo(*app));
//     QWidget* page = taliro::testing::showPage(*app, QStringLiteral("notifications"));

#include "signed_in_client.h"
#include "wait_for.h"
#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/module_page_switch.h"
#include "app/taliro_native_app.h"
#include "core/storage/secure_session_store.h"
#include "shell/workspace_shell.h"
#include "shell/workspace_shell_controller.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace taliro::testing {

// The popup menu open now, or null.
inline QMenu* openMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// The key goes where a keyboard's would: to the focused widget.
inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the keyboard focus");
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// The key as a keyboard's reaches the client: through the platform, which on X11 (xcb) turns the
// context-menu key into a context menu request of its own. There the key goes through the X
// server (xdotool's test keyboard) to the focused window, which must be active; elsewhere it is
// handed to the platform's window as the platform hands it in. Returns false when it cannot be
// sent (X11 without xdotool). Then wait on what the key does.
inline bool pressOnTheKeyboard(QWidget* window, Qt::Key key,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        return true;
    }
    static const QHash<int, QString> kKeysyms{{Qt::Key_Return, QStringLiteral("Return")},
                                              {Qt::Key_F10, QStringLiteral("F10")},
                                              {Qt::Key_Menu, QStringLiteral("Menu")},
                                              {Qt::Key_Escape, QStringLiteral("Escape")}};
    QString keys;
    if (modifiers & Qt::ShiftModifier)
        keys += QStringLiteral("shift+");
    if (modifiers & Qt::ControlModifier)
        keys += QStringLiteral("ctrl+");
    keys += kKeysyms.value(key);
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty() || keys.endsWith(u'+') || keys.isEmpty())
        return false;
    QProcess process;
    process.start(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// A closed dialog gives the activation back to the main window on a desktop (the window manager
// does it); the offscreen platform does not, so the test does.
inline void windowManagerReactivates(QWidget* window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// A client that starts signed out (no stored session), shown and active at 1280 x 800.
inline std::unique_ptr<TaliroNativeApp> openSignedOutClient(const QString& serverUrl)
{
    QFile::remove(SecureSessionStore::protectedFilePath());
    auto app = showClient(serverUrl, QSize(1280, 800));
    (void)QTest::qWaitForWindowActive(app.get());
    return app;
}

// Signs `app` in with the demo account; false when the shell does not come.
inline bool signInDemo(TaliroNativeApp& app)
{
    if (!QTest::qWaitFor([&] { return !app.root()->restoring(); }))
        return false;
    app.root()->login(QStringLiteral("admin"), kDemoPassword);
    return QTest::qWaitFor([&] { return app.view()->shell() != nullptr; }, 10000);
}

}  // namespace taliro::testing
