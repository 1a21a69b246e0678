#pragma once

// Wall-clock helpers shared by the benchmarks: a figure is the best of several rounds (or the
// median of many short steps, bench_stats.h), measured on the steady clock.

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <vector>

namespace taliro::bench {

using SteadyClock = std::chrono::steady_clock;

inline double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Runs every entry of `runs` once per round, `rounds` times, interleaved so that a busy moment of
// a shared machine spreads over all of them; gives each one's best time in seconds and its last
// result in `results`.
inline std::vector<double> bestSeconds(int rounds,
                                       const std::vector<std::function<long long()>>& runs,
                                       std::vector<long long>& results)
{
    std::vector<double> best(runs.size(), std::numeric_limits<double>::max());
    results.assign(runs.size(), 0);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto start = SteadyClock::now();
            results[i] = runs[i]();
            best[i] = std::min(best[i], secondsSince(start));
        }
    }
    return best;
}

}  // namespace taliro::bench
