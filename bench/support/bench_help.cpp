/*
 * Screens a benchmark's command line before anything is measured. The refusal of all arguments
 * looks for help first, so a help request ends with status 0 and not 2; the count parser does no
 * such search, so its caller has to ask for help beforehand.
 */
#include "support/bench_help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nocta::bench {

bool helpAsked(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

bool endsBeforeRunning(int argc, char** argv, const char* usage, int& status) {
    if (helpAsked(argc, argv, usage)) {
        status = 0;
        return true;
    }
    if (argc > 1) {
        std::fputs(usage, stderr);
        status = 2;
        return true;
    }
    return false;
}

int countArgument(int argc, char** argv, const char* usage, int fallback, int most) {
    if (argc == 1) {
        return fallback;
    }
    char* end = nullptr;
    const long n = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    // The argc test comes first because end is still null unless strtol ran; "12x" stops at the x
    // and is refused.
    if (argc == 2 && end != argv[1] && *end == '\0' && n >= 1 && n <= most) {
        return static_cast<int>(n);
    }
    std::fputs(usage, stderr);
    return 0;
}

}  // namespace nocta::bench
