#pragma once

// What a person notices of the UI thread while the client works: how long a typed key takes to
// be painted, and how long the UI thread stays away from its event loop. Both are driven from
// threads of their own, so neither depends on the UI thread being free.

#include <QApplication>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class QPlainTextEdit;

namespace taliro::bench {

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
