#pragma once

namespace nocta::cli {

// What the program's exit status tells a script. Documented in --help, in nocta-cli(1) and in doc/tool.md.
enum ExitCode : int {
    kOk = 0,
    kFailed = 1,            // the command ran and its own check failed (see its --help)
    kUsage = 2,             // the command line, or the configuration file, cannot be read;
                            // a network port's name is malformed
    kPortNotFound = 3,      // no such device
    kPortBusy = 4,          // another program has the port open
    kPermissionDenied = 5,  // the device may not be opened by this user
    kPortFailed = 6,        // any other port failure: refused line settings, device gone
    kNoAnswer = 7,          // the camera said nothing
    kBadReply = 8,          // the camera said something, but not the reply asked for
    kFileNotWritten = 9,    // an image or profile file could not be written
    kSpeedFixed = 10,       // set-speed on a port whose speed the serial server fixes (tcp://)
    kProfileRefused = 11,   // a profile file cannot be read, or a key in it is refused
    kInterrupted = 130,     // Ctrl+C: stopped cleanly, what was done is kept
};

// The table above as the help text prints it.
const char* exitCodeHelp();

}  // namespace nocta::cli
