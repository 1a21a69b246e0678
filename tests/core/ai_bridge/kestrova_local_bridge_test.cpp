/*
 * Checks how a KestrovaAiService gets a bridge process started on this machine when a token
 * exchange finds none running, and what the caller hears when that start fails. init() gives each
 * test row its own port, record file and configuration and hands them to the process through
 * environment variables. The started process leaves one JSON object per line in the record file,
 * which records() reads back to count starts and exchanges. cleanup() uses the same lines to stop
 * what was started. Environment, working directory and the bridge's static state belong to the
 * whole process, so the rows depend on init() and cleanup() running around them.
 */
#include "core/ai/kestrova_ai_service.h"
#include "core/ai/kestrova_local_bridge.h"

#include "failure_of.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace taliro;
using namespace taliro::testing;

namespace {

// Listening on port 0 makes the system pick an unused port. The server is destroyed on return,
// which releases the port so that a bridge can bind it.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Reads the process state from /proc. A process that has ended but has not been reaped is still
// listed there with state Z, and it counts as not running; otherwise the waits after a SIGTERM
// could run into their timeout.
bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is the reliable mark. In "42 (python3) S 1" it is at index 11 and the state letter at 13,
    // hence close + 2.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

class KestrovaLocalBridgeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Drops what the bridge class remembers of earlier rows, such as a start that succeeded,
        // which would keep this row from starting one.
        KestrovaLocalBridge::resetForTests();
        QVERIFY(m_scratch.isValid());
        // The counter gives each row a new file, record-1.jsonl, record-2.jsonl and so on, so
        // starts of an earlier row are not counted in this one.
        m_recordFile = m_scratch.filePath(QStringLiteral("record-%1.jsonl").arg(++m_run));
        m_config = m_scratch.filePath(QStringLiteral("local.yaml"));
        QFile config(m_config);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("models: []\n");
        qputenv("BRIDGE_RECORD_FILE", m_recordFile.toUtf8());
        qputenv("KESTROVA_CONFIG_PATH", m_config.toUtf8());
        // A mode set by a row that failed halfway would otherwise change how the next row's bridge
        // behaves.
        qunsetenv("BRIDGE_MODE");
        m_port = freePort();
        m_url = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    }
    void cleanup()
    {
        // Every bridge a test started is stopped.
        for (const qint64 pid : startedPids()) {
            ::kill(pid_t(pid), SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!processRunning(pid), 10000);
        }
        // Covers a bridge that was started but left no line with its pid. The check for a pid
        // above 0 matters: kill() with 0 would signal this test's own process group.
        if (const qint64 pid = KestrovaLocalBridge::lastStartedProcessId();
            pid > 0 && processRunning(pid)) {
            ::kill(pid_t(pid), SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!processRunning(pid), 10000);
        }
        // The first test moves into a temporary folder that is gone by now, so later tests are put
        // back in a folder that exists.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }

    void startsOnceRunsOurCodeAndOutlivesTheService()
    {
        // An app planted in the working directory must never run.
        QTemporaryDir planted;
        QVERIFY(QDir(planted.path()).mkpath(QStringLiteral("integration-lab/kestrova_bridge")));
        const QString marker = planted.filePath(QStringLiteral("planted-ran"));
        QFile app(planted.filePath(QStringLiteral("integration-lab/kestrova_bridge/app.py")));
        QVERIFY(app.open(QIODevice::WriteOnly));
        // The planted app creates the marker file as soon as it is imported. If the marker is
        // missing at the end, the app in the working directory was not loaded.
        app.write(("open('" + marker
                   + "', 'w').write('ran')\nasync def app(scope, receive, send):\n    pass\n")
                      .toUtf8());
        app.close();
        QDir::setCurrent(planted.path());

        const WorkspaceDocument bootstrap = std::make_shared<const SectionedDocument>(JsonObject{
            {"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", fromQString(m_url)}}}});
        const QString platform = QStringLiteral("https://platform.example");
        auto first
            = std::make_shared<KestrovaAiService>(bootstrap, platform, QStringLiteral("sid=abc"));
        auto second
            = std::make_shared<KestrovaAiService>(bootstrap, platform, QStringLiteral("sid=abc"));
        // Two callers at once while the bridge is down: one start.
        std::exception_ptr secondFailure;
        bool secondDone = false;
        // Begun without waiting for its end, so that this exchange can overlap the one on the next
        // line. Two exchanges in sequence would not show that a start under way is shared.
        runInBackground(second->exchangeToken(), &secondFailure, &secondDone);
        QCOMPARE(failureOf(first->exchangeToken()), QStringLiteral("no failure"));
        QTRY_VERIFY_WITH_TIMEOUT(secondDone, 20000);
        QVERIFY(!secondFailure);
        QVERIFY(first->hasAccessToken() && second->hasAccessToken());
        QCOMPARE(first->gatewayBaseUrl(), m_url);

        const QList<QJsonObject> entries = records();
        QList<QJsonObject> starts;
        QList<QJsonObject> exchanges;
        // An entry with "started" was written at the start of a process; the rest are taken as
        // token exchanges.
        for (const QJsonObject& entry : entries)
            (entry.contains(QLatin1String("started")) ? starts : exchanges).push_back(entry);
        QCOMPARE(starts.size(), 1);
        const QJsonObject start = starts[0];
        QStringList argv;
        for (const QJsonValue& part : start[QLatin1String("argv")].toArray())
            argv.push_back(part.toString());
        // argv[0] is the interpreter, whose path differs between machines, so it is left out here
        // and just has to be absolute. A relative one could be resolved against the working
        // directory.
        QCOMPARE(argv.mid(1),
                 (QStringList{"-m", "uvicorn", "app:app", "--host", "127.0.0.1", "--port",
                              QString::number(m_port)}));
        QVERIFY(QFileInfo(argv[0]).isAbsolute());
        // Both sides are made canonical because the process may report its folder with symbolic
        // links resolved.
        QCOMPARE(QFileInfo(start[QLatin1String("cwd")].toString()).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/integration-lab/kestrova_bridge"))
                     .canonicalFilePath());
        const QJsonObject env = start[QLatin1String("env")].toObject();
        QCOMPARE(env[QLatin1String("KESTROVA_CONFIG_PATH")].toString(),
                 QFileInfo(m_config).absoluteFilePath());
        QCOMPARE(env[QLatin1String("BRIDGE_AUTO_GRANT_IMPORTED_AGENTS")].toString(),
                 QStringLiteral("true"));
        QCOMPARE(env[QLatin1String("BRIDGE_ALLOW_REMOTE_EXCHANGE")].toString(),
                 QStringLiteral("false"));
        QCOMPARE(env[QLatin1String("TALIRO_TLS_VERIFY")].toString(), QStringLiteral("true"));
        QCOMPARE(env[QLatin1String("BRIDGE_RECORD_FILE")].toString(),
                 m_recordFile);  // the environment is passed on
        // The pid the process wrote down itself is the one the starter remembers, so a signal sent
        // to that id reaches the serving process and not a wrapper around it.
        QCOMPARE(start[QLatin1String("pid")].toInteger(),
                 KestrovaLocalBridge::lastStartedProcessId());
        QCOMPARE(exchanges.size(), 2);
        for (const QJsonObject& exchange : exchanges) {
            QCOMPARE(exchange[QLatin1String("cookie")].toString(), QStringLiteral("sid=abc"));
            QCOMPARE(exchange[QLatin1String("hasCookie")].toBool(), false);
            QCOMPARE(exchange[QLatin1String("body")].toString(),
                     QStringLiteral("{\"client\":\"taliro-windows\",\"taliroBaseUrl\":\"https://"
                                    "platform.example\"}"));
        }
        QVERIFY(!QFile::exists(marker));

        // The services go; the bridge stays and a later service finds it without a start.
        const qint64 pid = KestrovaLocalBridge::lastStartedProcessId();
        first.reset();
        second.reset();
        QVERIFY(processRunning(pid));
        auto later = std::make_shared<KestrovaAiService>(bootstrap, platform, QString());
        QCOMPARE(failureOf(later->exchangeToken()), QStringLiteral("no failure"));
        int startCount = 0;
        // The file is read again, since the earlier list was taken before this exchange. The total
        // must still be 1.
        for (const QJsonObject& entry : records())
            startCount += entry.contains(QLatin1String("started")) ? 1 : 0;
        QCOMPARE(startCount, 1);
        QCOMPARE(KestrovaLocalBridge::lastStartedProcessId(), pid);

        // A bridge that stops after a successful start is not started again in this run.
        ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!processRunning(pid), 10000);
        auto afterStop = std::make_shared<KestrovaAiService>(bootstrap, platform, QString());
        QCOMPARE(failureOf(afterStop->exchangeToken()), QStringLiteral("NuviAI服务尚未启动。"));
        // An unchanged id shows that the failure was reported without starting another process.
        QCOMPARE(KestrovaLocalBridge::lastStartedProcessId(), pid);
    }

    void failuresOfTheStart_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("config");
        QTest::addColumn<QString>("message");
        // Says whether the process survives its failed start. One that exits early is gone by
        // itself, while one that never becomes healthy keeps running until cleanup() stops it.
        QTest::addColumn<bool>("leftRunning");
        QTest::newRow("missing configuration")
            << QString() << false << "NuviAI模型配置不存在。" << false;
        QTest::newRow("exits early")
            << QStringLiteral("exit") << true << "NuviAI本机服务启动失败。" << false;
        QTest::newRow("never healthy")
            << QStringLiteral("unhealthy") << true << "NuviAI本机服务启动失败。" << true;
    }
    void failuresOfTheStart()
    {
        QFETCH(QString, mode);
        QFETCH(bool, config);
        QFETCH(bool, leftRunning);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        // Both ways to a configuration are closed: the variable names a file that does not exist,
        // and HOME points to an empty folder, so a configuration in the real home folder cannot be
        // picked up.
        if (!config) {
            qputenv("KESTROVA_CONFIG_PATH",
                    m_scratch.filePath(QStringLiteral("missing.yaml")).toUtf8());
            qputenv("HOME", home.path().toUtf8());
        }
        if (!mode.isEmpty())
            qputenv("BRIDGE_MODE", mode.toUtf8());
        // The start is judged by whether this id changes, so it has to be read before the
        // exchange.
        const qint64 before = KestrovaLocalBridge::lastStartedProcessId();

        KestrovaTimings timings;
        timings.bridge.probeInterval = std::chrono::milliseconds(300);
        // The unhealthy row ends when its probes are used up, so it gets few: 12 at 300 ms, about
        // 3.6 s. The exit row may take up to 100, about 30 s, which also leaves time for the
        // healthy start that follows with the same service.
        timings.bridge.probeAttempts = mode == QLatin1String("exit") ? 100 : 12;
        const WorkspaceDocument bootstrap = std::make_shared<const SectionedDocument>(JsonObject{
            {"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", fromQString(m_url)}}}});
        auto service = std::make_shared<KestrovaAiService>(
            bootstrap, QStringLiteral("https://p.example"), QString(), timings);
        const QString failure = failureOf(service->exchangeToken());
        // Put back before the message is compared, because a failed comparison leaves the function
        // at once and later rows would run with the temporary home.
        qputenv("HOME", oldHome);
        QTEST(failure, "message");

        const qint64 pid = KestrovaLocalBridge::lastStartedProcessId();
        // Without a configuration no process may be created at all: the id is the old one and
        // nothing was recorded.
        if (!config) {
            QCOMPARE(pid, before);
            QVERIFY(records().isEmpty());
            return;
        }
        QVERIFY(pid != before);
        QCOMPARE(processRunning(pid), leftRunning);
        // A failed start is forgotten: the next caller starts anew.
        qunsetenv("BRIDGE_MODE");
        // The retry is made where the failed process is gone. In the unhealthy row it is still
        // running, so a second start is not tried.
        if (!leftRunning) {
            QCOMPARE(failureOf(service->exchangeToken()), QStringLiteral("no failure"));
            QVERIFY(KestrovaLocalBridge::lastStartedProcessId() != pid);
        }
    }

    // Moves the bridge folder next to the test program aside, so the start finds no files to run,
    // and expects the message that asks for a new installation.
    void missingBridgeFolder()
    {
        const QString folder
            = QCoreApplication::applicationDirPath() + QStringLiteral("/integration-lab");
        const QString aside = folder + QStringLiteral(".aside");
        QVERIFY(QDir().rename(folder, aside));
        const WorkspaceDocument bootstrap = std::make_shared<const SectionedDocument>(JsonObject{
            {"kestrovaIntegration", JsonObject{{"gatewayBaseUrl", fromQString(m_url)}}}});
        auto service = std::make_shared<KestrovaAiService>(
            bootstrap, QStringLiteral("https://p.example"), QString());
        const QString failure = failureOf(service->exchangeToken());
        // Moved back before the message is compared: a failed comparison returns early, and the
        // tests after it would have no bridge to start.
        QVERIFY(QDir().rename(aside, folder));
        QCOMPARE(failure, QStringLiteral("NuviAI本机服务文件不完整，请重新安装最新版。"));
    }

    void candidatesAreTheExecutableFolderAndItsAncestors()
    {
        const QStringList folders = KestrovaLocalBridge::candidateFolders();
        QCOMPARE(folders.first(), QCoreApplication::applicationDirPath());
        // At most the executable's own folder and six levels above it.
        QVERIFY(folders.size() <= 7);
        // Each folder must be the parent of the one before, as in /a/b/c, /a/b, /a, so the search
        // goes upwards without gaps or side steps.
        for (qsizetype i = 1; i < folders.size(); ++i)
            QCOMPARE(QFileInfo(folders[i - 1]).dir().absolutePath(), folders[i]);
    }

private:
    // Awaits the task and turns its end into plain variables. `done` is set after a failure too,
    // so a waiting test does not hang. Both pointers must stay valid until then.
    static QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::exception_ptr* failure,
                                      bool* done)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            *failure = std::current_exception();
        }
        *done = true;
    }
    // The returned task is dropped on purpose: a QCoro task starts running when it is created and
    // carries on after its Task object is gone.
    void runInBackground(QCoro::Task<void> task, std::exception_ptr* failure, bool* done)
    {
        runToEnd(std::move(task), failure, done);
    }

    QList<QJsonObject> records() const
    {
        QList<QJsonObject> out;
        QFile file(m_recordFile);
        // No file means that no bridge has written anything yet, and that counts as an empty list.
        // The missing configuration row relies on it.
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The newline at the end of the file leaves an empty last piece, which is no entry.
            if (!line.trimmed().isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    // May name processes that have already ended. For those cleanup() sends a signal without
    // effect and its wait is over at once.
    QList<qint64> startedPids() const
    {
        QList<qint64> out;
        for (const QJsonObject& entry : records()) {
            if (entry.contains(QLatin1String("pid")))
                out.push_back(entry[QLatin1String("pid")].toInteger());
        }
        return out;
    }

    // One folder serves the whole run and is removed together with the test object.
    QTemporaryDir m_scratch;
    QString m_recordFile;
    QString m_config;
    quint16 m_port = 0;
    QString m_url;
    int m_run = 0;
};

QTEST_GUILESS_MAIN(KestrovaLocalBridgeTest)
#include "kestrova_local_bridge_test.moc"
