/*
 * Measures how responsive the UI thread is, using two helper threads that post events to it.
 * LoopStretchWatch posts a beat about every millisecond, and the delay until its delivery shows
 * how long the event loop was held up. KeyToPaint posts key presses at planned times, and
 * BenchApplication::notify() brackets their delivery and the viewport's paints to stamp when a key
 * was handled and painted. The key queue is shared between threads under m_mutex. The beats have
 * no lock, so begin() and end() must run on the thread that receives them.
 */
#include "input_latency.h"

#include "bench_process.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <chrono>

namespace taliro::bench {

namespace {

// Qt reserves this number for the beats, and event() relies on it when it casts to BeatEvent.
const QEvent::Type kBeatType = static_cast<QEvent::Type>(QEvent::registerEventType());

class BeatEvent final : public QEvent
{
public:
    explicit BeatEvent(double postedMs) : QEvent(kBeatType), postedMs(postedMs) { }
    const double postedMs;
};

}  // namespace

LoopStretchWatch::LoopStretchWatch() : m_thread([this](const std::stop_token& stop) { beat(stop); })
{ }

LoopStretchWatch::~LoopStretchWatch()
{
    // The thread is joined before the queue is cleared; otherwise it could post another beat to an
    // object being destroyed.
    m_thread.request_stop();
    m_thread.join();
    QCoreApplication::removePostedEvents(this);
}

// Recording is decided on delivery, not on posting: a beat already queued at this moment is still
// recorded, with its whole delay.
void LoopStretchWatch::begin()
{
    m_beats.clear();
    m_recording = true;
}

// Beats posted after untilMs are left out. With delays of 2, 40 and 60 ms for beats posted at 100,
// 101 and 150, and untilMs at 120, the result is 40 and postedAtMs becomes 101. Of equal delays
// the first counts. With no delay above 0 the result is 0 and postedAtMs is left untouched.
double LoopStretchWatch::end(double untilMs, double* postedAtMs)
{
    m_recording = false;
    double longest = 0;
    for (const auto& [posted, delay] : m_beats) {
        if (posted <= untilMs && delay > longest) {
            longest = delay;
            if (postedAtMs)
                *postedAtMs = posted;
        }
    }
    return longest;
}

bool LoopStretchWatch::event(QEvent* event)
{
    if (event->type() != kBeatType)
        return QObject::event(event);
    // Beats outside a recording are consumed without a trace, so the thread can run on between
    // measurements.
    if (m_recording) {
        const double posted = static_cast<BeatEvent*>(event)->postedMs;
        m_beats.emplace_back(posted, monotonicMs() - posted);
    }
    return true;
}

void LoopStretchWatch::beat(const std::stop_token& stop)
{
    using namespace std::chrono_literals;
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        // Counted from the last deadline, not from now, so the time spent posting does not add up.
        // If the deadline would be 11 ms but the clock shows 15, it becomes 15 and one beat goes
        // out at once.
        next += 1ms;
        // Behind (the thread was not scheduled in time): no burst of beats to catch up.
        next = std::max(next, std::chrono::steady_clock::now());
        std::this_thread::sleep_until(next);
        // Stamped after the sleep, so a late wake-up of this thread is not counted as a delay of
        // the event loop. Qt's queue takes ownership of the event.
        QCoreApplication::postEvent(this, new BeatEvent(monotonicMs()));
    }
}

KeyToPaint::KeyToPaint(QPlainTextEdit* field)
    : m_field(field), m_viewport(field->viewport()),
      m_thread([this](const std::stop_token& stop) { type(stop); })
{
    // A key event names its device; the keyboard is made on first use, and must be made here (on
    // the UI thread, as a child of the application), not by the typing thread.
    QInputDevice::primaryKeyboard();
}

KeyToPaint::~KeyToPaint()
{
    // Once the thread has ended no key can be added, so removing the queued ones is final. The
    // field is checked because it may already be gone.
    m_thread.request_stop();
    m_thread.join();
    if (m_field)
        QCoreApplication::removePostedEvents(m_field, QEvent::KeyPress);
    if (m_field)
        QCoreApplication::removePostedEvents(m_field, QEvent::KeyRelease);
}

// Times are on the monotonicMs() clock and should ascend: type() takes keys in queue order, so an
// earlier time added later waits behind those before it. The lock is released before the
// notification so that the woken thread can take it at once.
void KeyToPaint::plan(const std::vector<double>& atMs)
{
    {
        const std::lock_guard lock(m_mutex);
        for (const double at : atMs)
            m_keys.push_back(Key{at});
    }
    m_wake.notify_all();
}

// True for an empty queue. A negative time means that the step has not happened, so a key still
// waiting to be posted keeps this false.
bool KeyToPaint::settled()
{
    const std::lock_guard lock(m_mutex);
    return std::all_of(m_keys.begin(), m_keys.end(),
                       [](const Key& key) { return key.lost || key.paintedMs >= 0; });
}

// Takes finished keys from the front only, which keeps typing order: with painted, lost, waiting,
// painted, it returns one latency, adds one to lost, and leaves the last two. The count is added
// to, not reset, so the caller sets its starting value.
std::vector<KeyToPaint::Typed> KeyToPaint::takeLatencies(int* lost)
{
    const std::lock_guard lock(m_mutex);
    std::vector<Typed> latencies;
    while (!m_keys.empty() && (m_keys.front().lost || m_keys.front().paintedMs >= 0)) {
        const Key& key = m_keys.front();
        if (key.lost)
            ++*lost;
        else
            latencies.push_back(Typed{key.postedMs, key.paintedMs - key.postedMs});
        m_keys.pop_front();
    }
    return latencies;
}

void KeyToPaint::type(const std::stop_token& stop)
{
    QPlainTextEdit* const field = m_field.data();  // outlives this object
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        const auto next = std::find_if(m_keys.begin(), m_keys.end(),
                                       [](const Key& key) { return key.postedMs < 0; });
        if (next == m_keys.end()) {
            m_wake.wait(lock, stop, [this] {
                return std::any_of(m_keys.begin(), m_keys.end(),
                                   [](const Key& key) { return key.postedMs < 0; });
            });
            continue;
        }
        const double wait = next->plannedMs - monotonicMs();
        if (wait > 0) {
            // The predicate is constantly false, so a notification from plan() does not cut the
            // wait short; only the planned time or a stop request ends it.
            m_wake.wait_for(lock, stop, std::chrono::duration<double, std::milli>(wait),
                            [] { return false; });
            continue;  // the keys may have been taken meanwhile: look again
        }
        const char letter = typedLetter(m_typed++);
        // Relies on a lower-case letter: 'c' is two after 'a' and gives Key_C.
        const auto key = static_cast<Qt::Key>(Qt::Key_A + (letter - 'a'));
        const QString text(QChar::fromLatin1(letter));
        // Set before posting and under the lock, so after() finds the key marked as posted however
        // soon the UI thread handles it.
        next->postedMs = monotonicMs();
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }
}

bool KeyToPaint::watches(const QObject* receiver, const QEvent* event) const
{
    // The field receives the keys, but its text is painted on the viewport, so the two events have
    // different receivers.
    return (event->type() == QEvent::KeyPress && receiver == m_field.data())
        || (event->type() == QEvent::Paint && receiver == m_viewport.data());
}

KeyToPaint::Before KeyToPaint::before(const QEvent* event) const
{
    Before before;
    before.startedMs = monotonicMs();
    if (event->type() == QEvent::KeyPress && m_field)
        before.characters = m_field->document()->characterCount();
    return before;
}

void KeyToPaint::after(QEvent::Type type, const Before& before)
{
    const double now = monotonicMs();
    const std::lock_guard lock(m_mutex);
    if (type == QEvent::KeyPress) {
        // Posted events arrive in order, so this press belongs to the first key that was posted
        // but not yet handled.
        const auto key = std::find_if(m_keys.begin(), m_keys.end(), [](const Key& key) {
            return key.postedMs >= 0 && key.handledMs < 0 && !key.lost;
        });
        if (key == m_keys.end())
            return;
        key->handledMs = now;
        // A press that leaves the character count unchanged put no letter in the document, so no
        // paint is awaited for it.
        key->lost = !m_field || m_field->document()->characterCount() == before.characters;
        return;
    }
    // One paint can complete several keys, but only those handled before it began. A key handled
    // at 105 ms is not credited to a paint that started at 103; it waits for the next one.
    for (Key& key : m_keys) {
        if (!key.lost && key.handledMs >= 0 && key.paintedMs < 0
            && key.handledMs <= before.startedMs)
            key.paintedMs = now;
    }
}

bool BenchApplication::notify(QObject* receiver, QEvent* event)
{
    if (!m_keys || !m_keys->watches(receiver, event))
        return QApplication::notify(receiver, event);
    const QEvent::Type type = event->type();
    const KeyToPaint::Before before = m_keys->before(event);
    const bool handled = QApplication::notify(receiver, event);
    // Tested again because delivering the event can run code that changes m_keys.
    if (m_keys)
        m_keys->after(type, before);
    return handled;
}

}  // namespace taliro::bench
