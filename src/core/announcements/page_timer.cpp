/*
 * Implements the page timer on a QTimer, forwarding its timeout as fired().
 */
#include "core/announcements/page_timer.h"

#include <QTimer>

namespace taliro::announcements {

QtPageTimer::QtPageTimer(bool periodic, QObject* parent)
    : PageTimer(parent), m_timer(new QTimer(this))
{
    // A QTimer repeats unless told otherwise, so the non-periodic form must be made single-shot.
    m_timer->setSingleShot(!periodic);
    connect(m_timer, &QTimer::timeout, this, &PageTimer::fired);
}

void QtPageTimer::start(int milliseconds)
{
    m_timer->start(milliseconds);
}

void QtPageTimer::stop()
{
    m_timer->stop();
}

bool QtPageTimer::isActive() const
{
    return m_timer->isActive();
}

}  // namespace taliro::announcements
