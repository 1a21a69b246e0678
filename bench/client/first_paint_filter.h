#pragma once

// The end of a start-up measurement, alike for every probe: the first paint event of a window
// (the top-level widget is painted before its children, in the same pass that ends with the flush
// of the backing store), then the next turn of the event loop, when that pass and its flush are
// done: there the given report runs, once. Also the clock every probe reads.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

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
    explicit FirstPaintFilter(std::function<void()> report) : m_report(std::move(report)) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && object->isWidgetType()
            && static_cast<QWidget*>(object)->isWindow()) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { m_report(); });
        }
        return false;
    }

private:
    std::function<void()> m_report;
    bool m_seen = false;
};

}  // namespace taliro::bench
