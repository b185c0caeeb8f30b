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

namespace {

using namespace nocta::camsim;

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
        "  --speed BAUD   the camera's line speed at start: 9600, 57600, 115200, 230400,\n"
        "                 460800 or 921600 (default 9600)\n"
        "  --pace         send no faster than the line would: 10 bits a byte\n"
        "  --picture FAULT  the picture of a camera in trouble: covered, dark, bright,\n"
        "                 blurred, moved or frozen (the fault picture=FAULT below)\n"
        "  --noise N      sensor noise of N grey levels, 0..64, new in every download, so\n"
        "                 that frames differ as a live camera's do (default 0: frames are\n"
        "                 byte-exact)\n"
        "  --fault SPEC   make a fault; may be given several times (see below)\n"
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
        "--link brings the camera back under the same name.\n",
        faultHelp(), pictureFaultHelp());
}

bool readInt(std::string_view text, int low, int high, int& value) {
    char* end = nullptr;
    const std::string copy(text);
    const long v = std::strtol(copy.c_str(), &end, 10);
    if (copy.empty() || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// "3" or "3,7,12": the first camera's address, then its neighbours' on the same line.
bool readAddresses(std::string_view text, CameraConfig& config) {
    config.neighbours.clear();
    bool first = true;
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

int usageError(const std::string& message) {
    std::fprintf(stderr, "nocta-camsim: %s (try --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        } else if (arg == "--version") {
            std::printf("nocta-camsim %s\n", NOCTA_VERSION);
            return 0;
        } else if (arg == "--log") {
            log = true;
        } else if (arg == "--pace") {
            options.faults.pace = true;
        } else if (arg == "--link") {
            if (!value(v) || v.empty()) {
                return usageError("--link needs a path");
            }
            options.linkPath = v;
        } else if (arg == "--address") {
            if (!value(v) || !readAddresses(v, options.camera)) {
                return usageError("--address needs numbers from 0 to 255, separated by commas");
            }
        } else if (arg == "--speed") {
            int baud = 0;
            if (!value(v) || !readInt(v, 1, 10'000'000, baud) || !speedCodeForBaud(baud)) {
                return usageError(
                    "--speed needs one of 9600, 57600, 115200, 230400, 460800, 921600");
            }
            options.camera.baud = baud;
        } else if (arg == "--picture" || arg == "--noise") {
            const std::string name(arg.substr(2));
            if (!value(v) || addPictureFault(options.faults, name, true, v) != true) {
                return usageError(arg == "--picture"
                                      ? "--picture needs one of covered, dark, bright, blurred, "
                                        "moved, frozen, none"
                                      : "--noise needs a number of grey levels, 0 to 64");
            }
        } else if (arg == "--fault") {
            if (!value(v)) {
                return usageError("--fault needs a fault");
            }
            if (const auto error = addFault(options.faults, v)) {
                return usageError(*error);
            }
        } else {
            return usageError("unknown option " + std::string(arg));
        }
    }

    // Signals are taken by sigtimedwait below; the camera's thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A log reader that goes away (nocta-camsim --log | head) ends the log, not the camera.
    signal(SIGPIPE, SIG_IGN);
    const auto started = std::chrono::steady_clock::now();
    if (log) {
        // The host and its camera each hold a copy of the sink; one flag ends both.
        options.log = [started, logging = std::make_shared<bool>(true)](const std::string& line) {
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
        return 1;
    }
    std::printf("%s\n", host.slavePath().c_str());
    std::string addresses = std::to_string(options.camera.address);
    for (const auto address : options.camera.neighbours) {
        addresses += "," + std::to_string(address);
    }
    std::printf("nocta-camsim: camera at address %s, %d baud%s%s; Ctrl+C stops it\n",
                addresses.c_str(), options.camera.baud, options.linkPath.empty() ? "" : ", link ",
                options.linkPath.empty() ? "" : options.linkPath.c_str());
    std::fflush(stdout);

    const timespec slice{0, 200'000'000};
    for (;;) {
        const int sig = sigtimedwait(&stopSignals, nullptr, &slice);
        if (sig > 0) {
            break;
        }
        if (host.failed()) {
            std::fprintf(stderr, "nocta-camsim: %s\n", host.failure().c_str());
            host.stop();
            return 1;
        }
        if (host.hungUp()) {
            std::printf("nocta-camsim: line closed (hang-up fault); stopping\n");
            std::fflush(stdout);
            break;
        }
    }
    host.stop();
    return 0;
}
