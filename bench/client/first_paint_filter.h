#pragma once

// Notes the first paint of any widget and, on the next turn of the event loop (so the backing
// store has been flushed), runs the given report once.

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace taliro::bench {

class FirstPaintFilter : public QObject
{
public:
    explicit FirstPaintFilter(std::function<void()> report) : m_report(std::move(report)) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && object->isWidgetType()) {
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
