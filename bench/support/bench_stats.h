#pragma once

#include <algorithm>
#include <vector>

namespace taliro::bench {

// Median of `values` (sorted in place); 0 for none.
inline double median(std::vector<double>& values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median and the largest of `values`; zeros for none.
struct Spread
{
    double median = 0;
    double max = 0;
};
inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    const double largest = *std::max_element(values.begin(), values.end());
    return {median(values), largest};
}

}  // namespace taliro::bench
