// The simulator's agent platform as the client meets it: a signed-in exchange at the platform,
// the gateway on its own listener, every conversation operation and a streamed reply that is
// stored for the reload. Each reply event is printed with its arrival time.

#include "demo_simulator.h"
#include "wait_for.h"

#include "core/ai/ai_reply_stream.h"
#include "core/ai/kestrova_ai_service.h"
#include "core/api/api_client.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace taliro;
using namespace taliro::platformsim;
using taliro::testing::waitForTask;

// Runs the client's AI service against a simulator living in the test's own process. A fresh
// simulator, login and bootstrap document are set up for each test, which then hands the document,
// the platform address and the session cookie to a KestrovaAiService. Each test calls connect()
// before anything else on the service. Single calls are driven to their end by waitForTask, while
// a streamed reply comes in through signals and is gathered until it reports that it has finished.
class AiGatewaySimTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PlatformSimulator> m_sim;
    std::unique_ptr<ApiClient> m_api;
    WorkspaceDocument m_document;

private Q_SLOTS:
    // Qt Test calls this before each test function, so a conversation changed in one test is not
    // met by the next.
    void init()
    {
        DemoWorkspace workspace = testing::loadDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
        m_sim = std::make_unique<PlatformSimulator>(std::move(workspace));
        m_api = std::make_unique<ApiClient>(m_sim->baseUrl());
        JsonObject login{{"account", "admin"}, {"password", "taliro-demo-2026"}};
        waitForTask(m_api->post(QStringLiteral("/api/login"), login));
        // Fetched through the client that has just logged in, so the login must have completed
        // first.
        m_document = std::make_shared<const SectionedDocument>(
            waitForTask(m_api->get(QStringLiteral("/api/bootstrap"))));
    }

    void exchangeNeedsTheSession()
    {
        // Document and address are the same as for a signed-in service; only the cookie argument
        // differs, which pins the refusal on it.
        auto anonymous
            = std::make_shared<KestrovaAiService>(m_document, m_sim->baseUrl(), QString());
        try {
            // waitForTask rethrows what the coroutine threw, so the catch below works as it would
            // around a plain call.
            waitForTask(anonymous->connect());
            QFAIL("connected without a session");
        } catch (const KestrovaConnectionException& error) {
            QCOMPARE(error.statusCode(), std::optional<int>(401));
        }
    }

    // One conversation is carried through the whole test: created, renamed, pinned, given a file,
    // sent a prompt, reloaded and deleted. The steps depend on their order, as the later ones use
    // its id and the id of the uploaded file.
    void connectsAndRunsEveryOperation()
    {
        auto service
            = std::make_shared<KestrovaAiService>(m_document, m_sim->baseUrl(), m_api->cookie());
        const AiWorkspaceSnapshot snapshot = waitForTask(service->connect());
        QCOMPARE(service->gatewayBaseUrl(), m_sim->aiGateway().baseUrl());
        // The service was constructed with the platform's address, so this shows that connecting
        // gave it a different one for the gateway.
        QVERIFY(service->gatewayBaseUrl() != m_sim->baseUrl());
        QVERIFY(service->expiresAt().has_value());
        QCOMPARE(snapshot.agents.size(), size_t(5));
        QCOMPARE(snapshot.models.size(), size_t(3));
        QCOMPARE(snapshot.tools.size(), 8);
        QVERIFY(snapshot.scopes.contains(QStringLiteral("tools")));
        QCOMPARE(snapshot.remainingCredits, qint64(12800));
        QVERIFY(!snapshot.conversationAuditNotice.isEmpty());
        // The baseline for the end of the test: creating a conversation adds a ninth, and deleting
        // it must bring the count back to eight.
        QCOMPARE(snapshot.conversations.size(), size_t(8));
        // A long answer with several code blocks, and messages carrying attachments.
        const AiConversation pipeline
            = waitForTask(service->getConversation(QStringLiteral("conv-pipeline")));
        QCOMPARE(pipeline.messages.size(), size_t(2));
        // An opening and a closing fence for each block, so 8 fences are 4 code blocks.
        QCOMPARE(pipeline.messages[1].content.count(QStringLiteral("```")), 8);
        QVERIFY(pipeline.messages[1].content.contains(QLatin1String("```sql\n")));
        const AiConversation withFiles
            = waitForTask(service->getConversation(QStringLiteral("conv-files")));
        QCOMPARE(withFiles.messages.size(), size_t(4));
        QCOMPARE(withFiles.messages[0].attachments.size(), size_t(2));
        QCOMPARE(withFiles.messages[0].attachments[1].name, QStringLiteral("二季度门店报表.xlsx"));
        QCOMPARE(withFiles.messages[2].attachments.size(), size_t(1));
        // Each flag that is set adds one, so the sums are the numbers of pinned and archived
        // conversations.
        int pinned = 0, archived = 0;
        for (const AiConversation& conversation : snapshot.conversations) {
            pinned += conversation.pinned;
            archived += conversation.archived;
        }
        QCOMPARE(pinned, 1);
        QCOMPARE(archived, 1);

        const AiConversation created = waitForTask(
            service->createConversation(QStringLiteral("agent-code"), QStringLiteral("nuvi-fast")));
        QCOMPARE(created.title, QStringLiteral("新会话"));
        QCOMPARE(
            waitForTask(service->renameConversation(created.id, QStringLiteral("脚本审查"))).title,
            QStringLiteral("脚本审查"));
        QVERIFY(waitForTask(service->updateConversationState(created.id, true)).pinned);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("需求.txt"));
        {
            // The inner scope closes the file, which writes out its buffer, before the upload is
            // given the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("需求说明");
        }
        // The last value is the file's size in bytes: four Chinese characters at three bytes each
        // in UTF-8 make 12.
        const auto files = waitForTask(
            service->uploadFiles(created.id, {{QStringLiteral("需求.txt"), path, 12}}));
        QCOMPARE(files.size(), size_t(1));
        QCOMPARE(files[0].name, QStringLiteral("需求.txt"));

        // The reply, event by event with its arrival time.
        auto stream = service->sendMessage(
            QStringLiteral("agent-code"), QStringLiteral("帮我制定下周的项目推进计划"), created.id,
            QStringLiteral("nuvi-fast"), QStringLiteral("req-demo-1"), true,
            QStringList{files[0].id});
        QElapsedTimer clock;
        QStringList events;
        QString content;
        bool finished = false;
        QObject::connect(
            stream.get(), &AiReplyStream::eventReceived, this, [&](const AiStreamEvent& event) {
                // The two texts go in with a single arg() call, so a "%" sequence inside the reply
                // is not taken for a placeholder. Line breaks are escaped to keep one event on one
                // printed line.
                const QString line
                    = QStringLiteral("%1 ms  %2 %3")
                          .arg(clock.elapsed(), 5)
                          .arg(aiStreamEventTypeText(event.type),
                               event.text.left(30).replace(u'\n', QLatin1String("\\n")));
                qInfo().noquote() << line;
                // Cuts off 18 characters, the length of "AiStreamEventType.", leaving the bare
                // name, such as "started", that the checks below compare.
                events.push_back(aiStreamEventTypeText(event.type).mid(18));
                if (event.type == AiStreamEventType::content)
                    content += event.text;
            });
        QObject::connect(stream.get(), &AiReplyStream::finished, this, [&] { finished = true; });
        // The clock runs before the stream starts because the event handler reads it, and the
        // handlers are connected by now so that the first event is not missed.
        clock.start();
        stream->start();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QCOMPARE(events.first(), QStringLiteral("started"));
        QCOMPARE(events.last(), QStringLiteral("done"));
        // Only the first and last events are fixed by position; these may come anywhere between
        // them.
        QVERIFY(events.contains(QStringLiteral("route"))
                && events.contains(QStringLiteral("toolStarted"))
                && events.contains(QStringLiteral("toolFinished"))
                && events.contains(QStringLiteral("taskStatus"))
                && events.contains(QStringLiteral("usage")));
        // A range, since the exact split is not what matters: a reply delivered in a few large
        // lumps falls below 30. The message prints the actual count.
        const auto deltas = events.count(QStringLiteral("content"));
        QVERIFY2(deltas >= 30 && deltas <= 60, qPrintable(QString::number(deltas)));
        QVERIFY(content.contains(QLatin1String("```python\ndef progress(tasks):")));

        // Stored for the reload.
        const AiConversation reloaded = waitForTask(service->getConversation(created.id));
        QCOMPARE(reloaded.messages.size(), size_t(2));
        QVERIFY(reloaded.messages[0].isUser());
        // The stored text must equal the joined pieces exactly, so a piece lost, doubled or out of
        // order shows up here.
        QCOMPARE(reloaded.messages[1].content, content);

        waitForTask(service->deleteConversation(created.id));
        // Connecting again fetches a new snapshot; the one taken at the start would not show the
        // deletion.
        QCOMPARE(waitForTask(service->connect()).conversations.size(), size_t(8));
    }
};

// No widgets are used, so a QCoreApplication is enough; it still provides the event loop that the
// waits run on.
QTEST_GUILESS_MAIN(AiGatewaySimTest)
#include "ai_gateway_sim_test.moc"
