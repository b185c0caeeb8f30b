#pragma once

// `--help` (or -h) anywhere among a benchmark's arguments: prints its usage on standard output,
// and the caller ends with status 0 before measuring anything (and before it needs a display,
// a camera or a serial server).
namespace nocta::bench {

bool helpAsked(int argc, char** argv, const char* usage);

// For a benchmark that takes no arguments: true when it must end at once, with `status` 0 after
// --help, 2 after printing the usage on standard error for anything else.
bool endsBeforeRunning(int argc, char** argv, const char* usage, int& status);

// For a benchmark whose one argument is a count: `fallback` without it, the count when it is a
// whole number from 1 to `most`, else 0 after printing the usage on standard error.
int countArgument(int argc, char** argv, const char* usage, int fallback, int most = 1000000);

}  // namespace nocta::bench
