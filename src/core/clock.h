#pragma once

// The client's clock: "now" as microseconds since the epoch. Whatever depends on the time takes
// a Clock, so a test sets the time it needs; the running client reads the system clock.

#include <QtGlobal>

QT_FORWARD_DECLARE_CLASS(QDateTime)

#include <functional>

namespace taliro {

using Clock = std::function<qint64()>;

// Now from std::chrono::system_clock, in microseconds since the epoch.
qint64 systemNow();

// The local date and time of a reading of the clock.
QDateTime localDateTimeOf(qint64 micros);

// `clock` when it is set, else the system clock.
inline Clock clockOrSystem(Clock clock)
{
    return clock ? std::move(clock) : Clock(systemNow);
}

}  // namespace taliro
