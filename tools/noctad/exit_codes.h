// noctad's exit status: what it tells systemd and a script. --help and noctad(8) give this table
// (a test holds them to it); the unit's RestartPreventExitStatus= names kConfigRefused.
#pragma once

#include <array>

namespace nocta {

enum NoctadExit : int {
    kStopped = 0,        // stopped by a signal, a configuration taken by --check, a token made
    kCannotListen = 1,   // an address cannot be listened on, or the service cannot start
    kConfigRefused = 2,  // the configuration, the command line or a token NAME is refused
};

struct NoctadExitInfo {
    int code;
    const char* meaning;
};

inline constexpr std::array kNoctadExits{
    NoctadExitInfo{kStopped,
                   "stopped by SIGTERM or SIGINT; with --check, the configuration is taken; with "
                   "--new-token, the token line is printed"},
    NoctadExitInfo{kCannotListen,
                   "an address cannot be listened on, or the service cannot start; with "
                   "--new-token, no token could be made or written"},
    NoctadExitInfo{kConfigRefused,
                   "the configuration is refused (the message names the file, the line and the "
                   "key), or the command line, or a token NAME"},
};

}  // namespace nocta
