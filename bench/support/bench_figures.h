#pragma once

// The figures every benchmark prints the same way: medians of runs, the machine's load as
// `uptime` gives it, and ratios against a reference measured in the same run.
#include <string>
#include <vector>

namespace nocta::bench {

// The median of `runs`: the middle one, or the mean of the middle two; 0 when there are none.
double median(std::vector<double> runs);

// The load averages over 1, 5 and 15 minutes as `uptime` prints them ("0.52 0.61 0.70"),
// "unknown" when the system does not tell.
std::string loadLine();

// `value` against `reference`, a figure of the same run; 0 when there is no reference to
// divide by (nothing measured), so that a failed side shows as 0 rather than inf or nan.
double ratio(double value, double reference);

}  // namespace nocta::bench
