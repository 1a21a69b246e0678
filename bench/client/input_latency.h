#pragma once

// What a person notices of the UI thread while the client works: how long a typed key takes to
// be painted, and how long the UI thread stays away from its event loop. Both are driven from
// threads of their own, so neither depends on the UI thread being free.
//
// The planning of the keys typed during a refresh, the letters typed and the figures of a run of
// refreshes are inline: the benchmark that drives the real executable from outside uses them
// without the in-process watches below.

#include "bench_stats.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

class QPlainTextEdit;

namespace taliro::bench {

// The letters typed in turn (wide ones: each changes a few columns of the field's pixels).
inline constexpr char kLetters[] = "mwhkbdnxugapqoesvcyrtz";

// The letter typed as the `index`th key.
inline char typedLetter(int index)
{
    return kLetters[index % (sizeof(kLetters) - 1)];
}

// The keys typed during a refresh that starts at `startMs`: one to three, at random moments
// 40..700 ms after it, in order.
inline std::vector<double> plannedKeyMoments(std::mt19937& random, double startMs)
{
    std::uniform_real_distribution<double> moment(40, 700);
    std::uniform_int_distribution<int> count(1, 3);
    std::vector<double> planned;
    for (int k = count(random); k > 0; --k)
        planned.push_back(startMs + moment(random));
    std::sort(planned.begin(), planned.end());
    return planned;
}

// What a run of refreshes with keys typed during each showed.
struct KeysDuringRefreshes
{
    int refreshes = 0;
    int keys = 0;
    int keysLost = 0;  // not inserted into the field, or never seen painted
    int keysBeforeIdle = 0;  // typed before the client was idle again
    Spread key;  // ms, from the key to its paint
    Spread stretch;  // ms, the UI thread's longest stretch away from its event loop per refresh
    Spread peakMb;  // per refresh, the peak resident memory above the resident figure before it

    // The run's figures from its samples; `keysLost` counted already.
    void take(int count, std::vector<double> latencies, std::vector<double> stretches,
              std::vector<double> peaks)
    {
        refreshes = count;
        keys = static_cast<int>(latencies.size()) + keysLost;
        key = spreadOf(std::move(latencies));
        stretch = spreadOf(std::move(stretches));
        peakMb = spreadOf(std::move(peaks));
    }
};

// A beat posted to a receiver on the UI thread every millisecond by a thread of its own: how long
// each waited to be delivered is how long the UI thread was away from its event loop then.
class LoopStretchWatch final : public QObject
{
public:
    LoopStretchWatch();
    ~LoopStretchWatch() override;
    // From now on, each delivered beat is noted.
    void begin();
    // Stops noting; the longest post-to-delivery delay of the beats posted until `untilMs`
    // (monotonicMs()), and (when given) when that beat was posted.
    double end(double untilMs, double* postedAtMs = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void beat(const std::stop_token& stop);

    bool m_recording = false;
    // Post time and delay of each beat delivered while recording.
    std::vector<std::pair<double, double>> m_beats;
    std::jthread m_thread;
};

// Keys typed into a text field as the window system queues input: a thread of its own posts
// each key (press and release) to the field at its planned moment, whether or not the UI thread
// is free, and notes that moment. A key's latency runs from there to the end of the field's first
// paint that began after the key was handled (that paint holds the text it inserted; offscreen,
// the flush of the window follows it). Needs a BenchApplication, which reports the deliveries.
class KeyToPaint
{
public:
    explicit KeyToPaint(QPlainTextEdit* field);
    ~KeyToPaint();
    KeyToPaint(const KeyToPaint&) = delete;
    KeyToPaint& operator=(const KeyToPaint&) = delete;

    // Keys to type at these monotonicMs() moments.
    void plan(const std::vector<double>& atMs);
    // Whether every planned key has been painted, or was lost (not inserted).
    bool settled();
    struct Typed
    {
        double postedMs = 0;
        double latencyMs = 0;
    };
    // The keys painted since the last call, and how many were lost (added to `lost`).
    std::vector<Typed> takeLatencies(int* lost);

    // For BenchApplication: whether the delivery is one this watches, and what it notes around it.
    bool watches(const QObject* receiver, const QEvent* event) const;
    struct Before
    {
        double startedMs = 0;
        int characters = 0;
    };
    Before before(const QEvent* event) const;
    void after(QEvent::Type type, const Before& before);

private:
    struct Key
    {
        double plannedMs = 0;
        double postedMs = -1;
        double handledMs = -1;
        double paintedMs = -1;
        bool lost = false;
    };
    void type(const std::stop_token& stop);

    QPointer<QPlainTextEdit> m_field;
    QPointer<QWidget> m_viewport;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    // Every key planned and not yet taken, in order.
    std::deque<Key> m_keys;
    int m_typed = 0;
    std::jthread m_thread;
};

// The benchmark's application: reports the deliveries a KeyToPaint watches, before and after.
class BenchApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    void setKeyWatch(KeyToPaint* keys) { m_keys = keys; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    KeyToPaint* m_keys = nullptr;
};

}  // namespace taliro::bench
