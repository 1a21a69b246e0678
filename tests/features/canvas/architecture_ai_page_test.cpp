// The AI architect on the canvas page, offscreen: the panel's toggle, the busy state of its
// buttons, the draft card and ghost cards, clicks through ghost cards; and end to end against the
// platform simulator and its gateway: a quick request previews, "确认应用" stores a version,
// "放弃" drops a draft, a diagnosis is refused as a plan.

#include "canvas_demo_session.h"
#include "wait_for.h"

#include "accessibility_walker.h"

#include "core/enterprise_canvas/architecture_ai_controller.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "core/api/api_exceptions.h"
#include "core/json/lenient.h"
#include "demo_architect_agent.h"
#include "fake_ai_service.h"
#include "features/enterprise/architecture_ai_panel.h"
#include "features/enterprise/architecture_canvas_scene.h"
#include "features/enterprise/architecture_canvas_view.h"
#include "features/enterprise/architecture_ghost_card_item.h"
#include "features/enterprise/department_area_item.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace taliro;
using namespace taliro::canvas;
using namespace taliro::enterprise;
using taliro::testing::FakeAiService;
using taliro::testing::waitForTask;

namespace {

// Drives the canvas page through real clicks and keys, then compares what the panel, the page's
// controllers and the scene report. Five tests use PanelFixture, which feeds the page this small
// document, a scripted AI service and a recorder in place of the server; the last two use a
// CanvasDemoSession, where drafts are really stored, confirmed and discarded. Much of the page's
// work finishes in the event loop, so the tests wait for a state, such as the loaded catalog or an
// idle controller, before they check anything that depends on it.
const char* kDocument = R"({
  "tenantSettings": {"tenantType": "k12_tutoring"},
  "enterpriseArchitecture": {
    "version": 4,
    "departments": [{"id": "d1", "name": "总经办", "x": 100, "y": 100, "width": 800, "height": 420}],
    "nodes": [{"id": "n1", "title": "总经理", "level": "A1", "departmentId": "d1", "x": 300, "y": 200}],
    "edges": []
  }
})";

// Holds a page together with everything its callbacks reach. The callbacks capture this, so a
// fixture has to stay where it was constructed and outlive the page's work.
struct PanelFixture
{
    // Declared before the page, which keeps a pointer to it: members are destroyed in reverse
    // order, so the recorder outlives the page.
    taliro::testing::RecordingToasts toasts;
    EnterpriseArchitectureCanvasPage page{&toasts};
    std::vector<std::pair<QString, JsonObject>> posts;
    // Weak, so that the fixture does not prolong the service's life; the page side owns it through
    // the pointer the factory returns. It expires if the page lets the service go, and is empty
    // until the factory has run.
    std::weak_ptr<FakeAiService> client;

    PanelFixture()
    {
        EnterpriseArchitectureCanvasInputs inputs;
        // Runs when the page asks for a service. It offers one agent and a fixed conversation id,
        // and remembers the new service so that answerWithPlan() can reach its stream.
        inputs.aiService = [this](WorkspaceDocument) {
            auto service = std::make_shared<FakeAiService>();
            service->snapshot.agents = {AiAgent{QStringLiteral("agent-architect"),
                                                QStringLiteral("企业架构师"),
                                                {},
                                                QStringLiteral("架构规划"),
                                                {}}};
            service->conversation.id = QStringLiteral("conv-1");
            client = service;
            return std::shared_ptr<AiService>(service);
        };
        // The parse result is dereferenced unchecked, so kDocument must stay valid JSON with an
        // object at its root.
        inputs.document
            = std::make_shared<const SectionedDocument>(tryParseJson(kDocument)->as_object());
        inputs.post = [this](QString path, JsonObject body) { return post(path, body); };
        inputs.refresh = []() -> QCoro::Task<void> { co_return; };
        page.setInputs(inputs);
        page.resize(1440, 860);
        page.show();
        taliro::testing::settle(&page);
    }

    // Stands in for the server: it records the call and gives the same draft id for any path. The
    // arguments are taken by value, so the coroutine holds its own copies. It awaits nothing, so
    // the answer is ready at once.
    QCoro::Task<JsonObject> post(QString path, JsonObject body)
    {
        posts.emplace_back(path, body);
        co_return JsonObject{{"id", "draft-1"}};
    }

    ArchitectureAiPanel* panel() const { return page.aiPanel(); }

    // Answers the running generation with the simulator's plan for its prompt.
    void answerWithPlan()
    {
        // A generation must already be running, or there is no stream to feed. QVERIFY in a helper
        // returns from the helper alone; the calling test goes on with the failure recorded.
        auto service = client.lock();
        QVERIFY(service && service->lastStream());
        taliro::testing::FakeAiReplyStream* stream = service->lastStream();
        const QString plan = platformsim::architectPlanText(stream->request().content);
        QVERIFY(!plan.isEmpty());
        // The plan arrives inside a fenced JSON block split over two content events, so the page
        // has to join the pieces before parsing. Without end() the reply would stay open and the
        // panel busy.
        stream->feed({AiStreamEventType::content, QStringLiteral("```json\n") + plan, {}});
        stream->feed({AiStreamEventType::content, QStringLiteral("\n```"), {}});
        stream->end();
    }
};

// Finds a button by its exact label. A changed label gives null, which the callers hand straight
// to mouseClick, so the labels in the tests must follow those of the panel.
QPushButton* quickButton(ArchitectureAiPanel* panel, const QString& text)
{
    for (QPushButton* button : panel->quickButtons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

}  // namespace

// Each test builds its own fixture or session, so no draft, log or selection carries over from one
// to the next and they can be run singly.
class ArchitectureAiPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void panelToggles()
    {
        PanelFixture f;
        // The page still fits the narrow window layout.
        QVERIFY(f.page.minimumSizeHint().width() <= 760);
        QPushButton* button = f.page.aiButton();
        QCOMPARE(button->objectName(), QString("architecture-ai-button"));
        QCOMPARE(button->text(), QString("AI 架构师"));
        // The inspector and the AI panel take turns: exactly one of them is visible at each check
        // in this test.
        QWidget* inspector = f.page.findChild<QWidget*>("architectureInspector");
        QVERIFY(inspector->isVisible());
        QVERIFY(!f.panel()->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f.page.isAiOpen());
        QVERIFY(f.panel()->isVisible());
        QVERIFY(!inspector->isVisible());
        QCOMPARE(f.panel()->width(), 410);
        QCOMPARE(button->text(), QString("关闭 AI"));
        QCOMPARE(button->property("aiOpen").toBool(), true);
        // The empty log shows the hint; the pack list appears once the catalog is loaded.
        QCOMPARE(f.panel()->logView()->placeholderText(), ArchitectureAiPanel::emptyLogHint());
        // The catalog loads asynchronously. QTRY_VERIFY runs the event loop until it is there; the
        // pack list checked next would still be hidden before that.
        QTRY_VERIFY(f.page.controller()->catalog().has_value());
        QVERIFY(f.panel()->packBox()->isVisible());
        // The preselected pack matches the tenantType in kDocument, so changing that value there
        // breaks this check.
        QCOMPARE(f.panel()->packBox()->currentData().toString(), QString("k12_tutoring"));
        QVERIFY(f.panel()->modeChip("advisor")->isChecked());
        // The click goes to the chip and the result is read from the controller, which shows that
        // the panel passes the mode on.
        QTest::mouseClick(f.panel()->modeChip("collaborator"), Qt::LeftButton);
        QCOMPARE(f.page.aiController()->mode(), QString("collaborator"));
        QVERIFY(!f.panel()->draftCard()->isVisible());
        QTest::mouseClick(f.panel()->closeButton(), Qt::LeftButton);
        QVERIFY(!f.page.isAiOpen());
        QVERIFY(!f.panel()->isVisible());
        QVERIFY(inspector->isVisible());
        QCOMPARE(button->text(), QString("AI 架构师"));
        // The accessible names of the controls without visible text.
        QCOMPARE(f.panel()->closeButton()->accessibleName(), QString("关闭"));
        QVERIFY(!f.panel()->promptField()->accessibleName().isEmpty());
    }

    // The panel is hidden until the architect is opened, and is built then: from what the
    // architect holds at that moment, the same as a panel built with the page.
    void panelBuiltWhenFirstOpened()
    {
        PanelFixture f;
        // Asked through aiPanelBuilt(), not panel(): panelToggles() uses the panel before the
        // architect is opened, so that accessor yields one even then and would spoil the check.
        QVERIFY(!f.page.aiPanelBuilt());
        QTRY_VERIFY(f.page.controller()->catalog().has_value());
        // Mode and prompt are set while there is no panel to hear of the change. The checks after
        // opening prove that the panel reads the controller's present state when it is built.
        f.page.aiController()->setMode(QStringLiteral("builder"));
        f.page.aiController()->setPromptText(QStringLiteral("设计一家连锁门店"));
        // A refresh of the page builds nothing hidden.
        EnterpriseArchitectureCanvasInputs inputs;
        // These inputs carry neither aiService nor post. The mode and prompt set above must still
        // survive the refresh, as the opened panel shows them.
        inputs.document
            = std::make_shared<const SectionedDocument>(tryParseJson(kDocument)->as_object());
        inputs.refresh = []() -> QCoro::Task<void> { co_return; };
        f.page.setInputs(inputs);
        QVERIFY(!f.page.aiPanelBuilt());
        // Opened from the keyboard.
        f.page.aiButton()->setFocus();
        // Space activates the focused button, so this covers opening without a mouse; the focus is
        // then expected in the prompt field.
        QTest::keyClick(f.page.aiButton(), Qt::Key_Space);
        QVERIFY(f.page.isAiOpen());
        QVERIFY(f.page.aiPanelBuilt());
        ArchitectureAiPanel* panel = f.panel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->parentWidget(), &f.page);
        QVERIFY(panel->modeChip("builder")->isChecked());
        QVERIFY(!panel->modeChip("advisor")->isChecked());
        QCOMPARE(panel->promptField()->toPlainText(), QString("设计一家连锁门店"));
        QCOMPARE(panel->packBox()->currentData().toString(), QString("k12_tutoring"));
        QCOMPARE(panel->promptField(), QApplication::focusWidget());
        // At the right edge, in the inspector's place.
        QWidget* inspector = f.page.findChild<QWidget*>("architectureInspector");
        QVERIFY(!inspector->isVisible());
        // Both values share one coordinate system, because the panel's parent is the page.
        // QRect::right() is left + width - 1: on a page 1440 wide, a panel of 410 starts at 1030
        // and both sides give 1439.
        QCOMPARE(panel->geometry().right(), f.page.rect().right());
        // Closed and opened again: the same panel.
        QTest::keyClick(f.page.aiButton(), Qt::Key_Space);
        QVERIFY(!panel->isVisible());
        QVERIFY(inspector->isVisible());
        QTest::keyClick(f.page.aiButton(), Qt::Key_Space);
        // Compares the pointers: reopening must show the same object, not a newly built one.
        QCOMPARE(f.panel(), panel);
        QVERIFY(panel->isVisible());
    }

    void busyStateAndDraftCard()
    {
        PanelFixture f;
        f.page.setAiOpen(true);
        QTRY_VERIFY(f.page.controller()->catalog().has_value());
        ArchitectureAiPanel* panel = f.panel();
        // An empty request only shows the notice.
        QTest::mouseClick(panel->sendButton(), Qt::LeftButton);
        // The whole list is compared, so a second notice would fail as well as a missing one.
        QCOMPARE(f.toasts.texts, QStringList{"请先描述你要设计的企业架构"});
        // The fake service answers nothing by itself, so the panel stays busy from this click
        // until answerWithPlan(). That makes the checks in between independent of timing.
        QTest::mouseClick(quickButton(panel, "从零设计企业架构"), Qt::LeftButton);
        QVERIFY(!panel->sendButton()->isEnabled());
        QCOMPARE(panel->sendButton()->text(), QString("正在生成草案"));
        for (QPushButton* button : panel->quickButtons())
            QVERIFY(!button->isEnabled());
        // The mode chips and the prompt stay usable.
        QVERIFY(panel->modeChip("builder")->isEnabled());
        QVERIFY(panel->promptField()->isEnabled());
        // The log holds just this line, so the empty request before it left no entry.
        QCOMPARE(panel->logView()->toPlainText(), QString("你：从零设计企业架构"));
        f.answerWithPlan();
        QTRY_VERIFY(panel->sendButton()->isEnabled());
        QCOMPARE(panel->sendButton()->text(), QString("生成架构草案"));
        // One post in total: neither the empty request nor the start of the generation sent a
        // draft, only the finished plan did.
        QCOMPARE(f.posts.size(), std::size_t(1));
        QCOMPARE(f.posts[0].first, QString("/api/architecture-plans"));
        QVERIFY(panel->draftCard()->isVisible());
        QCOMPARE(panel->draftText()->text(), f.page.aiController()->summary());
        QVERIFY(panel->discardButton()->isEnabled() && panel->applyButton()->isEnabled());
        // The number of suggested positions may vary from 3 to 5, so the scene is compared with
        // the controller's count instead of a fixed number.
        const int ghosts = static_cast<int>(f.page.controller()->ghostNodes().size());
        QVERIFY(ghosts >= 3 && ghosts <= 5);
        QCOMPARE(f.page.canvasScene()->ghostCardCount(), ghosts);
        // Ghost cards are counted apart from stored ones; the single card is n1 from kDocument, so
        // the draft has not entered the architecture yet.
        QCOMPARE(f.page.canvasScene()->cardCount(), 1);
        QVERIFY(panel->logView()->toPlainText().contains("已通过本地词典与动作校验"));
        // The prompt field was not cleared and the log only grew.
        panel->promptField()->insertPlainText(QStringLiteral("补充财务"));
        // The quick request did not go through the prompt field, so the field was still empty and
        // the inserted text is the whole prompt.
        QCOMPARE(f.page.aiController()->promptText(), QString("补充财务"));
    }

    void openPanelIsNamedForAssistiveTechnology()
    {
        PanelFixture f;
        f.page.setAiOpen(true);
        QTRY_VERIFY(f.page.controller()->catalog().has_value());
        // A draft is produced first so that the discard and apply buttons are showing and are
        // covered by the names checked below.
        QTest::mouseClick(quickButton(f.panel(), "从零设计企业架构"), Qt::LeftButton);
        f.answerWithPlan();
        QTRY_VERIFY(f.panel()->draftCard()->isVisible());
        const auto nodes = taliro::testing::accessibleTree(&f.page);
        QCOMPARE(taliro::testing::unnamedControls(nodes), QStringList());
        // Qt exposes a closed combo box's choices as its list; nothing else may show while hidden.
        QStringList hidden = taliro::testing::showingWhileHidden(nodes);
        // The filter names the combo box by its current pack. Another tenant type in kDocument
        // would change that name, and the list entries would then be reported as hidden.
        hidden.removeIf([](const QString& path) {
            return path.contains(QStringLiteral("ComboBox[K12学科辅导]/List/"));
        });
        QCOMPARE(hidden, QStringList());
        const QStringList showing = taliro::testing::showingNames(nodes);
        // QVERIFY2 prints the name that was missing, which a plain check inside a loop would not
        // tell.
        for (const QString& name :
             {QStringLiteral("关闭"), QStringLiteral("顾问"), QStringLiteral("协作"),
              QStringLiteral("代建"), QStringLiteral("行业能力模板"),
              QStringLiteral("诊断当前架构"), QStringLiteral("AI 记录"), QStringLiteral("放弃"),
              QStringLiteral("确认应用"), QStringLiteral("生成架构草案"),
              QStringLiteral("关闭 AI")})
            QVERIFY2(showing.contains(name), qPrintable(name));
        // Escape-free keyboard path: the prompt field passes Tab on.
        QVERIFY(f.panel()->promptField()->tabChangesFocus());
    }

    void clickOnAGhostCardReachesTheCardBeneath()
    {
        PanelFixture f;
        // The ghost has the same x and y as n1 in kDocument, so it covers that card and a click
        // there has two candidates.
        JsonObject ghost{
            {"id", "g1"}, {"title", "AI 建议岗位"}, {"x", 300}, {"y", 200}, {"ghost", true}};
        f.page.controller()->setPreview({}, {ghost}, {});
        f.page.controller()->setTransform(ViewTransform{1, 0, 0});
        taliro::testing::drainPostedEvents();  // the scene places the ghost card
        ArchitectureCanvasView* view = f.page.activeView();
        // The point is 120 right and 60 down from the shared corner, (420, 260) in the scene. It
        // is mapped to viewport coordinates, which both itemAt() and the click on the viewport
        // expect.
        const QPoint at = view->viewportTransform().map(QPointF(300 + 120, 200 + 60)).toPoint();
        // Proves first that the ghost is the topmost item at this point. Without it the test would
        // also pass if the ghost were missing or lay elsewhere.
        QCOMPARE(view->itemAt(at) == f.page.canvasScene()->ghostCard(0), true);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // With nothing selected, value_or() gives an empty string, so the comparison fails with a
        // readable message instead of throwing.
        QCOMPARE(f.page.controller()->selectedNodeId().value_or(QString()), QString("n1"));
    }

    void simulatorDraftRules()
    {
        taliro::testing::CanvasDemoSession session;
        PageOperations& ops = session.ops;
        // Turns a post into its outcome: the server's message if it is refused, "accepted" if not.
        // The post is real, so an accepted one has changed the session's state. Exceptions of
        // other types pass through and end the test.
        const auto refused = [&](const QString& path, const JsonObject& body) -> QString {
            try {
                waitForTask(ops.post(path, body));
            } catch (const ApiRequestException& error) {
                return error.message();
            }
            return QStringLiteral("accepted");
        };
        const JsonObject stored
            = asMap(field(*session.page->controller()->document(), "enterpriseArchitecture"));
        const qint64 version = intValue(field(stored, "version"));
        // The proposal is the stored architecture with the version raised by one. With 7 stored,
        // the draft has base 7 and proposes 8; the stale confirmation below expects 6 and the
        // current one 7.
        JsonObject proposed = stored;
        proposed["version"] = version + 1;
        JsonObject draft{{"baseVersion", version},
                         {"industryPackId", "k12_tutoring"},
                         {"summary", "测试草案"},
                         {"plan", JsonObject{}},
                         {"proposedArchitecture", proposed}};
        // Each call posts the same draft and returns the id the server gave it. It does not go
        // through refused(), so a rejected draft throws here.
        const auto create = [&]() {
            const JsonObject answer
                = waitForTask(ops.post(QStringLiteral("/api/architecture-plans"), draft));
            return textValue(field(answer, "id"));
        };
        const QString first = create();
        QVERIFY(!first.isEmpty());
        JsonObject stale{{"expectedVersion", version - 1}};
        QVERIFY(refused("/api/architecture-plans/" + first + "/confirm", stale)
                    .contains(QStringLiteral("其他人更新")));
        // An unknown id is reported as such even though the version sent with it is stale too.
        QCOMPARE(refused(QStringLiteral("/api/architecture-plans/nope/confirm"), stale),
                 QStringLiteral("草案不存在"));
        // A discarded draft cannot be confirmed.
        QCOMPARE(refused("/api/architecture-plans/" + first + "/discard", JsonObject{}),
                 QStringLiteral("accepted"));
        // This version is the right one, so the refusal that follows can only come from the draft
        // having been discarded.
        JsonObject current{{"expectedVersion", version}};
        QCOMPARE(refused("/api/architecture-plans/" + first + "/confirm", current),
                 QStringLiteral("草案已放弃，请重新生成"));
        // A fresh one becomes the next version, with the summary in the version list.
        const QString second = create();
        // The same expected version still holds, because neither the refused nor the discarded
        // draft changed what is stored.
        const JsonObject answer
            = waitForTask(ops.post("/api/architecture-plans/" + second + "/confirm", current));
        QCOMPARE(intValue(field(asMap(field(answer, "architecture")), "version")), version + 1);
        // Read again from the server, so the check covers what was stored and not just the answer
        // to the confirmation. The newest version is expected at the front of the list.
        const JsonObject bootstrap
            = waitForTask(session.api->get(QStringLiteral("/api/bootstrap")));
        const JsonObject latest = listOfMaps(field(bootstrap, "architectureVersions")).front();
        QCOMPARE(textValue(field(latest, "summary")), QStringLiteral("测试草案"));
        QCOMPARE(intValue(field(latest, "version")), version + 1);
        // The expected version is out of date by now as well, yet the answer names the applied
        // draft: its state is reported ahead of the version conflict.
        QCOMPARE(refused("/api/architecture-plans/" + second + "/confirm", current),
                 QStringLiteral("草案已应用"));
    }

    void endToEndWithTheSimulator()
    {
        taliro::testing::CanvasDemoSession session;
        EnterpriseArchitectureCanvasPage& page = *session.page;
        page.resize(1440, 860);
        page.show();
        page.setAiOpen(true);
        QTRY_VERIFY(page.controller()->catalog().has_value());
        ArchitectureAiController* ai = page.aiController();
        // Taken before the first request; the later checks are differences from these counts, so
        // they do not depend on the size of the demo workspace.
        const qint64 version = page.controller()->version();
        const std::size_t nodes = page.controller()->nodes().size();
        const std::size_t departments = page.controller()->departments().size();

        QTest::mouseClick(quickButton(page.aiPanel(), "从零设计企业架构"), Qt::LeftButton);
        // The reply travels through the simulator, so this allows 15 seconds, more than the 5 that
        // QTRY_VERIFY waits by default.
        QTRY_VERIFY_WITH_TIMEOUT(!ai->isBusy(), 15000);
        // On failure the message is the controller's log, which shows how far the request got.
        QVERIFY2(ai->hasPreview(), qPrintable(ai->log().join("\n")));
        const std::size_t ghosts = page.controller()->ghostNodes().size();
        QVERIFY(ghosts >= 3 && ghosts <= 5);
        QCOMPARE(page.controller()->ghostDepartments().size(), std::size_t(1));
        QVERIFY(!page.controller()->ghostEdges().empty());
        // Attached to an existing position, with no id clash.
        QSet<QString> existing;
        for (const JsonObject& node : page.controller()->nodes())
            existing.insert(idOf(node));
        // One ghost edge that starts at a stored position is enough; edges between two ghosts do
        // not count.
        bool attached = false;
        for (const JsonObject& edge : page.controller()->ghostEdges())
            attached = attached || existing.contains(textOf(edge, "sourceNodeId"));
        QVERIFY(attached);

        QTest::mouseClick(page.aiPanel()->applyButton(), Qt::LeftButton);
        // Confirming is asynchronous, so the version and the counts are read after saving has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(!page.controller()->isSaving(), 10000);
        QCOMPARE(ai->log().back(), QString("AI 草案已通过事务写入服务器，并记录审计。"));
        QCOMPARE(page.controller()->version(), version + 1);
        // Every ghost must have become a node of its own: with 10 nodes and 4 ghosts, 14 are
        // expected. A ghost replacing a stored node would give fewer.
        QCOMPARE(page.controller()->nodes().size(), nodes + ghosts);
        // The one added department is the single ghost department checked before applying.
        QCOMPARE(page.controller()->departments().size(), departments + 1);
        QVERIFY(page.controller()->ghostNodes().empty());
        QVERIFY(!page.aiPanel()->draftCard()->isVisible());
        // The applied draft is already stored, so the page must not offer it as an unsaved change.
        QVERIFY(!page.controller()->isDirty());
        QCOMPARE(page.controller()->versions().front().version, version + 1);

        // A second draft is dropped on the server.
        QTest::mouseClick(quickButton(page.aiPanel(), "补齐缺失通道"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ai->isBusy(), 15000);
        QVERIFY2(ai->hasPreview(), qPrintable(ai->log().join("\n")));
        QTest::mouseClick(page.aiPanel()->discardButton(), Qt::LeftButton);
        QTRY_VERIFY(!ai->hasPreview());
        QCOMPARE(ai->log().back(), QString("已放弃本次 AI 草案。"));
        // Still the version made by the first draft: generating and discarding a second one adds
        // none.
        QCOMPARE(page.controller()->version(), version + 1);

        // A diagnosis is advice, not a plan.
        QTest::mouseClick(quickButton(page.aiPanel(), "诊断当前架构"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ai->isBusy(), 15000);
        const QStringList log = ai->log();
        QCOMPARE(log.back(), QString("返回内容不符合 ArchitecturePlan 1.0，已阻止应用。"));
        QVERIFY(log[log.size() - 2].startsWith("AI：当前架构诊断："));
        QVERIFY(!ai->hasPreview());
    }
};

// Supplies main() with an application object and runs the private slots above as tests. The class
// is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(ArchitectureAiPageTest)
#include "architecture_ai_page_test.moc"
