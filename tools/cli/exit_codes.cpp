#include "exit_codes.h"

namespace nocta::cli {

const char* exitCodeHelp() {
    return "Exit status:\n"
           "  0    done\n"
           "  1    the command's own check failed (loopback, set-speed, profile apply,\n"
           "       picture: see their --help)\n"
           "  2    the command line cannot be read, or the configuration file cannot\n"
           "       be read (see --config), or a network port's name is malformed\n"
           "  3    port not found; on a network port: host name not found, or nothing\n"
           "       listens on its port\n"
           "  4    port busy: another program has it open (another client, on a server)\n"
           "  5    permission denied on the device (join its group, usually dialout)\n"
           "  6    other port failure: line settings refused, device gone during the run;\n"
           "       on a network port also: host unreachable, no connection within 2 s, the\n"
           "       server does not answer, it does not speak RFC 2217, or it dropped the\n"
           "       connection\n"
           "  7    no answer from the camera\n"
           "  8    bad reply from the camera\n"
           "  9    a file could not be written: an image, a profile\n"
           "  10   the port's speed is fixed by a raw TCP serial server (set-speed, probe)\n"
           "  11   the profile file cannot be read or is refused; nothing was sent\n"
           "  130  stopped by Ctrl+C; what was done is kept\n";
}

}  // namespace nocta::cli
