#pragma once

// Command-line options the line benchmarks take alike.
#include <optional>
#include <string>
#include <vector>

namespace nocta::bench {

// "921600,115200" as speeds; empty when the text is not a list of positive whole numbers.
std::vector<int> parseSpeeds(const char* text);

// --speeds B1,B2,... --runs N --readbacks N, for the benchmarks that compare ways to a camera.
struct LineBenchOptions {
    std::vector<int> speeds{921600, 115200};
    int runs = 5;
    int readbacks = 20;
};
// The usage line of `program` for these options.
std::string lineBenchUsage(const char* program);
// The options, or nothing after printing the usage of `program` to stderr.
std::optional<LineBenchOptions> lineBenchOptions(int argc, char** argv, const char* program);

}  // namespace nocta::bench
