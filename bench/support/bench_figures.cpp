/*
 * Stateless arithmetic and text for the benches' printed figures; missing data yields 0 or
 * "unknown", not an error.
 */
#include "support/bench_figures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace nocta::bench {

double median(std::vector<double> runs) {
    if (runs.empty()) {
        return 0;
    }
    std::sort(runs.begin(), runs.end());
    const std::size_t n = runs.size();
    // Four runs average sorted items 1 and 2; five take item 2.
    return n % 2 == 1 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
}

std::string loadLine() {
    double avg[3] = {};
    if (::getloadavg(avg, 3) != 3) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", avg[0], avg[1], avg[2]);
    return text;
}

double ratio(double value, double reference) {
    // The median of no runs is 0, so a reference may be 0.
    return reference > 0 ? value / reference : 0;
}

}  // namespace nocta::bench
