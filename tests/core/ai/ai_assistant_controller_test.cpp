/*
 * Checks how an AI chat controller turns service answers and streamed reply events into
 * conversation state, a credit count, an error banner and signals. Each test scripts a fake
 * service, calls the controller, then reads its state and the log of service calls. Sending a
 * message opens a reply stream that the test feeds, ends or fails by hand, so every moment in the
 * middle of a reply can be inspected. What the service will answer has to be set before the action
 * that asks for it. The clock is fixed, which makes the generated ids predictable.
 */
#include "core/ai/ai_assistant_controller.h"

#include "fake_ai_service.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTest>

#include <coroutine>

using namespace taliro;
using taliro::testing::FakeAiReplyStream;
using taliro::testing::FakeAiService;
using taliro::testing::waitForTask;

namespace {

// The controller's clock in microseconds. Ids built from it end in exactly these digits;
// conversation() divides by 1000 because Qt wants milliseconds.
constexpr qint64 kMicros = 1700000000123456;

AiMessage message(QString id, QString role, QString content)
{
    AiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.content = std::move(content);
    return m;
}

// A larger minutesAgo means an older conversation: 5 puts updatedAt 300 seconds before the fixed
// clock. The order of the list in several tests rests on these ages.
AiConversation conversation(QString id, QString title, bool archived = false, int minutesAgo = 0)
{
    AiConversation c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.archived = archived;
    c.updatedAt = QDateTime::fromMSecsSinceEpoch(kMicros / 1000).addSecs(-60 * minutesAgo);
    return c;
}

// Answers with the prepared files and records the options of each request, so an empty "asked"
// proves that the picker was not opened.
class ScriptedPicker : public AttachmentPicker
{
public:
    QList<PickedAttachment> files;
    std::vector<AttachmentPickOptions> asked;
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) override
    {
        asked.push_back(options);
        co_return files;
    }
};

// A connected controller over a fake service with two recent conversations and an archived one.
struct Fixture
{
    std::shared_ptr<FakeAiService> service = std::make_shared<FakeAiService>();
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    // Declared last, so it is destroyed first, while the fixture still holds the service and the
    // picker.
    std::unique_ptr<AiAssistantController> controller;

    // Pass false to script a failure or swap the service before the first connection.
    explicit Fixture(bool connect = true)
    {
        AiAgent agent;
        agent.id = QStringLiteral("agent-1");
        agent.name = QStringLiteral("写作助手");
        service->snapshot.agents = {agent};
        service->snapshot.models = {AiModel{QStringLiteral("model-1")}};
        // Newest first: c1 is one minute old, c2 five, c3 ten. Only c3 is archived, so the normal
        // view has two entries.
        service->snapshot.conversations
            = {conversation("c1", "周报", false, 1), conversation("c2", "方案", false, 5),
               conversation("c3", "旧会话", true, 10)};
        service->snapshot.tools = {QStringLiteral("search")};
        service->snapshot.scopes = {QStringLiteral("tools")};
        // The starting balance for the credit rows further down.
        service->snapshot.remainingCredits = 3;
        service->conversation = conversation("c1", "周报", false, 1);
        // The lambda replaces the real clock, so message and request ids can be compared as whole
        // strings.
        controller
            = std::make_unique<AiAssistantController>(service, picker, [] { return kMicros; });
        if (connect)
            waitForTask(controller->connectService());
    }

    // Sends "你好" in the open conversation; the reply stream stays open.
    FakeAiReplyStream* sendHello()
    {
        controller->setComposerText(QStringLiteral("你好"));
        // send() finishes once the reply has begun, not when it ends, so waiting here does not
        // block on the open stream and sending() is still true afterwards.
        waitForTask(controller->send());
        return service->lastStream();
    }

    // Needs an open conversation with at least one message; neither is checked here.
    const AiMessage& last() const { return controller->selected()->messages.back(); }
};

// The fake service, but each state change (pin, archive) answers only once released: an answer
// still on its way while the user goes on.
class HeldStateChanges final : public AiService
{
public:
    explicit HeldStateChanges(std::shared_ptr<FakeAiService> fake) : m_fake(std::move(fake)) { }

    // Opens the gate for good: a waiting change resumes inside this call, and later changes pass
    // without stopping.
    void release()
    {
        m_open = true;
        // The handle is cleared before it is resumed, so a second release() cannot resume the same
        // coroutine again.
        if (m_waiting)
            std::exchange(m_waiting, {}).resume();
    }

    QCoro::Task<AiWorkspaceSnapshot> connect() override { return m_fake->connect(); }
    QCoro::Task<AiConversation> createConversation(QString agentId, QString modelId,
                                                   QString title) override
    {
        return m_fake->createConversation(agentId, modelId, title);
    }
    QCoro::Task<AiConversation> getConversation(QString conversationId) override
    {
        return m_fake->getConversation(conversationId);
    }
    QCoro::Task<AiConversation> renameConversation(QString conversationId, QString title) override
    {
        return m_fake->renameConversation(conversationId, title);
    }
    // The arguments are taken by value, so they live in the coroutine frame and are still valid
    // when the change resumes after the wait.
    QCoro::Task<AiConversation> updateConversationState(QString conversationId,
                                                        std::optional<bool> pinned,
                                                        std::optional<bool> archived) override
    {
        Gate gate{this};
        co_await gate;
        // The fake is reached only after the gate opens, so its call log shows nothing of a change
        // that is still held.
        co_return co_await m_fake->updateConversationState(conversationId, pinned, archived);
    }
    QCoro::Task<void> deleteConversation(QString conversationId) override
    {
        return m_fake->deleteConversation(conversationId);
    }
    QCoro::Task<std::vector<AiAttachment>> uploadFiles(QString conversationId,
                                                       std::vector<PickedAttachment> files,
                                                       UploadProgress* progress) override
    {
        return m_fake->uploadFiles(conversationId, std::move(files), progress);
    }
    std::unique_ptr<AiReplyStream> sendMessage(QString agentId, QString content,
                                               QString conversationId, QString modelId,
                                               QString requestId, bool toolsEnabled,
                                               QStringList attachmentIds) override
    {
        return m_fake->sendMessage(agentId, content, conversationId, modelId, requestId,
                                   toolsEnabled, attachmentIds);
    }

private:
    // An awaitable with room for one waiter: a second change suspended before release() would
    // overwrite the first handle, so a test may hold only one at a time.
    struct Gate
    {
        HeldStateChanges* owner;
        bool await_ready() const noexcept { return owner->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { owner->m_waiting = handle; }
        void await_resume() const noexcept { }
    };

    std::shared_ptr<FakeAiService> m_fake;
    // An empty handle tests as false, so release() with nothing waiting just opens the gate.
    std::coroutine_handle<> m_waiting;
    bool m_open = false;
};

// The data argument matters for events that carry fields, such as creditsUsed for usage and reason
// for route.
AiStreamEvent streamEvent(AiStreamEventType type, QString text, JsonObject data = {})
{
    return AiStreamEvent{type, std::move(text), std::move(data)};
}

}  // namespace

// Lets a list of events be a QTest column. The macro specialises a Qt template and so has to stand
// at global scope, which is why the type is written with its namespace.
Q_DECLARE_METATYPE(std::vector<taliro::AiStreamEvent>)

class AiAssistantControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectTakesTheSnapshotAndOpensTheFirst()
    {
        Fixture f;
        QVERIFY(!f.controller->loading());
        QCOMPARE(f.controller->agentId(), QStringLiteral("agent-1"));
        QVERIFY(f.controller->toolsEnabled());
        QCOMPARE(f.controller->credits(), qint64(3));
        // Two calls: the snapshot supplies the list, then the first conversation is fetched by its
        // own request.
        QCOMPARE(f.service->calls, (QStringList{"connect", "get c1"}));
        QCOMPARE(f.controller->selected()->id, QStringLiteral("c1"));
        QCOMPARE(f.controller->visibleConversations().size(), size_t(2));
    }

    void failedConnectKeepsAgentsEmpty()
    {
        Fixture f(false);
        // Set before connecting, so the connection itself is what fails; the text must reach
        // error() unchanged and loading must still be cleared.
        f.service->failNext = QStringLiteral("NuviAI 网关不可用");
        waitForTask(f.controller->connectService());
        QVERIFY(!f.controller->loading());
        QVERIFY(f.controller->agents().empty());
        QVERIFY(f.controller->models().empty());
        QCOMPARE(f.controller->error(), QStringLiteral("NuviAI 网关不可用"));
    }

    // Title and sent text follow different rules. The title folds each run of white space into one
    // space and is cut after 24 characters with an ellipsis; the sent text is only trimmed at its
    // ends.
    void sendTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withAttachment");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sent");
        const QString thirty = QString(30, QChar(u'字'));
        const QString twentyFour = QString(24, QChar(u'字'));
        QTest::newRow("white space runs") << "  季度  报告\n\t总结  " << false << "季度 报告 总结"
                                          << "季度  报告\n\t总结";
        // 30 characters become 24 plus the ellipsis, while the next row's exact 24 stay whole.
        QTest::newRow("30 characters") << thirty << false << twentyFour + u'…' << thirty;
        QTest::newRow("exactly 24") << twentyFour << false << twentyFour << twentyFour;
        // The emoji is the 24th character but takes two UTF-16 units, 24 and 25. Cutting after 24
        // units would split the surrogate pair, so the cut has to count whole characters: 23 plus
        // the emoji, then the ellipsis.
        QTest::newRow("emoji at place 24")
            << QString(23, QChar(u'字')) + QStringLiteral("😀尾巴") << false
            << QString(23, QChar(u'字')) + QStringLiteral("😀…")
            << QString(23, QChar(u'字')) + QStringLiteral("😀尾巴");
        // Blank text is still sent when there is an attachment: the content is empty and the title
        // stays at the default.
        QTest::newRow("only attachments") << "   " << true << "新会话"
                                          << "";
    }
    void sendTitles()
    {
        QFETCH(QString, text);
        QFETCH(bool, withAttachment);
        Fixture f;
        // A fresh conversation without messages.
        f.controller->toggleArchivedView();
        // Switching to the archive closes the open conversation, and switching back selects
        // nothing, so send() has to create a conversation first.
        f.controller->toggleArchivedView();
        f.service->conversation = conversation("new-1", "新会话");
        if (withAttachment) {
            f.picker->files = {PickedAttachment{"a.pdf", "/tmp/a.pdf", 3}};
            // The second upload came back without an id. It still shows on the local message,
            // giving two attachments, but only file-1 goes into the request.
            f.service->attachments
                = {AiAttachment{"file-1", "a.pdf"}, AiAttachment{"", "lost.txt"}};
            waitForTask(f.controller->pickFiles());
            QCOMPARE(f.picker->asked.at(0).dialogTitle, QStringLiteral("添加到NuviAI"));
            QVERIFY(f.picker->asked.at(0).allowMultiple);
        }
        f.controller->setComposerText(text);
        // Created after the text is set and before sending, so the one signal counted below comes
        // from send().
        QSignalSpy cleared(f.controller.get(), &AiAssistantController::composerCleared);
        waitForTask(f.controller->send());

        FakeAiReplyStream* stream = f.service->lastStream();
        QVERIFY(stream);
        QTEST(stream->request().content, "sent");
        QCOMPARE(stream->request().conversationId, QStringLiteral("new-1"));
        QCOMPARE(stream->request().requestId, QStringLiteral("windows-1700000000123456"));
        QCOMPARE(stream->request().attachmentIds,
                 withAttachment ? QStringList{"file-1"} : QStringList{});
        QTEST(f.controller->selected()->title, "title");
        QCOMPARE(f.controller->conversations().front().id, QStringLiteral("new-1"));
        const auto& messages = f.controller->selected()->messages;
        // The user's message and the assistant message that the reply events will fill are both
        // added at once, before the first event arrives.
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages[0].id, QStringLiteral("local-user-1700000000123456"));
        QCOMPARE(messages[1].id, QStringLiteral("local-assistant-1700000000123456"));
        QCOMPARE(messages[0].attachments.size(), withAttachment ? size_t(2) : size_t(0));
        QVERIFY(f.controller->sending());
        QVERIFY(f.controller->pendingAttachments().empty());
        QCOMPARE(cleared.count(), 1);
        QVERIFY(f.controller->composerText().isEmpty());
    }

    // Without attachments, text that trims to nothing opens no stream, unlike the attachment-only
    // row above.
    void blankComposerSendsNothing()
    {
        Fixture f;
        f.controller->setComposerText(QStringLiteral(" \n\t "));
        waitForTask(f.controller->send());
        QVERIFY(f.service->streams().empty());
        QVERIFY(!f.controller->sending());
    }

    void applyScriptedReply_data()
    {
        QTest::addColumn<std::vector<AiStreamEvent>>("events");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("toolStates");
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QString>("error");
        using T = AiStreamEventType;
        QTest::newRow("content joined")
            << std::vector<AiStreamEvent>{streamEvent(T::content, "你"),
                                          streamEvent(T::content, "好\n```")}
            << "你好\n```" << QStringList{} << qint64(3) << "";
        // Finishing a tool removes its running entry and adds the finished one at the end: L, M
        // running becomes M running, L finished. The task status is then added as it came.
        QTest::newRow("tool states")
            << std::vector<AiStreamEvent>{streamEvent(T::toolStarted, "L"),
                                          streamEvent(T::toolStarted, "M"),
                                          streamEvent(T::toolFinished, "L"),
                                          streamEvent(T::taskStatus, "排队中")}
            << "" << QStringList{"M · 执行中", "L · 已完成", "排队中"} << qint64(3) << "";
        // Credits stay whole: 2.9 used out of 3 leaves 1, as if 2 were taken; rounding 2.9 up to 3
        // would leave 0.
        QTest::newRow("credits 2.9 used")
            << std::vector<AiStreamEvent>{streamEvent(T::usage, "", {{"creditsUsed", 2.9}})} << ""
            << QStringList{} << qint64(1) << "";
        // Using 5 of 3 stops at 0 instead of going to -2.
        QTest::newRow("credits 5 used")
            << std::vector<AiStreamEvent>{streamEvent(T::usage, "", {{"creditsUsed", 5}})} << ""
            << QStringList{} << qint64(0) << "";
        // A negative use adds credits, and the sum is held at 2^31. The shift is done on a qint64
        // because that value does not fit a 32-bit int.
        QTest::newRow("credits upper clamp")
            << std::vector<AiStreamEvent>{streamEvent(T::usage, "", {{"creditsUsed", -1e12}})} << ""
            << QStringList{} << (qint64(1) << 31) << "";
        // A number sent as text is not converted, so the balance stays at 3.
        QTest::newRow("credits text ignored")
            << std::vector<AiStreamEvent>{streamEvent(T::usage, "", {{"creditsUsed", "2"}})} << ""
            << QStringList{} << qint64(3) << "";
        // An error event does not end the reply: the later "b" is still joined on, and the error
        // text survives the done event.
        QTest::newRow("error then more content")
            << std::vector<AiStreamEvent>{streamEvent(T::content, "a"),
                                          streamEvent(T::error, "额度不足"),
                                          streamEvent(T::content, "b"), streamEvent(T::done, "")}
            << "ab" << QStringList{} << qint64(3) << "额度不足";
    }
    void applyScriptedReply()
    {
        QFETCH(std::vector<AiStreamEvent>, events);
        Fixture f;
        // No event loop runs between feeding and checking, so each event must have taken effect by
        // the time feed() returns.
        FakeAiReplyStream* stream = f.sendHello();
        for (const AiStreamEvent& e : events)
            stream->feed(e);
        QTEST(f.last().content, "content");
        QTEST(f.last().toolStates, "toolStates");
        QTEST(f.controller->credits(), "credits");
        QTEST(f.controller->error(), "error");
        // The list entry holds the same state as the open conversation.
        QCOMPARE(f.controller->conversations().front(), *f.controller->selected());
    }

    void routeEventNamesModelAndReason()
    {
        Fixture f;
        // The model is the event's text; the reason comes from its data and is trimmed.
        f.sendHello()->feed(
            streamEvent(AiStreamEventType::route, "deepseek", {{"reason", "  代码任务  "}}));
        QCOMPARE(f.controller->routedModel(), QStringLiteral("deepseek"));
        QCOMPARE(f.controller->routeReason(), QStringLiteral("代码任务"));
    }

    void eventsDroppedWhenLastMessageIsNotTheAssistants()
    {
        Fixture f;
        f.service->conversation.messages
            = {message("m1", "assistant", "早"), message("m2", "user", "问")};
        // The fixture opened c1 before these messages were set, so it is selected again to load
        // them.
        waitForTask(f.controller->selectConversation("c1"));
        // Applied directly, without a stream. The last message is the user's, so the text may go
        // neither there nor back to the earlier assistant message m1.
        f.controller->applyStreamEvent(streamEvent(AiStreamEventType::content, "x"));
        QCOMPARE(f.last().content, QStringLiteral("问"));
        QCOMPARE(f.controller->selected()->messages.at(0).content, QStringLiteral("早"));
    }

    void contentSignalsCarryTheDelta()
    {
        Fixture f;
        FakeAiReplyStream* stream = f.sendHello();
        // Both spies start after the send, so only the signals caused by the two pieces of text
        // are counted.
        QSignalSpy appended(f.controller.get(), &AiAssistantController::messageAppended);
        QSignalSpy list(f.controller.get(), &AiAssistantController::conversationsChanged);
        stream->feed(streamEvent(AiStreamEventType::content, "一"));
        stream->feed(streamEvent(AiStreamEventType::content, "二"));
        QCOMPARE(appended.count(), 2);
        // The second signal carries only the new piece, not the joined text, and the list signal
        // stays silent, so a view can append without rebuilding its list.
        QCOMPARE(appended.at(1).at(1).toString(), QStringLiteral("二"));
        QCOMPARE(list.count(), 0);
    }

    void endOfStreamReloads()
    {
        Fixture f;
        FakeAiReplyStream* stream = f.sendHello();
        // Set before the stream ends, because the end triggers a reload. The service's messages
        // then replace the local ones, which is why the last id becomes s2.
        f.service->conversation.messages
            = {message("s1", "user", "你好"), message("s2", "assistant", "你好！")};
        stream->feed(streamEvent(AiStreamEventType::content, "你好"));
        stream->end();
        QVERIFY(!f.controller->sending());
        QCOMPARE(f.service->calls.back(), QStringLiteral("get c1"));
        QCOMPARE(f.last().id, QStringLiteral("s2"));
    }

    void streamFailureSetsTheBannerAndReloads()
    {
        Fixture f;
        f.sendHello()->failWith(QStringLiteral("网关中断"));
        QVERIFY(!f.controller->sending());
        // The banner has to outlive the reload that follows the failure.
        QCOMPARE(f.controller->error(), QStringLiteral("网关中断"));
        QCOMPARE(f.service->calls.back(), QStringLiteral("get c1"));
    }

    void stopKeepsThePartialAnswer()
    {
        Fixture f;
        // A QPointer turns null if the stream object is deleted, whereas a plain pointer would
        // dangle.
        QPointer<FakeAiReplyStream> stream = f.sendHello();
        stream->feed(streamEvent(AiStreamEventType::content, "一半"));
        const int callsBefore = f.service->calls.size();
        f.controller->stop();
        QVERIFY(!f.controller->sending());
        QVERIFY(stream->wasHalted());
        QCOMPARE(f.last().content, QStringLiteral("一半"));
        QCOMPARE(f.service->calls.size(), callsBefore);
        QCoreApplication::processEvents();
        // Checked again after pending events have run: a reload, immediate or delayed, would put
        // the service's copy in place of the partial answer.
        QCOMPARE(f.service->calls.size(), callsBefore);
    }

    // The blank u3 is skipped, so u2's text goes out again. It is added as a new exchange and
    // nothing is removed: 5 messages plus 2 make 7.
    void retryResendsTheLatestUserText()
    {
        Fixture f;
        f.service->conversation.messages
            = {message("u1", "user", "第一问"), message("a1", "assistant", "答一"),
               message("u2", "user", "第二问"), message("a2", "assistant", "答二"),
               message("u3", "user", "  ")};
        waitForTask(f.controller->selectConversation("c1"));
        waitForTask(f.controller->retry());
        QCOMPARE(f.service->lastStream()->request().content, QStringLiteral("第二问"));
        QCOMPARE(f.controller->selected()->messages.size(), size_t(7));
    }

    void editAndResendOnlyForUserMessages()
    {
        Fixture f;
        f.service->conversation.messages
            = {message("u1", "user", "原文"), message("a1", "assistant", "答")};
        waitForTask(f.controller->selectConversation("c1"));
        f.controller->setComposerText(QStringLiteral("草稿"));
        // a1 is an assistant message, so the call must open no stream.
        waitForTask(f.controller->editAndResend("a1", "不该发"));
        QVERIFY(f.service->streams().empty());
        waitForTask(f.controller->editAndResend("u1", "  改过的  "));
        QCOMPARE(f.service->lastStream()->request().content, QStringLiteral("改过的"));
        // The edited text is sent past the composer, so the draft typed there is kept.
        QCOMPARE(f.controller->composerText(), QStringLiteral("草稿"));
    }

    void deleteOpensTheFirstOfTheWholeList()
    {
        Fixture f;
        // Put the archived conversation first in the whole list.
        f.service->conversation = conversation("c3", "旧会话", true, 0);
        // The service answers with c3 dated now, which moves it ahead of c1.
        waitForTask(f.controller->rename("旧会话改"));
        QCOMPARE(f.controller->conversations().front().id, QStringLiteral("c3"));
        f.service->conversation = conversation("c1", "周报");
        waitForTask(f.controller->selectConversation("c1"));
        f.service->conversation = conversation("c3", "旧会话", true);
        waitForTask(f.controller->deleteSelected());
        QVERIFY(f.service->calls.contains("delete c1"));
        // c3 is archived and hidden in the normal view, yet it is opened before the visible c2:
        // the next conversation comes from the whole list, not the visible one.
        QCOMPARE(f.controller->selected()->id, QStringLiteral("c3"));
        QCOMPARE(f.service->calls.back(), QStringLiteral("get c3"));
    }

    void archiveViewDuringReplyDropsTheRest()
    {
        Fixture f;
        FakeAiReplyStream* stream = f.sendHello();
        stream->feed(streamEvent(AiStreamEventType::content, "前"));
        f.controller->toggleArchivedView();
        QVERIFY(!f.controller->selected());
        const int callsBefore = f.service->calls.size();
        // With no conversation open, this text has nowhere to go; the list entry checked at the
        // end still stops at the earlier piece.
        stream->feed(streamEvent(AiStreamEventType::content, "后"));
        stream->end();
        QCoreApplication::processEvents();
        QVERIFY(!f.controller->selected());
        // The reload after the end asks, but nothing it brings is shown.
        QCOMPARE(f.service->calls.mid(callsBefore), (QStringList{"get c1"}));
        QCOMPARE(f.controller->conversations().front().messages.back().content,
                 QStringLiteral("前"));
    }

    void pinSortsTheList()
    {
        Fixture f;
        f.service->conversation = conversation("c2", "方案", false, 5);
        waitForTask(f.controller->selectConversation("c2"));
        f.service->conversation.pinned = true;
        waitForTask(f.controller->togglePin());
        // The log gives pinned, then archived, with "-" for a value that was not sent, so pinning
        // leaves the archive state out of the request.
        QCOMPARE(f.service->calls.back(), QStringLiteral("state c2 true -"));
        QStringList order;
        for (const AiConversation& c : f.controller->conversations())
            order << c.id;
        // The pinned c2 comes first although c1 is newer; the others follow by age.
        QCOMPARE(order, (QStringList{"c2", "c1", "c3"}));
    }

    void archiveMovesTheSelection()
    {
        Fixture f;
        f.service->conversation = conversation("c1", "周报", true);
        // Kept apart from the answer for c1, so that opening c2 after the archiving brings c2's
        // own data.
        f.service->loaded["c2"] = conversation("c2", "方案");
        waitForTask(f.controller->toggleArchive());
        // Index 2, after the fixture's "connect" and "get c1".
        QCOMPARE(f.service->calls.at(2), QStringLiteral("state c1 - true"));
        QCOMPARE(f.controller->selected()->id, QStringLiteral("c2"));
    }

    // A pin or archive answer that arrives after another conversation was opened brings the list
    // up to date and leaves the opened conversation open.
    void lateStateAnswerKeepsTheOpenedConversation_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("pin") << false;
        QTest::newRow("archive") << true;
    }
    void lateStateAnswerKeepsTheOpenedConversation()
    {
        QFETCH(bool, archive);
        Fixture f(false);
        // Archiving c1 would normally open c2, so the user moves to c4 instead: if the late answer
        // chose the selection, the check on c4 would fail.
        f.service->snapshot.conversations.push_back(conversation("c4", "计划", false, 20));
        auto held = std::make_shared<HeldStateChanges>(f.service);
        // The gated service goes in before connecting, so the controller uses it from the first
        // call.
        f.controller->setService(held);
        waitForTask(f.controller->connectService());
        QCOMPARE(f.controller->selected()->id, QStringLiteral("c1"));
        f.service->conversation = conversation("c1", "周报", archive, 1);
        f.service->conversation.pinned = !archive;
        // A QCoro task starts running at once, so the change is already waiting at the gate when
        // the call returns. The task is kept to be awaited after the release.
        QCoro::Task<void> change
            = archive ? f.controller->toggleArchive() : f.controller->togglePin();
        f.service->loaded["c4"] = conversation("c4", "计划", false, 20);
        waitForTask(f.controller->selectConversation("c4"));
        // Taken just before the release, so what follows in the log belongs to the late answer
        // alone: the state call, with no reload of any conversation.
        const QStringList before = f.service->calls;
        held->release();
        waitForTask(std::move(change));
        QCOMPARE(f.controller->selected()->id, QStringLiteral("c4"));
        QCOMPARE(f.service->calls.mid(before.size()),
                 (QStringList{archive ? "state c1 - true" : "state c1 true -"}));
        // c1 is still the newest, so it leads the whole list even when archived.
        const AiConversation& changed = f.controller->conversations().front();
        QCOMPARE(changed.id, QStringLiteral("c1"));
        QCOMPARE(archive ? changed.archived : changed.pinned, true);
    }

    void actionsBlockedWhileSending()
    {
        Fixture f;
        f.sendHello();
        const QStringList before = f.service->calls;
        // Files are ready to be picked, so the empty "asked" below means that the picker was not
        // opened, not that it had nothing to give.
        f.picker->files = {PickedAttachment{"a.pdf", "/tmp/a.pdf", 3}};
        waitForTask(f.controller->selectConversation("c2"));
        waitForTask(f.controller->newConversation());
        waitForTask(f.controller->togglePin());
        waitForTask(f.controller->toggleArchive());
        waitForTask(f.controller->pickFiles());
        waitForTask(f.controller->send(QStringLiteral("再来")));
        waitForTask(f.controller->retry());
        // The whole log must be unchanged: none of these actions may reach the service during a
        // reply.
        QCOMPARE(f.service->calls, before);
        QVERIFY(f.picker->asked.empty());
        QCOMPARE(f.controller->selected()->id, QStringLiteral("c1"));
    }

    void failuresGoToTheBanner()
    {
        Fixture f;
        f.service->failNext = QStringLiteral("会话 ID 不能为空");
        waitForTask(f.controller->togglePin());
        QCOMPARE(f.controller->error(), QStringLiteral("会话 ID 不能为空"));
        // Cleared so that the second check cannot pass on the first failure's text.
        f.controller->clearError();
        f.service->failNext = QStringLiteral("创建失败");
        // Leaves no conversation open, so send() fails while creating one: no stream is opened and
        // sending() must fall back to false.
        f.controller->toggleArchivedView();
        f.controller->toggleArchivedView();
        waitForTask(f.controller->send(QStringLiteral("你好")));
        QCOMPARE(f.controller->error(), QStringLiteral("创建失败"));
        QVERIFY(!f.controller->sending());
        QVERIFY(f.service->streams().empty());
    }

    void newServiceTakesTheNextAction()
    {
        Fixture f;
        FakeAiReplyStream* stream = f.sendHello();
        auto next = std::make_shared<FakeAiService>();
        next->conversation = conversation("c1", "周报");
        // Swapped in the middle of a reply: the running stream and its reload stay with the old
        // service, and only the next action uses the new one.
        f.controller->setService(next);
        stream->feed(streamEvent(AiStreamEventType::content, "旧服务的回答"));
        stream->end();
        // The reload after the reply runs on the service that carried it.
        QCOMPARE(f.service->calls.back(), QStringLiteral("get c1"));
        QVERIFY(next->calls.isEmpty());
        waitForTask(f.controller->togglePin());
        QCOMPARE(next->calls, (QStringList{"state c1 true -"}));
    }

    void closedControllerDropsLateResults()
    {
        Fixture f;
        FakeAiReplyStream* stream = f.sendHello();
        QPointer<FakeAiReplyStream> guard(stream);
        // Destroys the controller while the reply is open. The stream may be deleted or merely
        // cancelled, so the check accepts both.
        f.controller.reset();
        // The stream was cancelled with the page; nothing it could still say reaches anyone.
        QVERIFY(!guard || guard->isCancelled());
    }
};

// An ordinary function instead of a main(), returning qExec's result, which is zero when no test
// failed. It creates no application object itself.
int runAiAssistantControllerTest(int argc, char** argv)
{
    AiAssistantControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ai_assistant_controller_test.moc"
