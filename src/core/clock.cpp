#include "core/clock.h"

#include <chrono>

namespace taliro {

qint64 systemNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace taliro
