/*
 * Turns the shared options into a LineBenchOptions whose defaults stand for whatever is not given.
 * The speed list is parsed apart, and its empty result counts as a refusal.
 */
#include "support/bench_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace nocta::bench {

std::vector<int> parseSpeeds(const char* text) {
    std::vector<int> speeds;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v <= 0) {
            return {};
        }
        speeds.push_back(static_cast<int>(v));
        // In "921600,115200" strtol stops at the comma and p steps past it; at the end of the text
        // p lands on the terminator, which ends the loop.
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') {
            return {};
        }
    }
    return speeds;
}

std::string lineBenchUsage(const char* program) {
    return std::string("usage: ") + program +
           " [--speeds 921600,115200] [--runs N] [--readbacks N]\n";
}

std::optional<LineBenchOptions> lineBenchOptions(int argc, char** argv, const char* program) {
    // Each accepted option continues the loop, so whatever reaches the bottom is refused: an
    // unknown word, a name without its value or an unusable speed list.
    LineBenchOptions out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--speeds" && hasValue) {
            out.speeds = parseSpeeds(argv[++i]);
            if (!out.speeds.empty()) {
                continue;
            }
        } else if (arg == "--runs" && hasValue) {
            // atoi gives 0 for a word, which becomes one run, not a refusal.
            out.runs = std::max(1, std::atoi(argv[++i]));
            continue;
        } else if (arg == "--readbacks" && hasValue) {
            out.readbacks = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        std::fputs(lineBenchUsage(program).c_str(), stderr);
        return std::nullopt;
    }
    return out;
}

}  // namespace nocta::bench
