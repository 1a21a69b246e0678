// NuviAI in the client's window, as the root and the module page switch make it, against the
// simulator's agent platform: the composer keeps the focus across a send and its reply however
// 发送 is pressed, so what one types after the reply lands in it; 发送 is a Tab stop whether or
// not anything is typed, and pressed with nothing typed it sends nothing.

#include "app/module_page_switch.h"
#include "core/ai/ai_assistant_controller.h"
#include "demo_client.h"
#include "features/ai/ai_workspace_page.h"
#include "platform_simulator.h"
#include "screenshot_harness.h"
#include "shell/workspace_shell_controller.h"
#include "support/client_application.h"
#include "test_classes.h"
#include "ui/theme/theme.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

enum class Press { pointer, enterKey, accessibility };

// Presses `button` as a person would: with the pointer, with Enter once the keyboard is on it,
// or with its accessible "Press" action.
void press(QAbstractButton* button, Press how)
{
    switch (how) {
    case Press::pointer:
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    case Press::enterKey:
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        break;
    case Press::accessibility: {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        break;
    }
    }
}

// The client against the demo workspace, signed in and on the assistant page, its first
// conversation open and the keyboard in its composer.
struct AssistantInTheClient : DemoClient
{
    ai::AiWorkspacePage* page = nullptr;
    QPlainTextEdit* composer = nullptr;
    QAbstractButton* send = nullptr;

    AiAssistantController* controller() const { return page->controller(); }

    void open()
    {
        QVERIFY(signIn(QStringLiteral(TALIRO_SIM_DEMO_DIR), QSize(1280, 720)));
        app->root()->shellController()->select(QStringLiteral("ai_workspace"));
        page = qobject_cast<ai::AiWorkspacePage*>(
            app->view()->pages()->page(QStringLiteral("ai_workspace")));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(controller() && !controller()->loading(), 10000);
        QVERIFY2(controller()->error().isEmpty(), qPrintable(controller()->error()));
        // The conversation as the gateway reads it, its messages shown.
        QTRY_VERIFY_WITH_TIMEOUT(
            controller()->selected() && !controller()->selected()->messages.empty(), 10000);
        composer = page->findChild<QPlainTextEdit*>(QStringLiteral("ai-composer"));
        send = page->findChild<QAbstractButton*>(QStringLiteral("ai-send-button"));
        QVERIFY(composer && send);
        QTRY_VERIFY(composer->isVisible());
        QTest::mouseClick(composer->viewport(), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), composer);
    }
};

}  // namespace

Q_DECLARE_METATYPE(Press)

class AssistantRootTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { taliro::testing::setUpAsTheClient(*qApp); }

    void sendKeepsTheFocusInTheComposer_data()
    {
        QTest::addColumn<Press>("how");
        QTest::newRow("pointer") << Press::pointer;
        QTest::newRow("Enter on 发送") << Press::enterKey;
        QTest::newRow("accessible Press") << Press::accessibility;
    }
    void sendKeepsTheFocusInTheComposer()
    {
        QFETCH(Press, how);
        AssistantInTheClient client;
        client.open();
        if (QTest::currentTestFailed())
            return;
        QTest::keyClicks(client.composer, QStringLiteral("Summarize the week"));
        if (how == Press::enterKey)
            QTest::keyClick(client.composer, Qt::Key_Tab);
        press(client.send, how);
        QTRY_VERIFY(client.controller()->sending());
        QCOMPARE(QApplication::focusWidget(), client.composer);
        if (how == Press::pointer)
            QVERIFY(ScreenshotHarness::forTest().saveNow(client.app.get(), "assistant_sending"));

        // The reply streams in and ends; the conversation is read again from the gateway.
        QTRY_VERIFY_WITH_TIMEOUT(!client.controller()->sending(), 20000);
        QVERIFY2(client.controller()->error().isEmpty(), qPrintable(client.controller()->error()));
        QVERIFY(!client.controller()->selected()->messages.back().content.isEmpty());
        drainPostedEvents();
        QCOMPARE(QApplication::focusWidget(), client.composer);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("and the next one"));
        QCOMPARE(client.composer->toPlainText(), QStringLiteral("and the next one"));
        if (how == Press::pointer)
            QVERIFY(ScreenshotHarness::forTest().save(client.app.get(), "assistant_after_reply"));
    }

    void sendIsATabStopWithNothingTyped()
    {
        AssistantInTheClient client;
        client.open();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(client.composer->toPlainText().isEmpty());
        const size_t messages = client.controller()->selected()->messages.size();
        QTest::keyClick(client.composer, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), client.send);

        // Pressed every way with nothing typed, it sends nothing and keeps the focus.
        QSignalSpy clicked(client.send, &QAbstractButton::clicked);
        int presses = 0;
        for (Press how : {Press::enterKey, Press::accessibility, Press::pointer}) {
            press(client.send, how);
            ++presses;
            QTRY_COMPARE(clicked.count(), presses);
            QVERIFY(!client.controller()->sending());
            QCOMPARE(client.controller()->selected()->messages.size(), messages);
        }
        QCOMPARE(QApplication::focusWidget(), client.send);
        QVERIFY(ScreenshotHarness::forTest().save(client.app.get(), "assistant_send_idle_focused"));

        // The chain is the same with text typed.
        QTest::keyClick(client.send, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), client.composer);
        QTest::keyClicks(client.composer, QStringLiteral("draft"));
        QTest::keyClick(client.composer, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), client.send);
        QVERIFY(!client.controller()->sending());
    }
};

int runAssistantRootTest(int argc, char** argv)
{
    return runAsQTestMain<QApplication, AssistantRootTest>(argc, argv);
}

#include "assistant_root_test.moc"
