/*
 * Reads the system clock in microseconds and turns such a reading into local time, cut to
 * milliseconds.
 */
#include "core/clock.h"

#include <QDateTime>

#include <chrono>

namespace taliro {

qint64 systemNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QDateTime localDateTimeOf(qint64 micros)
{
    return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}

}  // namespace taliro
