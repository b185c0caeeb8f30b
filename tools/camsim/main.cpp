// nocta-camsim: a virtual camera on a pseudo-terminal, for trying the panel without hardware.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "camsim/camera_host.h"
#include "camsim/line_speed.h"

#include <QCommandLineParser>
#include <QStringList>

namespace {

using namespace nocta::camsim;

// What the exit status tells a script; --help and nocta-camsim(1) give this table.
enum Exit : int { kStopped = 0, kCameraFailed = 1, kUsage = 2 };

struct ExitInfo {
    int code;
    const char* meaning;
};

// printHelp() prints its exit-status table from these rows, so a status added to Exit needs a row
// here to appear there.
constexpr ExitInfo kExits[] = {
    {kStopped, "stopped by Ctrl+C, SIGTERM or SIGHUP, or after a hang-up fault"},
    {kCameraFailed,
     "the camera could not start (no pseudo-terminal, a file in the link's place) or its "
     "terminal failed"},
    {kUsage, "the command line cannot be read"},
};

// The text is a printf format: its three %s take the speeds, the fault list and the picture's
// fault list, in that order, and a literal percent sign would have to be doubled. The string from
// cameraSpeedsText() is a temporary that lives until the call returns, so its c_str() holds that
// long.
void printHelp() {
    std::printf(
        "Usage: nocta-camsim [--link PATH] [--address N[,M...]] [--speed BAUD] [--pace]\n"
        "                    [--picture FAULT] [--noise N] [--fault SPEC]... [--log]\n"
        "\n"
        "Runs a virtual night-vision camera on a pseudo-terminal and prints the terminal's\n"
        "path on the first line. Point the panel at it with [Ports] COM1=PATH in Nocta.ini.\n"
        "\n"
        "  --link PATH    make PATH a symbolic link to the terminal (removed on exit)\n"
        "  --address N    the camera's bus address, 0..255 (default 0); more addresses\n"
        "                 separated by commas put more cameras on the same line, each\n"
        "                 with settings of its own, in addressed mode from the start (so\n"
        "                 only the first answers plain traffic); faults and --log's\n"
        "                 counts are the first camera's\n"
        "  --speed BAUD   the camera's line speed at start (default 9600):\n"
        "                 %s\n"
        "  --pace         send no faster than the line would: 10 bits a byte\n"
        "  --picture FAULT  the picture of a camera in trouble: covered, dark, bright,\n"
        "                 blurred, moved or frozen (the fault picture=FAULT below)\n"
        "  --noise N      sensor noise of N grey levels, 0..64, new in every download, so\n"
        "                 that frames differ as a live camera's do (default 0: frames are\n"
        "                 byte-exact)\n"
        "  --fault SPEC   make a fault; may be given several times (see below); --pace,\n"
        "                 --picture and --noise are made after them\n"
        "  --log          print one line per exchange: direction, bytes, meaning\n"
        "  --help         print this text\n"
        "  --version      print the version\n"
        "\n"
        "The camera starts with exposure 0, gamma 0.45, sharpness 6, automatic gain,\n"
        "contrast on, BLC off, titles auto, night fields 0 (automatic off), night pixels\n"
        "and lines 0 (automatic on), live picture, addressed mode off.\n"
        "It waits up to 1 s for the panel's answer to a frame block, and forgets a command\n"
        "whose bytes stop for that long. Bytes the panel sends at a speed other than the\n"
        "camera's are garbage to it. The picture is a test chart whose brightness follows\n"
        "exposure, gain and night accumulation (twice as bright for each doubling of the\n"
        "fields summed, and brighter for the pixels and lines summed); video test shows\n"
        "grey bars, titles ON a line of text, freeze holds the picture, and a find command\n"
        "frames the next downloaded picture. Tests change any fault, the picture's too,\n"
        "while the camera runs; it takes effect from the next exchange.\n"
        "\n"
        "Faults:\n%s%s"
        "Bytes B are decimal or 0x-prefixed hexadecimal.\n"
        "\n"
        "Ctrl+C or SIGTERM stops the camera and removes the link. After a hang-up fault the\n"
        "program ends as well, like an unplugged device; a new nocta-camsim with the same\n"
        "--link brings the camera back under the same name.\n"
        "\n"
        "Exit status:\n",
        cameraSpeedsText(" or ").c_str(), faultHelp(), pictureFaultHelp());
    for (const ExitInfo& e : kExits) {
        // "  1  the camera could not...", wrapped at 80 columns under the meaning's start.
        std::string line = "  " + std::to_string(e.code) + "  ";
        // The prefix "  1  " is five characters, so continued lines start with five spaces, under
        // the first word.
        const std::size_t indent = line.size();
        std::string_view rest = e.meaning;
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            // The 1 is the space before the word. A line that holds only the indent never breaks,
            // so a word too long for 80 columns is printed whole instead of leaving a blank line
            // before it.
            if (line.size() > indent && line.size() + 1 + word.size() > 80) {
                std::printf("%s\n", line.c_str());
                line.assign(indent, ' ');
            } else if (line.size() > indent) {
                line += ' ';
            }
            line += word;
            // The last word is handled apart: with space at npos, space + 1 wraps to 0 and
            // substr(0) would hand back the same word for ever.
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        std::printf("%s\n", line.c_str());
    }
}

// Reads a decimal number within [low, high] and leaves value alone on failure. The view may be a
// piece of a longer text, such as the 3 of "3,7", and strtol needs a terminated string, hence the
// copy. A number too large for long comes back as the largest or smallest long, which the callers'
// ranges exclude.
bool readInt(std::string_view text, int low, int high, int& value) {
    char* end = nullptr;
    const std::string copy(text);
    const long v = std::strtol(copy.c_str(), &end, 10);
    // *end must be the terminator, so "12a" and "0x10" are refused.
    if (copy.empty() || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// "3" or "3,7,12": the first camera's address, then its neighbours' on the same line.
bool readAddresses(std::string_view text, CameraConfig& config) {
    // The list replaces whatever neighbours config held. On false, config may already hold the
    // addresses read before the bad one, so it must not be used then; readOptions() ends with a
    // usage error.
    config.neighbours.clear();
    bool first = true;
    // "3,7,12" sets address 3 and the neighbours 7 and 12, in that order. A trailing comma leaves
    // empty text for one more turn, and readInt() refuses it.
    for (;;) {
        const auto comma = text.find(',');
        int address = 0;
        if (!readInt(text.substr(0, comma), 0, 255, address)) {
            return false;
        }
        if (first) {
            config.address = static_cast<std::uint8_t>(address);
            first = false;
        } else {
            config.neighbours.push_back(static_cast<std::uint8_t>(address));
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(comma + 1);
    }
}

// Prints the message to stderr and returns the status, so a caller can report and leave in one
// return statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "nocta-camsim: %s (try --help)\n", message.c_str());
    return kUsage;
}

// Each valued option and what a missing or wrong value of it says.
struct Valued {
    const char* name;
    const char* value;
    const char* needs;
};

// kValued keeps a pointer into this string, so it must stand before the table, because these
// variables are initialized in the order they are written, and it must not change afterwards.
const std::string speedNeeds = "--speed needs one of " + cameraSpeedsText();

// One row serves three uses in readOptions(): it registers the option, catches it standing last
// without a value, and words the complaint about a wrong value.
const Valued kValued[] = {
    {"link", "PATH", "--link needs a path"},
    {"address", "N", "--address needs numbers from 0 to 255, separated by commas"},
    {"speed", "BAUD", speedNeeds.c_str()},
    {"picture", "FAULT",
     "--picture needs one of covered, dark, bright, blurred, moved, frozen, none"},
    {"noise", "N", "--noise needs a number of grey levels, 0 to 64"},
    {"fault", "SPEC", "--fault needs a fault"},
};

const char* needs(const QString& option) {
    for (const Valued& v : kValued) {
        if (option == QLatin1String(v.name)) {
            return v.needs;
        }
    }
    return "a value";
}

// The options as the parser read them, into `options`; an exit status when the program is to
// end at once (help, version, a mistake).
std::optional<int> readOptions(const QStringList& args, HostOptions& options, bool& log) {
    QCommandLineParser parser;
    // Makes -link mean --link, not a run of one-letter options, which is why the check of the last
    // argument below knows both spellings.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    for (const char* name : {"version", "log", "pace"}) {
        parser.addOption(QCommandLineOption(QLatin1String(name)));
    }
    for (const Valued& v : kValued) {
        parser.addOption(
            QCommandLineOption(QLatin1String(v.name), QString(), QLatin1String(v.value)));
    }
    // A valued option last on the line is said as its own value would be.
    if (!args.isEmpty()) {
        // Checked before parsing, so that "nocta-camsim --speed" lists the possible speeds rather
        // than giving the parser's general message.
        const QString last = args.back();
        for (const Valued& v : kValued) {
            if (last == QStringLiteral("--") + QLatin1String(v.name) ||
                last == QStringLiteral("-") + QLatin1String(v.name)) {
                return usageError(v.needs);
            }
        }
    }
    // parse() takes the first entry as the program's name and skips it, so one is put in front.
    // Unlike process(), it returns on a mistake instead of ending the program, which leaves the
    // message and exit status to this function.
    if (!parser.parse(QStringList{QStringLiteral("nocta-camsim")} + args)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            return usageError("unknown option --" +
                              parser.unknownOptionNames().front().toStdString());
        }
        return usageError(parser.errorText().toStdString());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError("unknown argument " + parser.positionalArguments().front().toStdString());
    }
    // Help and version come before the values are checked, so --help works even beside a wrong
    // --speed.
    if (parser.isSet(QStringLiteral("help"))) {
        printHelp();
        return kStopped;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("nocta-camsim %s\n", NOCTA_VERSION);
        return kStopped;
    }
    log = parser.isSet(QStringLiteral("log"));
    const auto value = [&parser](const char* name) {
        return parser.value(QLatin1String(name)).toStdString();
    };
    if (parser.isSet(QStringLiteral("link"))) {
        // "--link=" gives an empty path, which to HostOptions means no link at all; it is refused
        // here rather than silently ignored.
        if (value("link").empty()) {
            return usageError(needs(QStringLiteral("link")));
        }
        options.linkPath = value("link");
    }
    if (parser.isSet(QStringLiteral("address")) &&
        !readAddresses(value("address"), options.camera)) {
        return usageError(needs(QStringLiteral("address")));
    }
    if (parser.isSet(QStringLiteral("speed"))) {
        int baud = 0;
        // The range only keeps the number sensible; the speed table decides. 19200 passes
        // readInt() but has no code, so it is refused.
        if (!readInt(value("speed"), 1, 10'000'000, baud) || !speedCodeForBaud(baud)) {
            return usageError(needs(QStringLiteral("speed")));
        }
        options.camera.baud = baud;
    }
    for (const QString& spec : parser.values(QStringLiteral("fault"))) {
        if (const auto error = addFault(options.faults, spec.toStdString())) {
            return usageError(*error);
        }
    }
    // After the faults, so that a --fault none does not undo them.
    if (parser.isSet(QStringLiteral("pace"))) {
        options.faults.pace = true;
    }
    for (const char* name : {"picture", "noise"}) {
        if (parser.isSet(QLatin1String(name)) &&
            addPictureFault(options.faults, name, true, value(name)) != true) {
            return usageError(needs(QLatin1String(name)));
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    bool log = false;
    QStringList args;
    // argv[0] is left out, because readOptions() supplies the program name itself.
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    if (const auto status = readOptions(args, options, log)) {
        return *status;
    }

    // Signals are taken by sigtimedwait below; the camera's thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // The mask must be set before host.start() creates the thread. A thread with these signals
    // unblocked could receive SIGTERM, whose default action ends the process before stop() removes
    // the link.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A log reader that goes away (nocta-camsim --log | head) ends the log, not the camera.
    signal(SIGPIPE, SIG_IGN);
    const auto started = std::chrono::steady_clock::now();
    if (log) {
        // The host and its camera each hold a copy of the sink; one flag ends both.
        options.log = [started, logging = std::make_shared<bool>(true)](const std::string& line) {
            // With SIGPIPE ignored, writing to a closed pipe makes fflush fail, which clears the
            // flag below; later lines then return here.
            if (!*logging) {
                return;
            }
            const std::chrono::duration<double> t = std::chrono::steady_clock::now() - started;
            std::printf("%9.3f %s\n", t.count(), line.c_str());
            *logging = std::fflush(stdout) == 0;
        };
    }

    CameraHost host(options);
    std::string error;
    if (!host.start(&error)) {
        std::fprintf(stderr, "nocta-camsim: %s\n", error.c_str());
        return kCameraFailed;
    }
    std::printf("%s\n", host.slavePath().c_str());
    std::string addresses = std::to_string(options.camera.address);
    for (const auto address : options.camera.neighbours) {
        addresses += "," + std::to_string(address);
    }
    std::printf("nocta-camsim: camera at address %s, %d baud%s%s; Ctrl+C stops it\n",
                addresses.c_str(), options.camera.baud, options.linkPath.empty() ? "" : ", link ",
                options.linkPath.empty() ? "" : options.linkPath.c_str());
    // Output to a pipe or file is buffered, so without the flush a script waiting for the path
    // would not see it yet.
    std::fflush(stdout);

    const timespec slice{0, 200'000'000};
    for (;;) {
        // Returns the signal's number, or -1 once 200 ms pass without one or something interrupts
        // the wait. Either -1 leads to the two checks below, so a failure or hang-up is noticed
        // within about 200 ms.
        const int sig = sigtimedwait(&stopSignals, nullptr, &slice);
        if (sig > 0) {
            break;
        }
        if (host.failed()) {
            std::fprintf(stderr, "nocta-camsim: %s\n", host.failure().c_str());
            host.stop();
            return kCameraFailed;
        }
        // A hang-up was asked for by a fault, so it ends like a signal does, with status 0.
        if (host.hungUp()) {
            std::printf("nocta-camsim: line closed (hang-up fault); stopping\n");
            std::fflush(stdout);
            break;
        }
    }
    host.stop();
    return kStopped;
}
