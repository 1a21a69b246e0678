#pragma once

// For benchmarks: what making and feeding one page cost.

#include <QString>

#include <functional>

namespace taliro {

struct PageCost
{
    double makeMs = 0;  // CPU time of the UI thread to make the page (when `made`)
    double feedMs = 0;  // and to feed it
    double wallMs = 0;  // both, on the clock
    bool made = false;
};

using PageCostObserver = std::function<void(const QString& moduleId, const PageCost& cost)>;

}  // namespace taliro
