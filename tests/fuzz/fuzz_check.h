#pragma once

#include <cstdio>
#include <cstdlib>

// A property that does not hold is a finding: say which and stop, so that the fuzzer keeps the
// input and the corpus replay fails.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
