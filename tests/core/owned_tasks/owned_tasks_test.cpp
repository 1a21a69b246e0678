// The coroutines an object starts and holds: a wait is the plain co_await while the holder is
// there (the value, the failure), the holder sees each coroutine end, and when it ends every open
// wait returns at once while what was awaited runs on by itself, its result dropped.

#include "core/app_exception.h"
#include "core/owned_tasks.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTest>

#include <memory>
#include <optional>

using namespace taliro;

namespace {

// Something awaited that ends when the test says so.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open(int value) { Q_EMIT opened(value); }

Q_SIGNALS:
    void opened(int value);
};

// Awaits the gate; `frame` lives as long as this coroutine does. A negative value fails.
QCoro::Task<int> throughGate(Gate* gate, [[maybe_unused]] std::shared_ptr<int> frame)
{
    const int value = co_await qCoro(gate, &Gate::opened);
    if (value < 0)
        throw TextException(QStringLiteral("refused"));
    co_return value;
}

// What an owned coroutine saw after its wait: nothing yet, the value, the failure, or that its
// holder ended.
struct Seen
{
    std::optional<int> value;
    QString failure;
    bool ended = false;
    int after = 0;  // steps taken after the wait
};

// Awaits the gate through `tasks`; `frame` lives as long as this coroutine does, `awaited` as long
// as what it awaits.
QCoro::Task<void> ownedWait(OwnedTasks* tasks, Gate* gate,
                            [[maybe_unused]] std::shared_ptr<int> frame,
                            std::shared_ptr<int> awaited, Seen* seen)
{
    const OwnedTasks::Alive alive = tasks->alive();
    try {
        OwnedWait<int> wait = tasks->wait(throughGate(gate, std::move(awaited)));
        const std::optional<int> value = co_await wait;
        if (!alive) {
            seen->ended = true;
            co_return;
        }
        seen->value = value;
    } catch (const AppException& e) {
        seen->failure = e.message();
    }
    ++seen->after;
}

}  // namespace

class OwnedTasksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waitGivesTheValueOrTheFailure_data();
    void waitGivesTheValueOrTheFailure();
    void endingReturnsEveryOpenWaitAtOnce_data();
    void endingReturnsEveryOpenWaitAtOnce();
    void aWaitAfterTheEndReturnsAtOnce();
};

void OwnedTasksTest::waitGivesTheValueOrTheFailure_data()
{
    QTest::addColumn<int>("opened");
    QTest::addColumn<std::optional<int>>("value");
    QTest::addColumn<QString>("failure");
    QTest::newRow("value") << 7 << std::optional<int>(7) << QString();
    QTest::newRow("failure") << -1 << std::optional<int>() << QStringLiteral("refused");
}

void OwnedTasksTest::waitGivesTheValueOrTheFailure()
{
    QFETCH(int, opened);
    QFETCH(std::optional<int>, value);
    QFETCH(QString, failure);
    OwnedTasks tasks;
    Gate gate;
    Seen seen;
    const auto frame = std::make_shared<int>(0);
    const auto awaited = std::make_shared<int>(0);
    tasks.start(ownedWait(&tasks, &gate, frame, awaited, &seen));
    QCOMPARE(tasks.running(), 1);
    gate.open(opened);
    QTRY_COMPARE(tasks.running(), 0);
    QCOMPARE(seen.value, value);
    QCOMPARE(seen.failure, failure);
    QVERIFY(!seen.ended);
    QCOMPARE(seen.after, 1);
    QCOMPARE(frame.use_count(), 1L);
    QCOMPARE(awaited.use_count(), 1L);
}

void OwnedTasksTest::endingReturnsEveryOpenWaitAtOnce_data()
{
    // endAll(), or the holder's destructor.
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("ended") << false;
    QTest::newRow("destroyed") << true;
}

void OwnedTasksTest::endingReturnsEveryOpenWaitAtOnce()
{
    QFETCH(bool, destroyed);
    auto tasks = std::make_unique<OwnedTasks>();
    Gate gate;
    Seen first;
    Seen second;
    const auto frame = std::make_shared<int>(0);
    const auto awaited = std::make_shared<int>(0);
    tasks->start(ownedWait(tasks.get(), &gate, frame, awaited, &first));
    tasks->start(ownedWait(tasks.get(), &gate, frame, awaited, &second));
    QCOMPARE(tasks->running(), 2);
    QCOMPARE(frame.use_count(), 3L);
    if (destroyed) {
        tasks.reset();
    } else {
        tasks->endAll();
        QCOMPARE(tasks->running(), 0);
    }
    // Both returned at once, and their frames are gone.
    QVERIFY(first.ended && second.ended);
    QCOMPARE(first.after + second.after, 0);
    QCOMPARE(frame.use_count(), 1L);
    // What they awaited still runs, by itself; when it ends nothing comes of it.
    QCOMPARE(awaited.use_count(), 3L);
    gate.open(7);
    QTRY_COMPARE(awaited.use_count(), 1L);
    QVERIFY(!first.value && !second.value);
    QCOMPARE(first.after + second.after, 0);
}

void OwnedTasksTest::aWaitAfterTheEndReturnsAtOnce()
{
    OwnedTasks tasks;
    tasks.endAll();
    Gate gate;
    Seen seen;
    const auto frame = std::make_shared<int>(0);
    const auto awaited = std::make_shared<int>(0);
    tasks.start(ownedWait(&tasks, &gate, frame, awaited, &seen));
    QVERIFY(seen.ended);
    QCOMPARE(tasks.running(), 0);
    QCOMPARE(frame.use_count(), 1L);
    gate.open(1);
    QTRY_COMPARE(awaited.use_count(), 1L);
    QCOMPARE(seen.after, 0);
}

QTEST_GUILESS_MAIN(OwnedTasksTest)
#include "owned_tasks_test.moc"
