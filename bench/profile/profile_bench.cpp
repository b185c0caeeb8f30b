// A full settings profile applied to 10 virtual cameras on one paced line (bus addresses 1 to 10,
// each sent its 13 commands and read back), against the line's floor: the pause the framing puts
// after every byte but a request's checksum, as measured in the same run, and the replies' bytes
// at 10 bits each (the pty takes the PC's bytes at once). Beside it, the same bytes written
// straight through the framing in the same run: what the link's pacing costs on this machine now.
// Then the speed probe: the time each speed tried takes, with a camera left at 921600 and the link
// at 9600. Times are medians; the load is printed. Figures only; nothing here is a pass or fail.
//
// Usage: nocta-profile-bench [--runs N] [--speeds 9600,115200] [--cameras N]
#include "link/qt_serial_driver.h"
#include "protocol/command_codes.h"
#include "protocol/framing.h"
#include "protocol/settings_profile.h"
#include "protocol/speed_codes.h"
#include "session/profile_apply.h"
#include "session/speed_probe.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/line_floor.h"
#include "support/paced_camera.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nocta;
using bench::median;
using bench::ratio;

SettingsProfile fullProfile() {
    SettingsProfile p;
    p.exposure = 7;
    p.gain = 120;
    p.blackLevel = 40;
    p.gamma = Gamma::g1;
    p.sharpness = 3;
    p.videoTest = true;
    p.contrast = false;
    p.blc = true;
    p.interlacing = true;
    p.titles = Titles::On;
    p.nightFields = NightStage{false, 10};
    p.nightPixels = NightStage{false, 2};
    p.nightLines = NightStage{true, 3};
    return p;
}

// The line's floor for `cameras` addressed cameras: each command is prefix, code, parameter and
// checksum, every byte paced; the readback request is the prefix, opener and parameter paced and
// the checksum not; the reply is nine bytes.
bench::LineFloor profileFloor(int commands, int cameras, int baud, double pauseMs) {
    const int commandBytes = commands * 6;
    const int requestBytes = 6;
    bench::LineFloor floor;
    floor.baud = baud;
    floor.pauseMs = pauseMs;
    floor.pauses = (commandBytes + requestBytes - 1) * cameras;
    floor.cameraBytes = cmd::settingsReplySize * cameras;
    floor.pcBytes = (commandBytes + requestBytes) * cameras;
    return floor;
}

// Cameras at addresses 1 to `cameras` on one paced line.
std::unique_ptr<bench::PacedCamera> startBus(int baud, int cameras) {
    auto bus = std::make_unique<bench::PacedCamera>(baud);
    camsim::CameraConfig config;
    config.address = 1;
    for (int a = 2; a <= cameras; ++a) {
        config.neighbours.push_back(static_cast<std::uint8_t>(a));
    }
    if (!bus->start(std::move(config))) {
        return nullptr;
    }
    return bus;
}

std::unique_ptr<LineSession> openSession(const QString& device, int baud) {
    auto session = std::make_unique<LineSession>(
        [] { return std::make_unique<TSerialLink>(std::make_unique<QtSerialDriver>()); });
    if (!session->openPort(device, baud)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(device));
        return nullptr;
    }
    return session;
}

// The same bytes written straight through the framing, with no profile behind them: what the
// link's pacing costs on this machine now, as a reference taken in the same run.
double sendBareBytes(LineSession& session, const SettingsProfile& profile, int cameras) {
    QElapsedTimer clock;
    clock.start();
    for (int a = 1; a <= cameras; ++a) {
        const Addressing addressing{true, static_cast<std::uint8_t>(a)};
        FrameWriter writer = session.writer();
        for (const PendingWrite& w : profileCommands(profile)) {
            const std::uint8_t param = w.param.value_or(0);
            writer.SendAddressPrefix(addressing.address);
            writer.SendByte(w.code);
            writer.SendByte(param);
            writer.SendByte(checksum(w.code, param, addressing));
        }
        session.readSettings(addressing);
    }
    return clock.nsecsElapsed() / 1e9;
}

int benchApply(const std::vector<int>& speeds, int runs, int cameras) {
    const SettingsProfile profile = fullProfile();
    const int commands = static_cast<int>(profileCommands(profile).size());
    const double pauseMs = bench::measuredPauseMs();
    std::printf("the link's pause of more than 10 ms: %.3f ms on average now\n", pauseMs);
    std::printf(
        "Profile of %d settings applied to %d cameras, addressed, one paced line "
        "(RS-232, no RTS switching); %d runs\n",
        commands, cameras, runs);
    std::printf("%8s  %9s  %9s  %9s  %7s  %9s  %s\n", "baud", "floor s", "apply s", "bare s",
                "ratio", "apply/bare", "apply runs s");
    for (const int baud : speeds) {
        const auto bus = startBus(baud, cameras);
        if (!bus) {
            return 1;
        }
        const auto session = openSession(bus->device(), baud);
        if (!session) {
            return 1;
        }
        std::vector<double> times;
        std::vector<double> bare;
        std::string all;
        for (int run = 0; run < runs; ++run) {
            bare.push_back(sendBareBytes(*session, profile, cameras));
            QElapsedTimer clock;
            clock.start();
            int took = 0;
            for (int a = 1; a <= cameras; ++a) {
                const ProfileApplyResult r =
                    applyProfile(*session, profile, {true, static_cast<std::uint8_t>(a)});
                took += r.readback.settings && r.differences.empty() ? 1 : 0;
            }
            const double seconds = clock.nsecsElapsed() / 1e9;
            if (took != cameras) {
                std::fprintf(stderr, "run %d at %d: only %d of %d cameras took the profile\n",
                             run + 1, baud, took, cameras);
            }
            times.push_back(seconds);
            all += (all.empty() ? "" : " ") + std::to_string(seconds).substr(0, 6);
        }
        const bench::LineFloor lineFloor = profileFloor(commands, cameras, baud, pauseMs);
        const double floor = lineFloor.ms() / 1000.0;
        const double m = median(times);
        const double b = median(bare);
        std::printf("%8d  %9.3f  %9.3f  %9.3f  %7.3f  %9.3f  %s\n", baud, floor, m, b,
                    ratio(m, floor), ratio(m, b), all.c_str());
        std::printf("%8s  floor %s\n", "", lineFloor.parts().c_str());
    }
    return 0;
}

int benchProbe(int runs) {
    std::printf(
        "\nSpeed probe: camera at 921600 (paced), link at 9600, every speed tried; "
        "%d runs\n",
        runs);
    std::map<int, std::vector<double>> perSpeed;
    const auto bus = startBus(921600, 1);
    if (!bus) {
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        const auto session = openSession(bus->device(), 9600);
        if (!session) {
            return 1;
        }
        const ProbeOutcome outcome = probeSpeed(*session, lineSpeeds(), {}, {});
        if (outcome.end != ProbeEnd::Found || outcome.speed != 921600) {
            std::fprintf(stderr, "run %d: the probe did not find the camera\n", run + 1);
        }
        for (const SpeedTry& t : outcome.tries) {
            perSpeed[t.speed].push_back(static_cast<double>(t.elapsedMs));
        }
    }
    std::printf("%8s  %12s  %s\n", "baud", "median ms", "answer");
    for (const std::int32_t speed : lineSpeeds()) {
        std::printf("%8d  %12.0f  %s\n", speed, median(perSpeed[speed]),
                    speed == 921600 ? "yes" : "no");
    }
    return 0;
}

std::vector<int> readSpeeds(const char* text) {
    std::vector<int> out;
    std::string s(text);
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t comma = s.find(',', start);
        const std::string item =
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (const int v = std::atoi(item.c_str()); speedCode(v)) {
            out.push_back(v);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

}  // namespace

constexpr const char* kUsage =
    "usage: nocta-profile-bench [--runs N] [--speeds 9600,115200] [--cameras N]\n";

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    QCoreApplication app(argc, argv);
    int runs = 3;
    int cameras = 10;
    std::vector<int> speeds{9600, 115200};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--cameras" && i + 1 < argc) {
            cameras = std::clamp(std::atoi(argv[++i]), 1, 255);
        } else if (arg == "--speeds" && i + 1 < argc) {
            speeds = readSpeeds(argv[++i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::printf("load average: %s\n", bench::loadLine().c_str());
    if (const int rc = benchApply(speeds, runs, cameras); rc != 0) {
        return rc;
    }
    const int rc = benchProbe(runs);
    std::printf("load average: %s\n", bench::loadLine().c_str());
    return rc;
}
