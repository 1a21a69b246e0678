/*
 * Runs the workspace page and its text widgets as live Qt widgets and checks what a person, the
 * keyboard or assistive technology would find in them. Most page tests script a fake service held
 * by the test, hand it to the page through a factory in its inputs, then act on widgets looked up
 * by object name. The gateway tests put the real client in that place, so that requests and late
 * answers can be checked as well. Answers arrive through coroutines and posted events, so a test
 * has to script the service before the action, then wait or drain events before it looks. The last
 * tests drive message bubbles, text splitting and text pieces without a page, then check when a
 * page makes a new service.
 */
#include "features/ai/ai_markdown_text.h"
#include "features/ai/ai_message_bubble.h"
#include "features/ai/ai_text_piece.h"
#include "features/ai/ai_workspace_page.h"

#include "core/json/lenient.h"
#include "core/ai/kestrova_ai_service.h"
#include "core/net/upload_progress.h"
#include "core/ports/attachment_picker.h"
#include "core/ai/ai_management_controller.h"
#include "core/ai/ai_management_service.h"
#include "features/ai/ai_conversation_list_model.h"
#include "features/ai/ai_management_panel.h"

#include "fake_ai_service.h"
#include "fake_kestrova_gateway.h"
#include "wait_for.h"
#include "screenshot_harness.h"

#include "ui/upload_progress_view.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

using namespace taliro;
using namespace taliro::ai;
using taliro::testing::drainPostedEvents;
using taliro::testing::FakeAiService;
using taliro::testing::waitForTask;

namespace {

using taliro::testing::FakeKestrovaGateway;

// Inputs with an empty document whose AI services come from `factory`.
AiWorkspaceInputs inputsWith(AiServiceFactory factory)
{
    // A caller that needs more than a document and a service, such as an attachment picker, sets
    // it on the returned value before passing it to the page.
    AiWorkspaceInputs inputs;
    inputs.document = std::make_shared<const SectionedDocument>();
    inputs.aiService = std::move(factory);
    return inputs;
}

// Notes whether the page's conversations were made by the time the watched widget is painted.
class FirstPaintWatch : public QObject
{
public:
    // The page is held by plain pointer, so it has to outlive the painting of the watched widget.
    explicit FirstPaintWatch(QWidget* page) : m_page(page) { }
    // Stays empty until a paint is seen, so a test can tell "not painted yet" from a paint that
    // came before the sidebar (false) or after it (true).
    std::optional<bool> conversationsMadeAtFirstPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter sees the event before the widget does. The check for an empty value keeps the
        // first answer: later paints happen once the sidebar exists and would turn false into
        // true.
        if (event->type() == QEvent::Paint && !conversationsMadeAtFirstPaint)
            conversationsMadeAtFirstPaint
                = m_page->findChild<QWidget*>(QStringLiteral("ai-sidebar")) != nullptr;
        // The base class returns false, which lets the paint go on to the widget.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_page;
};

// A page whose service is the real client against a fake gateway (through the bridge settings).
std::unique_ptr<AiWorkspacePage> pageAgainst(const FakeKestrovaGateway& gateway)
{
    // The address is copied out so that the factory holds a string of its own and no reference to
    // the gateway.
    const QString url = gateway.baseUrl();
    // Held by pointer so that a test can destroy the page at a chosen moment, as the one that
    // closes it in mid-request does.
    auto page = std::make_unique<AiWorkspacePage>(nullptr);
    page->resize(1280, 800);
    page->setInputs(inputsWith([url](WorkspaceDocument) {
        // The document the page passes in is ignored. The client gets one built here, whose
        // integration section names the fake gateway.
        auto document = std::make_shared<const SectionedDocument>(
            JsonObject{{"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", fromQString(url)}}}});
        // The address given directly is not the gateway's, so a request that the gateway sees got
        // there by way of the setting in the document.
        return std::shared_ptr<AiService>(std::make_shared<KestrovaAiService>(
            document, QStringLiteral("http://127.0.0.1:1"), QString()));
    }));
    page->show();
    return page;
}

// The id matters beyond the data: bubbles and their buttons are found by it, for example
// "ai-message-a1" and "ai-edit-message-u1".
AiMessage message(QString id, QString role, QString content)
{
    AiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.content = std::move(content);
    m.createdAt = QDateTime::currentDateTime();
    return m;
}

// A page over a fake service with agents, 15 tools and one conversation holding code.
struct PageFixture
{
    // The fixture keeps its own share of the service so that a test can go on scripting it after
    // the page has connected. Members are destroyed in reverse order, so the page goes before this
    // share does.
    std::shared_ptr<FakeAiService> service = std::make_shared<FakeAiService>();
    std::unique_ptr<AiWorkspacePage> page;

    explicit PageFixture(QStringList scopes = {"tools", "ai_credit_manage"}, int width = 1280)
    {
        // The conversation below names this agent, so its card starts out checked. The second
        // agent has no description and no tags.
        AiAgent writer{
            "agent-1", "写作助手", "起草周报、会议纪要和通知", "office", {"文档", "总结"}};
        AiAgent coder{"agent-2", "代码助手", "", "dev", {}};
        service->snapshot.agents = {writer, coder};
        service->snapshot.models = {AiModel{"auto"}};
        // Fifteen is more than the twelve tools the page is expected to list, so the limit really
        // comes into play.
        for (int i = 1; i <= 15; ++i)
            service->snapshot.tools << QStringLiteral("工具%1").arg(i);
        service->snapshot.scopes = scopes;
        service->snapshot.remainingCredits = 1280;
        service->snapshot.conversationAuditNotice = QStringLiteral("企业管理员可审计会话内容");
        AiConversation c;
        c.id = "c1";
        c.title = "季度报告总结";
        c.updatedAt = QDateTime::currentDateTime().addSecs(-300);
        c.agentId = "agent-1";
        // The reply holds a closed code fence between two stretches of prose, so its bubble has
        // text, code and text again to show.
        c.messages
            = {message("u1", "user", "帮我写一段排序代码"),
               message("a1", "assistant",
                       "好的，下面是示例：\n```python\nprint(sorted([3, 1, 2]))\n```\n完成。")};
        AiConversation other;
        other.id = "c2";
        other.title = "<img src=x>会议纪要";
        other.updatedAt = QDateTime::currentDateTime().addDays(-2);
        // Both conversations are listed, but `conversation` holds just the first. A test that
        // opens "c2" adds it to the fake's `loaded` entries first.
        service->snapshot.conversations = {c, other};
        service->conversation = c;
        page = std::make_unique<AiWorkspacePage>(nullptr);
        page->resize(width, 800);
        // The factory captures `this`, so a fixture has to stay where it was constructed for as
        // long as the page may ask for a service.
        page->setInputs(
            inputsWith([this](WorkspaceDocument) { return std::shared_ptr<AiService>(service); }));
        page->show();
        // A timeout here marks the test as failed but, as the macro is a plain return, leaves only
        // this constructor; the test body still runs on.
        QTRY_VERIFY(!page->controller()->loading());
        drainPostedEvents();  // the opened conversation's messages are shown by a posted event
    }

    // Searches the page at any depth by object name and type. The result is null when nothing
    // matches, including a widget that has the name but another type.
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return page->findChild<T*>(name);
    }
};

// Picks one small file, as a person choosing it in the file dialog would.
class OneFilePicker final : public AttachmentPicker
{
public:
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions) override
    {
        // The path leads to no real file. The test that uses this picker relies on the name alone,
        // which the upload line has to show.
        const QList<PickedAttachment> picked{
            {QStringLiteral("报告.pdf"), QStringLiteral("/nonexistent/报告.pdf"), 4}};
        co_return picked;
    }
};

// Management calls that answer with nothing but the caller's scopes, each logged by name.
class LoggedManagementCalls final : public AiManagementService
{
public:
    // Names in the order of the calls. The task starts running when it is called, so an entry is
    // there before the caller awaits the answer.
    QStringList calls;

    QCoro::Task<AiAdminSnapshot> loadAdmin(boost::json::storage_ptr) override
    {
        calls << QStringLiteral("loadAdmin");
        AiAdminSnapshot snapshot;
        // The same scope the dialog's test gives the page, so the panel and the page agree on what
        // the user may do.
        snapshot.scopes = {QStringLiteral("ai_credit_manage")};
        co_return snapshot;
    }
    QCoro::Task<std::vector<JsonObject>> loadAuditedConversations() override
    {
        co_return logged("audited");
    }
    QCoro::Task<JsonObject> loadAuditedConversation(QString) override
    {
        co_return answer("audited one");
    }
    QCoro::Task<std::vector<JsonObject>> loadPlatformAgents() override
    {
        co_return logged("agents");
    }
    QCoro::Task<std::vector<JsonObject>> loadPlatformProviders() override
    {
        co_return logged("providers");
    }
    QCoro::Task<std::vector<JsonObject>> loadPlatformRechargeRequests() override
    {
        co_return logged("recharges");
    }
    // This and the other calls without a result finish at once and leave no entry in `calls`, so a
    // test cannot tell from the log whether they were made.
    QCoro::Task<void> setUserAgentGrant(QString, QString, bool) override { co_return; }
    QCoro::Task<void> setUserAiPolicy(QString, bool, qint64, qint64, bool, bool, bool) override
    {
        co_return;
    }
    QCoro::Task<void> setSubjectAgentGrant(QString, QString, QString, bool) override { co_return; }
    QCoro::Task<void> setEnterpriseAgentSupplement(QString, QString) override { co_return; }
    QCoro::Task<void> setEnterpriseAgentGrant(QString, bool, double) override { co_return; }
    QCoro::Task<JsonObject> requestCreditRecharge(qint64, QString) override
    {
        co_return answer("recharge");
    }
    QCoro::Task<JsonObject> topUpCredits(qint64, QString) override { co_return answer("top up"); }
    QCoro::Task<JsonObject> savePlatformAgent(bool, QString, QString, QString, QString, QStringList,
                                              QStringList, JsonObject, QString) override
    {
        co_return answer("save agent");
    }
    QCoro::Task<void> rollbackPlatformAgent(QString, qint64) override { co_return; }
    QCoro::Task<void> disablePlatformAgent(QString) override { co_return; }
    QCoro::Task<void> publishPlatformAgent(QString) override { co_return; }
    QCoro::Task<JsonObject> testPlatformAgent(QString, QString) override
    {
        co_return answer("test agent");
    }
    QCoro::Task<JsonObject> savePlatformProvider(QString, QString, QString, QStringList, QString,
                                                 bool, JsonObject) override
    {
        co_return answer("save provider");
    }
    QCoro::Task<JsonObject> testPlatformProvider(QString) override
    {
        co_return answer("test provider");
    }
    QCoro::Task<void> reviewRechargeRequest(QString, bool, QString) override { co_return; }

private:
    // Logs the call and gives an empty list, which the panel has to accept as "nothing to show".
    std::vector<JsonObject> logged(const char* name)
    {
        calls << QString::fromLatin1(name);
        return {};
    }
    // The counterpart of `logged` for calls that give one object: the name is logged and the
    // object is empty.
    JsonObject answer(const char* name)
    {
        calls << QString::fromLatin1(name);
        return {};
    }
};

// Returns void because QVERIFY needs that. If saving fails, the test is marked as failed but the
// caller goes on with its next line.
void savePicture(QWidget* widget, const QString& name)
{
    QVERIFY(taliro::testing::ScreenshotHarness::inScratchFolder().saveNow(widget, name));
}

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// `_data` supplies rows. Each test builds its own page or widgets, and nothing is handed on
// through members, so the order of the slots does not matter.
class AiWorkspacePageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void agentPanelFromWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        // The two rows sit on either side of the limit: one pixel below 1180 the panel is away, at
        // 1180 it is there.
        QTest::newRow("1179") << 1179 << false;
        QTest::newRow("1180") << 1180 << true;
    }
    void agentPanelFromWidth()
    {
        QFETCH(int, width);
        // The fixture sets the width before it shows the page, so this checks the layout the page
        // starts with and not one reached by a later resize.
        PageFixture f({"tools"}, width);
        QTEST(f.page->agentPanelShown(), "shown");
    }

    // A long conversation title and a long routed model's name are cut with an ellipsis, whole in
    // the tooltip and for assistive technology, and the page still fits a window of 800 pixels:
    // the drop-down's label goes above the drop-down there.
    void longTextsAreCutToFit()
    {
        PageFixture f({"tools", "ai_credit_manage"}, 800);
        AiAssistantController* c = f.page->controller();
        const QString title
            = QStringLiteral("二〇二五年第三季度华东区域销售数据分析与下季度目标拆解讨论");
        // The title is set in the fake as well as passed to the rename, so the page gets the same
        // one whether it uses its own text or a conversation the service hands back.
        f.service->conversation.title = title;
        c->renameConversation(QStringLiteral("c1"), title);
        QTRY_COMPARE(c->selected()->title, title);
        f.find<QPlainTextEdit>("ai-composer")->setPlainText(QStringLiteral("继续"));
        QTest::mouseClick(f.find<QAbstractButton>("ai-send-button"), Qt::LeftButton);
        // The stream comes into being after the click, once the send has reached the service;
        // feeding it before then would dereference null.
        QTRY_VERIFY(f.service->lastStream());
        const QString model = QStringLiteral("enterprise-reasoning-large-2025-07-preview-128k");
        // A route event carries the name of the model that was picked. No content follows, so the
        // label with the arrow is what this reply adds to the check.
        f.service->lastStream()->feed({AiStreamEventType::route, model, {}});
        f.service->lastStream()->end();
        QTRY_VERIFY(!c->sending());
        drainPostedEvents();

        // The minimum size is checked because it decides how narrow the window can get. The
        // current width would not show whether the content still asks for more.
        QVERIFY2(f.page->minimumSizeHint().width() <= 800,
                 qPrintable(QString::number(f.page->minimumSizeHint().width())));
        auto* label = f.find<QLabel>("ai-selector-label");
        auto* selector = f.find("ai-agent-selector");
        // Both rectangles are in the coordinates of the parent, so the comparison holds as long as
        // the label and the drop-down share one.
        QVERIFY(label->geometry().bottom() < selector->geometry().top());
        // The expected whole text of the second label includes the arrow and the space that the
        // page puts before the model's name.
        for (const auto& [name, whole] :
             {std::pair{"ai-chat-title", title}, std::pair{"ai-auto-model", "⇢ " + model}}) {
            auto* shown = f.find<QLabel>(QLatin1String(name));
            // Both halves count: a text that fits would equal the whole one, and a text clipped
            // without a mark would not end with the ellipsis.
            QVERIFY2(shown->text() != whole && shown->text().endsWith(u'…'), name);
            QCOMPARE(shown->toolTip(), whole);
            QCOMPARE(shown->accessibleName(), whole);
        }
        savePicture(f.page.get(), "ai-long-texts-800.png");

        // Wide enough again: the label beside the drop-down, the title whole.
        f.page->resize(1400, 800);
        drainPostedEvents();
        // Equal centres mean the two stand in one row. The pointers were taken at 800 pixels, so
        // the new layout has to move these widgets and may not replace them.
        QCOMPARE(label->geometry().center().y(), selector->geometry().center().y());
        QCOMPARE(f.find<QLabel>("ai-chat-title")->text(), title);
    }

    void managementButton_data()
    {
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<bool>("shown");
        // One of the management scopes is enough to show the button; the other row holds a scope
        // that is not among them.
        QTest::newRow("credit manager") << QStringList{"ai_credit_manage"} << true;
        QTest::newRow("none of the four") << QStringList{"tools"} << false;
    }
    void managementButton()
    {
        QFETCH(QStringList, scopes);
        PageFixture f(scopes);
        // A widget counts as visible only when its ancestors are too, which is why the fixture has
        // to show the page first.
        QTEST(f.find("ai-management-button")->isVisible(), "shown");
    }

    // The dialog talks to the management calls the page's service offers, whatever the
    // service's type.
    void managementDialogUsesTheServicesManagementCalls()
    {
        PageFixture f({"ai_credit_manage"});
        auto management = std::make_shared<LoggedManagementCalls>();
        // Set after the page has connected and before the click. Entries in this log therefore
        // show that the dialog got its calls from the service later than the connect.
        f.service->managementCalls = management;
        QTest::mouseClick(f.find<QPushButton>("ai-management-button"), Qt::LeftButton);
        auto* panel = f.page->findChild<AiManagementPanel*>();
        QVERIFY(panel);
        QTRY_VERIFY(!panel->controller()->loading());
        // `value(0)` gives an empty string for an empty list, so a dialog that made no call fails
        // the comparison and does not stop the run with an out-of-range access.
        QCOMPARE(management->calls.value(0), QStringLiteral("loadAdmin"));
        QCOMPARE(panel->controller()->error(), QString());
    }

    // While the connection is made the page's first frame is its spinner alone: the rest of the
    // page is made after that frame, hidden until the connection answers.
    void firstFrameIsTheSpinner()
    {
        // Declared before the service and the page, so it is destroyed after them; the fake keeps
        // a plain pointer to it.
        QTimer connection;
        connection.setSingleShot(true);
        auto service = std::make_shared<FakeAiService>();
        // The connect stays pending until this timer fires, and nothing starts the timer before
        // the checks on the first frame are done.
        service->connectHold = &connection;
        service->snapshot.agents = {AiAgent{"agent-1", "写作助手", "", "office", {}}};
        service->snapshot.models = {AiModel{"auto"}};
        AiWorkspacePage page(nullptr);
        page.resize(1280, 800);
        page.setInputs(inputsWith(
            [service](WorkspaceDocument) { return std::shared_ptr<AiService>(service); }));
        // The spinner can be found before `show`, so it is made no later than `setInputs`.
        auto* spinner = page.findChild<QProgressBar*>();
        QVERIFY(spinner);
        FirstPaintWatch watch(&page);
        // Installed before the page is shown; a filter added afterwards could miss the very paint
        // it is there for.
        spinner->installEventFilter(&watch);
        page.show();
        // No event has been processed since `show` by this test, so the sidebar's absence here
        // means that showing the page does not make it directly.
        QVERIFY(!page.findChild<QWidget*>(QStringLiteral("ai-sidebar")));
        QTRY_VERIFY(watch.conversationsMadeAtFirstPaint.has_value());
        QCOMPARE(*watch.conversationsMadeAtFirstPaint, false);
        // The timer has still not been started, so the sidebar appearing now shows that it is made
        // without waiting for the connection.
        QTRY_VERIFY(page.findChild<QWidget*>(QStringLiteral("ai-sidebar")));
        auto* sidebar = page.findChild<QWidget*>(QStringLiteral("ai-sidebar"));
        QVERIFY(spinner->isVisible());
        QVERIFY(!sidebar->isVisible());

        // A delay of zero fires on the next pass of the event loop, which the wait on the
        // following line provides.
        connection.start(0);
        QTRY_VERIFY(sidebar->isVisible());
        QVERIFY(!spinner->isVisible());
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("ai-composer"))->isVisible());
    }

    void connectionCardAfterAFailedConnect()
    {
        auto service = std::make_shared<FakeAiService>();
        // The failure is used up by the next call to the service. It is set before the page gets
        // its inputs so that this call is the connect.
        service->failNext = QStringLiteral("NuviAI 网关暂不可用");
        AiWorkspacePage page(nullptr);
        page.resize(1280, 800);
        page.setInputs(inputsWith(
            [service](WorkspaceDocument) { return std::shared_ptr<AiService>(service); }));
        page.show();
        // Checked without a wait: the fake's failure has reached the page by the time `show`
        // returns.
        QVERIFY(page.findChild<QWidget*>("ai-connect-retry")->isVisible());
        // The page below the header is made once a connection is made.
        const auto composer = [&page] { return page.findChild<QWidget*>("ai-composer"); };
        // The composer is looked up anew each time through the lambda, since it may not exist yet
        // here and comes into being after the retry.
        QVERIFY(!composer() || !composer()->isVisible());
        savePicture(&page, "ai-connection-card.png");

        // "重新连接" once the gateway answers: the page with its conversations instead of the card.
        service->snapshot.agents = {AiAgent{"agent-1", "写作助手", "", "office", {}}};
        service->snapshot.models = {AiModel{"auto"}};
        auto* retry = page.findChild<QAbstractButton*>("ai-connect-retry");
        // The focus is given first so that Space acts on the button as it does for a person
        // working from the keyboard.
        retry->setFocus();
        QTest::keyClick(retry, Qt::Key_Space);
        QTRY_VERIFY(composer() && composer()->isVisible());
        QVERIFY(!page.findChild<QWidget*>("ai-connection-card")->isVisible());
        QCOMPARE(page.controller()->error(), QString());
    }

    // A failed action with agents present: the page stays, the banner above it names the failure
    // until "关闭" (by the pointer, the keyboard or the accessibility action) clears it.
    void bannerAfterAFailedAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pointer") << "pointer";
        QTest::newRow("keyboard") << "keyboard";
        QTest::newRow("accessibility") << "accessibility";
    }
    void bannerAfterAFailedAction()
    {
        QFETCH(QString, how);
        PageFixture f;
        // The banner may not have been made before the first failure, so both a missing and a
        // hidden one are accepted.
        QVERIFY(!f.find("ai-banner-text") || !f.find("ai-banner-text")->isVisible());
        // Pinning is the next call to the service, so it is the action that takes this failure.
        f.service->failNext = QStringLiteral("会话状态保存失败");
        QTest::mouseClick(f.find<QAbstractButton>("ai-pin-button"), Qt::LeftButton);
        QLabel* text = nullptr;
        // The lookup is repeated on each try, and the null check comes first so that a banner not
        // yet made is not dereferenced. The pointer found here is used to the end of the test.
        QTRY_VERIFY((text = f.find<QLabel>("ai-banner-text")) && text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("会话状态保存失败"));
        QVERIFY(f.find("ai-composer")->isVisible());
        savePicture(f.page.get(), "ai-banner.png");
        auto* close = f.find<QAbstractButton>("ai-banner-close");
        if (how == "pointer") {
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (how == "keyboard") {
            close->setFocus();
            QTest::keyClick(close, Qt::Key_Space);
        } else {
            // Asks for the press through the same interface a screen reader uses, with no mouse or
            // key event involved.
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(close);
            QVERIFY(node && node->actionInterface());
            node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        QTRY_VERIFY(!text->isVisible());
        QCOMPARE(f.page->controller()->error(), QString());

        // A second failure shows the same banner again.
        f.service->failNext = QStringLiteral("再次失败");
        QTest::mouseClick(f.find<QAbstractButton>("ai-archive-button"), Qt::LeftButton);
        // `text` is still the label from the first failure. If the banner were built anew each
        // time, this pointer would not show the second message.
        QTRY_VERIFY(text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("再次失败"));
    }

    void connectFailureAgainstTheGatewayGivesOnlyTheCard()
    {
        FakeKestrovaGateway gateway;
        // The answer is scripted before the page exists, because the page asks for the bootstrap
        // as soon as it connects.
        gateway.on("GET", "/v1/workspace/bootstrap").reply(503, R"({"message":"网关维护中"})");
        auto page = pageAgainst(gateway);
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller()->loading(), 5000);
        QVERIFY(page->findChild<QWidget*>("ai-connection-card")->isVisible());
        QVERIFY(page->findChild<QWidget*>("ai-connect-retry")->isVisible());
        // Here the composer and the list have to exist and be hidden: the lookups are dereferenced
        // directly, unlike in the test with the immediate failure.
        QVERIFY(!page->findChild<QWidget*>("ai-composer")->isVisible());
        QVERIFY(!page->findChild<QWidget*>("ai-conversation-list")->isVisible());
    }

    void rowsAreFoundByTheirKeys()
    {
        FakeKestrovaGateway gateway;
        // The second id has a space and a slash, both of which must be escaped in a request path.
        // The first is plain.
        gateway.conversations() = JsonArray{JsonObject{{"id", "c-1"},
                                                       {"title", "周报"},
                                                       {"updatedAt", "2026-12-15T08:00:00Z"},
                                                       {"messages", JsonArray()}},
                                            JsonObject{{"id", "c 2/x"},
                                                       {"title", "预算"},
                                                       {"updatedAt", "2026-12-14T08:00:00Z"},
                                                       {"messages", JsonArray()}}};
        auto page = pageAgainst(gateway);
        // Waiting for a selection too means that the conversation opened on loading is settled
        // before the test opens another one.
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller()->loading() && page->controller()->selected(),
                                 5000);
        auto* view = page->findChild<QAbstractItemView*>("ai-conversation-list");
        QAbstractItemModel* model = view->model();
        // The key is the prefix "ai-conversation-" followed by the raw id, with nothing escaped.
        // The search starts at row 0 and stops after one exact match.
        const QModelIndexList found
            = model->match(model->index(0, 0), AiConversationListModel::KeyRole,
                           QStringLiteral("ai-conversation-c 2/x"), 1, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].data(AiConversationListModel::IdRole).toString(),
                 QStringLiteral("c 2/x"));
        view->setCurrentIndex(found[0]);
        // Making the row current does not count as opening it here; Return on the list is what
        // should send the request.
        QTest::keyClick(view, Qt::Key_Return);
        // The space becomes %20 and the slash %2F, so "c 2/x" stays a single path segment. An
        // unescaped slash would name a different resource.
        QTRY_COMPARE(gateway.count("GET", "/v1/conversations/c%202%2Fx"), 1);
    }

    void emptyConversationIdFailsWithoutSending()
    {
        FakeKestrovaGateway gateway;
        gateway.conversations() = JsonArray{JsonObject{{"id", ""},
                                                       {"title", "无编号"},
                                                       {"updatedAt", "2026-12-15T08:00:00Z"},
                                                       {"messages", JsonArray()}}};
        auto page = pageAgainst(gateway);
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller()->loading(), 5000);
        // The error is waited for separately, since it may come after loading has ended.
        QTRY_VERIFY(!page->controller()->error().isEmpty());
        QCOMPARE(page->controller()->error(), QStringLiteral("NuviAI请求缺少有效的编号。"));
        // Forgets the requests made while connecting, so the loop below judges just those that
        // follow the attempt to send.
        gateway.clearRequests();
        page->findChild<QPlainTextEdit*>("ai-composer")->setPlainText(QStringLiteral("你好"));
        QTest::mouseClick(page->findChild<QAbstractButton*>("ai-send-button"), Qt::LeftButton);
        QTRY_VERIFY(!page->controller()->sending());
        QCOMPARE(page->controller()->error(), QStringLiteral("NuviAI请求缺少有效的编号。"));
        // The prefix ends in a slash, so it matches a path with an empty id but not the plain list
        // request "/v1/conversations".
        for (const auto& request : gateway.requests())
            QVERIFY2(!request.path.startsWith(QLatin1String("/v1/conversations/")),
                     qPrintable(request.rawPath));
    }

    void closingMidWaitTouchesNothing()
    {
        FakeKestrovaGateway gateway;
        gateway.on("GET", "/v1/conversations").stream();  // the list never answers
        auto page = pageAgainst(gateway);
        // Waits until the list request has reached the gateway. Destroying the page earlier would
        // not leave a request open.
        QTRY_COMPARE_WITH_TIMEOUT(gateway.streams().size(), 1, 5000);
        QVERIFY(page->controller()->loading());
        // Destroys the page while its request is still unanswered. The answer is sent after this,
        // so it can meet nothing but what outlived the page.
        page.reset();
        gateway.lastStream()->send(R"({"conversations":[]})");
        gateway.closeStreams();
        // Deliver the late answer (loopback bytes are readable as soon as they are written)
        // to a client whose page is gone.
        drainPostedEvents();
    }

    // Choosing an agent on its card checks it in place: the cards are the same widgets (the one
    // clicked is not pulled from under the click), the header's selector follows.
    void agentCardChosenInPlace()
    {
        PageFixture f;
        // A QPointer becomes null when its widget is deleted, so the second `writer && coder`
        // check would notice cards that had been rebuilt.
        QPointer<QAbstractButton> writer = f.find<QAbstractButton>("ai-agent-agent-1");
        QPointer<QAbstractButton> coder = f.find<QAbstractButton>("ai-agent-agent-2");
        QVERIFY(writer && coder);
        QVERIFY(writer->isChecked() && !coder->isChecked());
        QTest::mouseClick(coder, Qt::LeftButton);
        // Gives a rebuild that was merely posted by the click its chance to run before the
        // pointers are checked again.
        drainPostedEvents();
        QVERIFY(writer && coder);
        QVERIFY(!writer->isChecked() && coder->isChecked());
        QCOMPARE(f.page->controller()->agentId(), QStringLiteral("agent-2"));
        QCOMPARE(f.find<QComboBox>("ai-agent-selector")->currentData().toString(),
                 QStringLiteral("agent-2"));
    }

    // What a person can use while a reply streams. The composer takes no input but keeps the
    // focus (read-only, not disabled).
    void controlsWhileSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("usable");
        // The rows marked false would change the conversation, the agent or the message while the
        // reply is being written. Searching, switching the list's view and stopping leave that
        // open to the user.
        QTest::newRow("new") << "ai-new-conversation" << false;
        QTest::newRow("pin") << "ai-pin-button" << false;
        QTest::newRow("archive") << "ai-archive-button" << false;
        QTest::newRow("rename") << "ai-rename-button" << false;
        QTest::newRow("delete") << "ai-delete-button" << false;
        QTest::newRow("attach") << "ai-attach-button" << false;
        QTest::newRow("composer") << "ai-composer" << false;
        QTest::newRow("agent selector") << "ai-agent-selector" << false;
        QTest::newRow("tools") << "ai-tools-toggle" << false;
        QTest::newRow("agent card") << "ai-agent-agent-2" << false;
        QTest::newRow("search") << "ai-conversation-search" << true;
        QTest::newRow("archive view") << "ai-show-archived" << true;
        QTest::newRow("stop") << "ai-stop-button" << true;
    }
    void controlsWhileSending()
    {
        QFETCH(QString, name);
        PageFixture f;
        f.find<QPlainTextEdit>("ai-composer")->setPlainText(QStringLiteral("再写一个"));
        QTest::mouseClick(f.find<QAbstractButton>("ai-send-button"), Qt::LeftButton);
        // No wait is needed: the controller counts as sending as soon as the click returns. The
        // stream is never fed or ended, so it stays that way for the rest of the test.
        QVERIFY(f.page->controller()->sending());
        QVERIFY(!f.find("ai-send-button")->isVisible());
        QWidget* control = f.find(name);
        QVERIFY2(control, qPrintable(name));
        // Null for every control but the composer. A read-only composer is still enabled, so
        // without this extra test its row would come out as usable.
        const auto* text = qobject_cast<QPlainTextEdit*>(control);
        QTEST(control->isEnabled() && !(text && text->isReadOnly()), "usable");
    }

    // Whatever starts or ends a reply, the keyboard is in the composer afterwards: 停止 and 重试
    // pressed from the keyboard, and the edit dialog's 发送, each go away with the reply's start or
    // end. While the reply streams the composer keeps the focus and takes no input.
    void focusReturnsToTheComposer_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("停止") << "ai-stop-button";
        QTest::newRow("重试") << "ai-retry-button";
        QTest::newRow("编辑并重新发送") << "ai-edit-message-submit";
    }
    void focusReturnsToTheComposer()
    {
        QFETCH(QString, control);
        PageFixture f;
        // Qt reports no focus widget while none of the application's windows is active, so the
        // comparisons below need an active window first.
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        auto* composer = f.find<QPlainTextEdit>("ai-composer");
        AiAssistantController* c = f.page->controller();
        if (control == "ai-stop-button") {
            composer->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(composer, QStringLiteral("more"));
            // Tab has to leave the composer and reach the send button, not put a tab character
            // into the text.
            QTest::keyClick(composer, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), f.find("ai-send-button"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_VERIFY(c->sending());
            // The send button is hidden as the reply starts, while it has the focus. The focus has
            // to land in the composer and not be lost with the button.
            QCOMPARE(QApplication::focusWidget(), composer);
            QTest::keyClicks(composer, QStringLiteral("typed while it streams"));
            // Empty for two reasons at once: "more" was cleared when it was sent, and the later
            // typing went to a read-only field.
            QVERIFY(composer->toPlainText().isEmpty());
            QTest::keyClick(composer, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), f.find("ai-stop-button"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            // Stopping ends the reply with nothing fed to the stream, so the block that finishes a
            // running reply is skipped for this row.
            QTRY_VERIFY(!c->sending());
        } else if (control == "ai-retry-button") {
            auto* retry = f.find("ai-retry-button");
            // The fixture's conversation ends with an answer, which is why a retry is on offer
            // without sending anything first.
            QTRY_VERIFY(retry->isVisible());
            retry->setFocus(Qt::TabFocusReason);
            QTest::keyClick(retry, Qt::Key_Space);
            QTRY_VERIFY(c->sending());
        } else {
            // The button belongs to the user's message "u1". It opens a dialog, so the submit
            // button is looked up until it is there and visible.
            QTest::mouseClick(f.find<QAbstractButton>("ai-edit-message-u1"), Qt::LeftButton);
            QAbstractButton* submit = nullptr;
            QTRY_VERIFY((submit = f.find<QAbstractButton>(control)) && submit->isVisible());
            QTest::mouseClick(submit, Qt::LeftButton);
            QTRY_VERIFY(c->sending());
        }
        if (c->sending()) {
            // Retrying and resending leave a reply running. Sending can be reported before the
            // stream exists, so the stream is waited for before it is fed.
            QTRY_VERIFY(f.service->lastStream());
            f.service->lastStream()->feed({AiStreamEventType::content, "好的", {}});
            f.service->lastStream()->end();
            QTRY_VERIFY(!c->sending());
        }
        drainPostedEvents();
        // The page's window is active again once the dialog has gone, as a window manager does.
        f.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        QTRY_COMPARE(QApplication::focusWidget(), composer);
        QVERIFY(!composer->isReadOnly());
        // The keys go to whichever widget has the focus, so finding them in the composer proves
        // both that it has the focus and that it takes input again.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("next"));
        QVERIFY(composer->toPlainText().endsWith(QStringLiteral("next")));
    }

    void streamedReplyOnScreen()
    {
        PageFixture f;
        QWidget* earlier = f.find("ai-message-a1");
        QVERIFY(earlier);
        // Keeps the very pieces of the older answer. They are read again during the stream, so
        // they have to survive it with their text unchanged.
        const auto earlierLabels = earlier->findChild<AiMarkdownText*>()->pieces();
        QStringList before;
        for (AiTextPiece* label : earlierLabels)
            before << label->text();
        QVERIFY(f.find("ai-retry-button")->isVisible());
        f.find<QPlainTextEdit>("ai-composer")->setPlainText(QStringLiteral("再写一个"));
        QTest::mouseClick(f.find<QAbstractButton>("ai-send-button"), Qt::LeftButton);
        QTRY_VERIFY(f.service->lastStream());
        drainPostedEvents();
        // The empty reply shows its progress, and no copy or retry controls.
        QVERIFY(!f.find("ai-retry-button")->isVisible());
        // The new reply's id is made when the message is sent, so it is read from the last message
        // of the open conversation.
        const QString id = f.page->controller()->selected()->messages.back().id;
        QWidget* reply = f.find("ai-message-" + id);
        QVERIFY(reply);
        auto* waiting = reply->findChild<QProgressBar*>();
        QVERIFY(waiting && waiting->isVisible());
        QCOMPARE(waiting->accessibleName(), QStringLiteral("正在回复"));
        auto* stream = f.service->lastStream();
        stream->feed({AiStreamEventType::toolStarted, "知识库检索", {}});
        stream->feed({AiStreamEventType::content, "第一段说明，", {}});
        // The fence is opened and not closed. The bubble has to show two pieces already: the prose
        // before the fence and the code so far.
        stream->feed({AiStreamEventType::content, "接着是代码：\n```js\nconsole.log(1)", {}});
        // Streamed text reaches the bubble in batches, on the page's next repaint tick.
        auto* text = reply->findChild<AiMarkdownText*>();
        QTRY_COMPARE(text->pieces().size(), size_t(2));
        drainPostedEvents();
        // The progress bar goes as soon as there is text to read, although the stream is still
        // running.
        QVERIFY(!waiting->isVisible());
        // The tool's state under the text.
        const auto toolLine = [reply] {
            // Searched for anew at each try, because the line may be made or given its text after
            // the first look.
            for (QLabel* label : reply->findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("⚙ 知识库检索 · 执行中"))
                    return label;
            }
            // The cast gives both return statements one type, which the lambda needs for its
            // deduced result.
            return static_cast<QLabel*>(nullptr);
        };
        QTRY_VERIFY(toolLine() && toolLine()->isVisible());
        savePicture(f.page.get(), "ai-streaming.png");
        QStringList after;
        for (AiTextPiece* label : earlierLabels)
            after << label->text();
        QCOMPARE(after, before);
        // The piece starts right after the three backticks, so the language word "js" stays as its
        // first line.
        QCOMPARE(text->pieces().at(1)->text(), QStringLiteral("js\nconsole.log(1)"));
        stream->feed({AiStreamEventType::content, "\n```\n结束", {}});
        stream->feed({AiStreamEventType::toolFinished, "知识库检索", {}});
        // The fake's copy still lacks the new exchange. It is brought up to date before the stream
        // ends, so a conversation read from the service afterwards holds the reply just shown.
        f.service->conversation = f.page->controller()->selected().value();
        stream->end();
        QTRY_VERIFY(f.find("ai-send-button")->isVisible());
        drainPostedEvents();
        savePicture(f.page.get(), "ai-finished.png");
    }

    // The pin is filled while the conversation is pinned; in the archived view the archive button
    // shows the box that lets it out again; each with its own tooltip and name.
    void pinAndArchiveButtonsFollowTheState()
    {
        PageFixture f;
        auto* pin = f.find<QToolButton>("ai-pin-button");
        auto* archive = f.find<QToolButton>("ai-archive-button");
        QTRY_VERIFY(pin->isEnabled());
        // Icons cannot be compared directly, so both are drawn at one size and compared pixel by
        // pixel.
        const auto image
            = [](QToolButton* button) { return button->icon().pixmap(QSize(18, 18)).toImage(); };
        const QImage outlinedPin = image(pin);
        const QImage archiveBox = image(archive);
        QCOMPARE(pin->toolTip(), QStringLiteral("置顶"));
        QCOMPARE(archive->toolTip(), QStringLiteral("归档"));

        // The fake's conversation is changed before the click, so that the state it answers with
        // is already the pinned one.
        f.service->conversation.pinned = true;
        pin->click();
        QTRY_COMPARE(pin->toolTip(), QStringLiteral("取消置顶"));
        QCOMPARE(pin->accessibleName(), QStringLiteral("取消置顶"));
        QVERIFY(image(pin) != outlinedPin);

        // In the archived view, an archived conversation.
        f.service->conversation.pinned = false;
        // Pinned is taken back and archived set in one go, so opening "c1" again has to move both
        // buttons.
        f.service->conversation.archived = true;
        f.find<QAbstractButton>("ai-show-archived")->click();
        f.page->controller()->selectConversation(QStringLiteral("c1"));
        QTRY_COMPARE(archive->toolTip(), QStringLiteral("取消归档"));
        QCOMPARE(archive->accessibleName(), QStringLiteral("取消归档"));
        QVERIFY(image(archive) != archiveBox);
        QCOMPARE(pin->toolTip(), QStringLiteral("置顶"));
        // An equal image shows that the pin went back to its first look and did not keep the
        // filled one.
        QCOMPARE(image(pin), outlinedPin);
        // The conversation opened again shows its messages once: the bubbles it showed before
        // are out of view as soon as the new ones are in it.
        int shownBubbles = 0;
        // The search also finds older bubbles that are hidden but not yet deleted. `isVisibleTo`
        // leaves those out, so the count has to equal the number of messages, two in this fixture.
        for (AiMessageBubble* bubble : f.page->findChildren<AiMessageBubble*>())
            shownBubbles += bubble->isVisibleTo(f.page.get()) ? 1 : 0;
        QCOMPARE(shownBubbles, int(f.page->controller()->selected()->messages.size()));
        savePicture(f.page.get(), "ai-archived-view.png");
    }

    // The rename and delete dialogs act on the conversation they were opened for: when another
    // one is opened while the dialog is up (an earlier action's answer moving the selection, as
    // an archived conversation leaving the view does), it is left alone and stays open.
    void dialogsActOnTheConversationTheyNamed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("call");
        // The second column is the entry expected in the fake's log: the action, the id and, for a
        // rename, the new title.
        QTest::newRow("delete") << "delete"
                                << "delete c1";
        QTest::newRow("rename") << "rename"
                                << "rename c1 季度报告终稿";
    }
    void dialogsActOnTheConversationTheyNamed()
    {
        QFETCH(QString, action);
        QFETCH(QString, call);
        PageFixture f;
        QCOMPARE(f.page->controller()->selected()->id, QStringLiteral("c1"));
        // The fixture's `conversation` is "c1", so "c2" needs an entry of its own for the fake to
        // hand back the right one.
        f.service->loaded[QStringLiteral("c2")] = f.service->snapshot.conversations.at(1);
        QTest::mouseClick(f.find<QToolButton>("ai-" + action + "-button"), Qt::LeftButton);
        QPushButton* confirm = nullptr;
        // The two dialogs have different confirm buttons; the row decides which of them is waited
        // for.
        QTRY_VERIFY((confirm = f.find<QPushButton>(action == "delete" ? "ai-delete-confirm"
                                                                      : "ai-rename-submit")));
        if (action == "rename")
            f.find<QLineEdit>("ai-rename-input")->setText(QStringLiteral("季度报告终稿"));

        // c2 opened while the dialog is up.
        waitForTask(f.page->controller()->selectConversation(QStringLiteral("c2")));
        QCOMPARE(f.page->controller()->selected()->id, QStringLiteral("c2"));
        QVERIFY(confirm->isVisible());

        QTest::mouseClick(confirm, Qt::LeftButton);
        // The logged call has to name "c1" although "c2" is open by now. A dialog that read the
        // selection when confirmed would log "c2".
        QTRY_COMPARE(f.service->calls.back(), call);
        drainPostedEvents();
        QCOMPARE(f.page->controller()->selected()->id, QStringLiteral("c2"));
        if (action == "delete") {
            // Deleting "c1" leaves one conversation in the list, and the open one is untouched.
            QTRY_COMPARE(f.page->controller()->conversations().size(), size_t(1));
            QCOMPARE(f.page->controller()->conversations().front().id, QStringLiteral("c2"));
        }
    }

    // A file name from the gateway is shown without the bidirectional controls that would make
    // "报告\u202Efdp.exe" read as a PDF: in the chip above the composer and in the sent message.
    void attachmentNamesShowTheirRealSuffix()
    {
        auto service = std::make_shared<FakeAiService>();
        service->snapshot.agents = {AiAgent{"agent-1", "写作助手", "", "office", {}}};
        service->snapshot.models = {AiModel{"auto"}};
        AiConversation c;
        c.id = "c1";
        c.title = "资料";
        c.updatedAt = QDateTime::currentDateTime();
        AiMessage sent = message("u1", "user", "请看附件");
        // U+202E makes what follows run from right to left. Taken out, the name reads "成绩slx.scr",
        // which is what the sent message has to show.
        sent.attachments = {AiAttachment{"f0", QStringLiteral("成绩\u202Eslx.scr")}};
        c.messages = {sent};
        service->snapshot.conversations = {c};
        service->conversation = c;
        // Three different controls are mixed in: U+2067, U+2069 and U+202E. Without them "报告",
        // "fdp." and "exe" join to "报告fdp.exe", the text expected on the chip.
        service->attachments
            = {AiAttachment{"f1", QStringLiteral("报告\u2067fdp.\u2069exe\u202E")}};
        auto picker = std::make_shared<OneFilePicker>();
        AiWorkspacePage page(nullptr);
        page.resize(1280, 800);
        AiWorkspaceInputs context = inputsWith(
            [service](WorkspaceDocument) { return std::shared_ptr<AiService>(service); });
        // The shared helper leaves the picker unset. It is added here, before the inputs go to the
        // page, so that the attach button opens no real file dialog.
        context.picker = picker;
        page.setInputs(context);
        page.show();
        QTRY_VERIFY(!page.controller()->loading());
        drainPostedEvents();
        const auto shownTexts = [&page] {
            QStringList texts;
            for (QLabel* label : page.findChildren<QLabel*>())
                texts << label->text();
            return texts;
        };
        QTRY_VERIFY(shownTexts().contains(QStringLiteral("▤ 成绩slx.scr")));

        // While the file goes up the composer names it and how far it is.
        service->uploadReport = {40, 100};
        auto* line = page.findChild<ui::UploadProgressView*>(QStringLiteral("ai-upload-progress"));
        QVERIFY(line && !line->isVisible());
        QStringList shownLines;
        // Slots run in the order they were connected. The page's own view was connected first, so
        // this one reads the line after it has been updated. Passing `line` as context ends the
        // connection with the widget.
        connect(page.controller()->uploadProgress(), &UploadProgress::changed, line, [&] {
            shownLines << (line->isVisible() ? line->text() : QStringLiteral("hidden"));
        });
        auto* attach = page.findChild<QAbstractButton*>(QStringLiteral("ai-attach-button"));
        QTRY_VERIFY(attach->isEnabled());
        attach->click();
        // Three changes are expected and in this order: the start at 0%, the one report at 40%,
        // then the end, when the line is hidden and no 100% is shown.
        QTRY_COMPARE(
            shownLines,
            (QStringList{QStringLiteral("正在上传 报告.pdf · 0%"),
                         QStringLiteral("正在上传 报告.pdf · 40%"), QStringLiteral("hidden")}));
        QToolButton* chip = nullptr;
        QTRY_VERIFY(
            (chip = page.findChild<QToolButton*>(QStringLiteral("ai-pending-attachment-f1"))));
        // The chip's visible text has a cross after the name. The accessible name says "remove"
        // instead, so the cross is not read out.
        QCOMPARE(chip->text(), QStringLiteral("报告fdp.exe  ✕"));
        QCOMPARE(chip->accessibleName(), QStringLiteral("移除 报告fdp.exe"));
        QTRY_VERIFY(chip->isVisible());
        savePicture(&page, "ai-attachments.png");
    }

    void toolsListTwelve()
    {
        PageFixture f;
        // The labels share one object name, so the number found is the number of tools shown: 12
        // of the fixture's 15.
        QCOMPARE(f.page->findChildren<QLabel*>("ai-tool").size(), 12);
    }

    void hostileTextShownLiterally()
    {
        // The bubble is made on its own, without a page or a service, as it needs nothing but a
        // message.
        AiMessageBubble bubble("m1", false);
        bubble.setMessage(message("m1", "assistant", "<img src=x><b>粗</b>"), "<i>NuviAI</i>");
        AiTextPiece* piece = bubble.textView()->pieces().at(0);
        // The tags have to come through as characters. Text read as markup would lose them and
        // keep "粗" alone.
        QCOMPARE(piece->text(), QStringLiteral("<img src=x><b>粗</b>"));
        QCOMPARE(QAccessible::queryAccessibleInterface(piece)->text(QAccessible::Name),
                 QStringLiteral("<img src=x><b>粗</b>"));
    }

    void relativeTimes_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("label");
        // Anything under a minute counts as "just now", and so does a time slightly ahead, as when
        // two clocks differ. 330 seconds are 5.5 minutes and are cut to 5; 61 minutes are cut to 1
        // hour.
        QTest::newRow("59 s") << 59 << "刚刚";
        QTest::newRow("30 s ahead") << -30 << "刚刚";
        QTest::newRow("5 min 30 s") << 330 << "5 分钟前";
        QTest::newRow("61 min") << 61 * 60 << "1 小时前";
        // 25 hours before noon on 5 March is 11:00 on 4 March, so the label changes from hours to
        // the date.
        QTest::newRow("25 h") << 25 * 3600 << "3月4日";
    }
    void relativeTimes()
    {
        QFETCH(int, secondsAgo);
        // The present is fixed and passed in, so the row that expects a date gives the same result
        // on whatever day the test runs.
        const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));
        QTEST(relativeTime(now.addSecs(-secondsAgo), now), "label");
    }

    void fences_data()
    {
        using S = AiMarkdownText::Segment;
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<S>>("segments");
        // In the expected segments the flag is true for code and false for prose.
        QTest::newRow("plain") << "你好" << std::vector<S>{{false, "你好"}};
        QTest::newRow("one opening fence")
            << "看：```cpp\nint a;\n"
            << std::vector<S>{{false, "看："}, {true, "cpp\nint a;"}};
        QTest::newRow("empty segments keep places")
            << "``````后文```代码```" << std::vector<S>{{false, "后文"}, {true, "代码"}};
        QTest::newRow("closed block")
            << "a```\n x \n```b" << std::vector<S>{{false, "a"}, {true, "x"}, {false, "b"}};
    }
    void fences()
    {
        QFETCH(QString, text);
        QTEST(AiMarkdownText::split(text), "segments");
        // Streaming the same text piece by piece ends in the same segments.
        AiMarkdownText view;
        // One character at a time means a fence arrives as one, two and then three backticks. The
        // flush after each makes the view show every one of these unfinished states, and none may
        // leave a trace in the final pieces.
        for (const QChar ch : text) {
            view.appendText(QString(ch));
            view.flush();
        }
        QStringList shown;
        for (AiTextPiece* label : view.pieces())
            shown << label->text();
        QStringList expected;
        for (const auto& segment : AiMarkdownText::split(text))
            expected << segment.text;
        // Only the texts are compared here. These samples are short, so each segment is expected
        // to fill exactly one piece.
        QCOMPARE(shown, expected);
    }

    // Answer text selects like a label's: dragged with the mouse, a double-clicked word, the
    // keyboard and "select all"; Ctrl+C copies the selection.
    void answerTextSelectsAndCopies()
    {
        QWidget window;
        window.resize(400, 200);
        auto* piece = new AiTextPiece(false, &window);
        piece->setText(QStringLiteral("hello world 你好世界"));
        // The window has no layout, so the piece is placed by hand, with the height it asks for at
        // this width.
        piece->setGeometry(0, 0, 400, piece->heightForWidth(400));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int middle = piece->height() / 2;
        // One pixel past the end of "hello", so the position falls behind the "o" and in front of
        // the space.
        const int afterHello = piece->fontMetrics().horizontalAdvance(QStringLiteral("hello")) + 1;
        QTest::mousePress(piece, Qt::LeftButton, {}, QPoint(1, middle));
        QTest::mouseMove(piece, QPoint(afterHello, middle));
        QTest::mouseRelease(piece, Qt::LeftButton, {}, QPoint(afterHello, middle));
        QCOMPARE(piece->selectedText(), QStringLiteral("hello"));
        QTest::keyClick(piece, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));

        // A point measured to the end of "hello wo" lies inside the second word, so the double
        // click has to widen it to both ends of "world".
        const int inWorld = piece->fontMetrics().horizontalAdvance(QStringLiteral("hello wo"));
        QTest::mouseDClick(piece, Qt::LeftButton, {}, QPoint(inWorld, middle));
        QCOMPARE(piece->selectedText(), QStringLiteral("world"));

        QTest::keyClick(piece, Qt::Key_Home);
        QTest::keyClick(piece, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(piece->selectedText(), piece->text());
        QTest::keyClick(piece, Qt::Key_Right);  // collapses to the end
        QVERIFY(piece->selectedText().isEmpty());
        // The caret stands at the end of the text, so two steps to the left select the last two
        // characters, "世界".
        QTest::keyClick(piece, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(piece, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(piece->selectedText(), QStringLiteral("世界"));
        QTest::keyClick(piece, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(piece, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), piece->text());

        // A line break starts a new line, and a selection over it copies it.
        const int oneLine = piece->heightForWidth(400);
        piece->setText(QStringLiteral("第一行\n第二行"));
        QCOMPARE(piece->heightForWidth(400), 2 * oneLine);
        piece->selectAll();
        QTest::keyClick(piece, Qt::Key_C, Qt::ControlModifier);
        // The clipboard has to hold an ordinary line feed; a special line separator used inside
        // the layout would fail this comparison.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("第一行\n第二行"));
    }

    // A long answer is shown in several labels cut after line breaks; streaming more text
    // touches only the last of them, and the labels together show the whole text.
    void longTextInPieces()
    {
        QString paragraph;
        // 150 sentences of 13 characters plus their number come to 2290 characters without a line
        // break. The text therefore has breaks only between the copies, where the cuts are
        // expected.
        for (int i = 0; i < 150; ++i)
            paragraph += QStringLiteral("第%1句：模型回答的一段文字。").arg(i);
        AiMarkdownText view;
        view.setText(paragraph + u'\n' + paragraph + u'\n' + paragraph);
        const auto labels = view.pieces();
        QVERIFY(labels.size() > 1);
        QStringList before;
        for (AiTextPiece* label : labels)
            before << label->text();
        // The break at a cut belongs to neither label, so joining them with a line feed gives back
        // the full text.
        QCOMPARE(before.join(u'\n'), view.text());

        // Begins without a line break, so it first lengthens the last line and only then starts a
        // new paragraph.
        view.appendText(QStringLiteral("续写") + u'\n' + paragraph);
        view.flush();
        const auto after = view.pieces();
        QVERIFY(after.size() > labels.size());
        // The last of the old labels is left out, as it may grow. The bound is written as a sum
        // because `size() - 1` would wrap round for an empty list.
        for (size_t i = 0; i + 1 < labels.size(); ++i) {
            // Compares pointers: the same widgets have to be kept, not replaced by others with
            // equal text.
            QCOMPARE(after[i], labels[i]);
            QCOMPARE(after[i]->text(), before[qsizetype(i)]);
        }
        QStringList shown;
        for (AiTextPiece* label : after)
            shown << label->text();
        QCOMPARE(shown.join(u'\n'), view.text());
    }

    // On screen, a long streamed answer grows at its end only: the labels above the last one are
    // neither moved nor resized, and all of them stand one below the other at the full width.
    void streamedTextMovesNoEarlierLabel()
    {
        QString paragraph;
        for (int i = 0; i < 150; ++i)
            paragraph += QStringLiteral("第%1句：模型回答的一段文字。").arg(i);
        QWidget window;
        window.resize(600, 400);
        auto* view = new AiMarkdownText(&window);
        // The height is fixed by hand and does not follow the content, so growth of the text
        // cannot resize the view itself.
        view->setGeometry(0, 0, 560, 4000);
        // A code block between long stretches of prose makes the run of labels mixed, so code has
        // to keep its place as well.
        view->setText(paragraph + u'\n' + paragraph + QStringLiteral("\n```\nint a;\n```\n")
                      + paragraph + u'\n' + paragraph);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Delivers layout requests that are still waiting. Without this the first placement could
        // be counted as a move later on.
        QCoreApplication::sendPostedEvents();
        const auto before = view->pieces();
        QVERIFY(before.size() > 3);

        // Counts every move and resize and lets the event pass by returning false. It overrides a
        // virtual function and has no signals, so this local struct needs no Q_OBJECT.
        struct GeometryEvents : QObject
        {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                    ++count;
                return false;
            }
        } moves;
        std::vector<QRect> placed;
        for (size_t i = 0; i + 1 < before.size(); ++i) {
            // Watches all labels but the last, which is the one allowed to grow.
            before[i]->installEventFilter(&moves);
            placed.push_back(before[i]->geometry());
        }
        // Four kinds of growth: within a line, ending in a break, a long paragraph, and a break
        // followed by a long paragraph.
        for (const QString& delta : {QStringLiteral("续写一句，"), QStringLiteral("再换一行\n"),
                                     paragraph, QStringLiteral("\n") + paragraph}) {
            view->appendText(delta);
            view->flush();
            // The layout is settled after each step, so a move made for one delta cannot be merged
            // with, or undone by, the next before it is counted.
            QCoreApplication::sendPostedEvents();
        }
        // Counting catches a label that was moved and put back, which the comparison of the final
        // rectangles below would miss.
        QCOMPARE(moves.count, 0);
        for (size_t i = 0; i + 1 < before.size(); ++i)
            QCOMPARE(before[i]->geometry(), placed[i]);

        const auto after = view->pieces();
        QVERIFY(after.size() > before.size());
        // QRect's `bottom()` is the last row inside the rectangle, hence the extra 1. With a first
        // label of height 20 at 0, `bottom()` is 19, and a second one at 28 gives a gap of 8.
        const int gap = after[1]->y() - after[0]->geometry().bottom() - 1;
        QVERIFY(gap >= 0);
        // The gap found between the first two labels is expected between all of them, so each
        // place follows from the one before.
        int y = 0;
        for (AiTextPiece* label : after) {
            QVERIFY(label->isVisible());
            QCOMPARE(label->geometry(),
                     QRect(0, y, view->width(), label->heightForWidth(view->width())));
            y = label->geometry().bottom() + 1 + gap;
        }
        // The height the view asks for ends with the last label; no gap is added below it.
        QCOMPARE(view->heightForWidth(view->width()), after.back()->geometry().bottom() + 1);
    }

    // A new document with the same AI settings keeps the service in use (and what it connected);
    // new settings make one, from those settings alone.
    void serviceIsKeptWhileItsSettingsAre()
    {
        auto service = std::make_shared<FakeAiService>();
        service->snapshot.agents = {AiAgent{"agent-1", "写作助手", "", "office", {}}};
        std::vector<WorkspaceDocument> madeFrom;
        // Keeps each document the page passes, so the number of entries is the number of services
        // asked for. It returns the same fake every time.
        const AiServiceFactory factory = [&](WorkspaceDocument document) {
            madeFrom.push_back(document);
            return std::shared_ptr<AiService>(service);
        };
        // `users` is the id of the one user in the document. The two arguments vary a part that
        // has nothing to do with the AI settings and the part that holds them.
        const auto inputs = [&](const char* users, const char* gateway) {
            AiWorkspaceInputs in = inputsWith(factory);
            in.document = makeWorkspaceDocument(
                JsonObject{{"users", JsonArray{JsonObject{{"id", users}}}},
                           {"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", gateway}}}});
            return in;
        };
        AiWorkspacePage page(nullptr);
        // Kept in a variable because its settings section is used again for the second document.
        const AiWorkspaceInputs first = inputs("u1", "http://127.0.0.1:9");
        page.setInputs(first);
        QTRY_VERIFY(!page.controller()->loading());
        QCOMPARE(madeFrom.size(), std::size_t(1));
        // The inputs did contain users, so their absence shows that the page passes on a reduced
        // document.
        QVERIFY(!madeFrom[0]->contains("users"));
        QCOMPARE(madeFrom[0]->section("kestrovaIntegration"),
                 first.document->section("kestrovaIntegration"));

        // Other users, the very same settings section.
        AiWorkspaceInputs second = inputs("u2", "http://127.0.0.1:9");
        // A shared document is const, so a copy is changed and then wrapped as a new one.
        SectionedDocument sameSettings = *second.document;
        sameSettings.set("kestrovaIntegration", first.document->section("kestrovaIntegration"));
        second.document = std::make_shared<const SectionedDocument>(std::move(sameSettings));
        page.setInputs(second);
        // Still one entry: the change of users alone must not drop the connected service.
        QCOMPARE(madeFrom.size(), std::size_t(1));

        // The port alone differs from the settings in use, which is enough to call for a second
        // service.
        page.setInputs(inputs("u2", "http://127.0.0.1:10"));
        QCOMPARE(madeFrom.size(), std::size_t(2));
        QCOMPARE(textValue(field(field(*madeFrom[1], "kestrovaIntegration").as_object(),
                                 "gatewayBaseUrl")),
                 QStringLiteral("http://127.0.0.1:10"));
    }
};

// Lets a list of segments travel through a test data column. The macro has to stand at global
// scope, outside the class and any namespace.
Q_DECLARE_METATYPE(std::vector<taliro::ai::AiMarkdownText::Segment>)

QTEST_MAIN(AiWorkspacePageTest)
#include "ai_workspace_page_test.moc"
