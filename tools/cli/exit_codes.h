#pragma once

#include <QString>

#include <span>

namespace nocta::cli {

// What the program's exit status tells a script. exitCodeTable() says each in words; --help,
// nocta-cli(1) and doc/tool.md give that table (a test holds them to it).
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

// One exit status and what it means, in the words every document of it uses.
struct ExitCodeInfo {
    int code;
    const char* meaning;
};

// Every status above, in order.
std::span<const ExitCodeInfo> exitCodeTable();

// "Exit status:" and the table, as the help texts print it.
QString exitCodeHelp();

// The check plugin's states, its exit status and the word of its status line, with when each
// is given: on a port, with --picture, and with --service.
struct PluginStateInfo {
    int state;
    const char* word;
    const char* port;
    const char* picture;
    const char* service;
};
std::span<const PluginStateInfo> pluginStateTable();

// "Exit status (the plugin's state):" and the states, as check --help prints them.
QString pluginStateHelp();

// `text` in lines of at most 80 columns, each but the first indented by `indent`; the first
// continues a line already `indent` long.
QString wrapped(const QString& text, int indent);

}  // namespace nocta::cli
