#pragma once

// The end of a start-up measurement, alike for every probe: the first paint event of a window
// (the top-level widget is painted before its children, in the same pass that ends with the flush
// of the backing store), then the next turn of the event loop, when that pass and its flush are
// done: there the given report runs, once. The same for the first paint of a widget named in the
// window (the sign-in card, which may come in a later pass). Also the clock every probe reads.
// Under callgrind each end also dumps the instruction counts since the last one (named after it).

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name) ((void)0)
#endif

#include <ctime>
#include <functional>
#include <utility>

namespace taliro::bench {

inline double clockMs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class FirstPaintFilter : public QObject
{
public:
    // The first paint of any window.
    explicit FirstPaintFilter(std::function<void()> report) : m_report(std::move(report)) { }
    // The first paint of a widget of that object name.
    FirstPaintFilter(QString objectName, std::function<void()> report)
        : m_objectName(std::move(objectName)), m_report(std::move(report))
    { }
    // clockMs() when that paint event came (its pass ends before the report runs).
    double paintedAtMs() const { return m_paintedAtMs; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && object->isWidgetType()
            && matches(static_cast<QWidget*>(object))) {
            m_seen = true;
            m_paintedAtMs = clockMs();
            QTimer::singleShot(0, this, [this] {
                if (m_objectName.isEmpty())
                    CALLGRIND_DUMP_STATS_AT("first-paint");
                else
                    CALLGRIND_DUMP_STATS_AT("first-paint-of-named-widget");
                m_report();
            });
        }
        return false;
    }

private:
    bool matches(const QWidget* widget) const
    {
        return m_objectName.isEmpty() ? widget->isWindow() : widget->objectName() == m_objectName;
    }

    QString m_objectName;
    std::function<void()> m_report;
    bool m_seen = false;
    double m_paintedAtMs = 0;
};

}  // namespace taliro::bench
