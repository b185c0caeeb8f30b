// Makes the recorded exchanges again: each one a run of the session's transactions against the
// virtual camera and its faults, logged as the panel logs its traffic (with every byte), beside
// it the camera's own account of what it took and the wire parser's decoding of the log.
//
//     nocta-wire-recorder [--dir DIR] [NAME...]     (all of them when no name is given)
//     nocta-wire-recorder --list
//
// A change of the parser that decodes a recording otherwise shows as a failing replay; after
// checking the new decoding by hand, record again (or edit the .events file) and commit both.
#include "camsim/camera_host.h"
#include "link/qt_serial_driver.h"
#include "link/serial_link.h"
#include "link/traffic_tap.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"
#include "session/bus_scan.h"
#include "session/frame_download.h"
#include "session/line_loopback.h"
#include "session/line_session.h"
#include "support/corpus_files.h"
#include "traffic/traffic_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace nocta {
namespace {

// A two-wire RS-485 bus seen from an adapter that does not suppress its own echo: every byte
// written comes back ahead of whatever the line brings.
class EchoingDriver final : public PortDriver {
public:
    // Takes over the real driver. Calls that have no bearing on the echo go straight through to
    // it.
    explicit EchoingDriver(std::unique_ptr<PortDriver> inner) : inner_(std::move(inner)) {}

    // Echo left from an earlier opening must not be read on the new one.
    bool open(const QString& name) override {
        echo_.clear();
        return inner_->open(name);
    }
    bool getState() override { return inner_->getState(); }
    bool setState(std::int32_t baudRate, std::uint8_t parity) override {
        return inner_->setState(baudRate, parity);
    }
    void setDtr(bool on) override { inner_->setDtr(on); }
    void setRts(bool on) override { inner_->setRts(on); }
    bool setTimeouts(const CommTimeouts& timeouts) override {
        return inner_->setTimeouts(timeouts);
    }
    // The echo stands for bytes already received, so a purge has to drop it along with the inner
    // driver's input.
    void purge() override {
        echo_.clear();
        inner_->purge();
    }
    // Only what the inner driver says it wrote comes back, also when the write failed part way.
    // The lower bound of 0 keeps a negative count from making a range that ends before it begins.
    bool write(const std::uint8_t* data, int count, int& written) override {
        const bool ok = inner_->write(data, count, written);
        echo_.insert(echo_.end(), data, data + std::max(written, 0));
        return ok;
    }
    void drain() override { inner_->drain(); }
    // Echo is handed out first and the line fills the rest. After a three-byte request, a read of
    // 9 gets 3 echoed bytes and asks the inner driver for 6.
    bool read(std::uint8_t* data, int count, int& got) override {
        got = 0;
        while (got < count && !echo_.empty()) {
            data[got++] = echo_.front();
            echo_.pop_front();
        }
        // A read that the echo fills must not go on to the inner driver, where it would ask for 0
        // bytes and take over that call's result.
        if (got == count) {
            return true;
        }
        int more = 0;
        const bool ok = inner_->read(data + got, count - got, more);
        got += std::max(more, 0);
        return ok;
    }
    void close() override {
        echo_.clear();
        inner_->close();
    }
    bool deviceLost() const override { return inner_->deviceLost(); }
    QString openFailure() const override { return inner_->openFailure(); }
    int readGapMs() const override { return inner_->readGapMs(); }
    // The waiting echo goes in front of what the inner driver drops, the order in which a read
    // would have given the bytes.
    Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) override {
        dropped.insert(dropped.end(), echo_.begin(), echo_.end());
        echo_.clear();
        return inner_->settle(wait, dropped);
    }
    qint64 msSinceLastByte() const override { return inner_->msSinceLastByte(); }
    void setReadIdle(std::function<bool()> idle) override { inner_->setReadIdle(std::move(idle)); }

private:
    std::unique_ptr<PortDriver> inner_;
    // Bytes written but not yet read back, oldest first.
    std::deque<std::uint8_t> echo_;
};

// Lets the Qt events that are waiting run while a long transaction holds this thread; the hooks
// below call it.
void pump() {
    QCoreApplication::processEvents();
}

// What a script asks for before the line opens. The speed is copied into the camera's baud by
// start(), so it is set here and not in the camera's own part. The echo is separate from rs485: a
// script may have the mode without it.
struct Setup {
    camsim::CameraConfig camera{};
    camsim::FaultPlan faults{};
    int speed = 115200;
    bool rs485 = false;
    bool echo = false;
};

// One recording: the camera, the session on its line, the log copied to NAME.log.
class Recording {
public:
    // Opens nothing yet. start() must succeed before any other call, as it makes the camera and
    // the session the others use.
    Recording(const QString& dir, const QString& name, Setup setup)
        : dir_(dir), name_(name), setup_(std::move(setup)) {
        log_.setEveryByte(true);
    }

    // The order matters: the camera first, as its link path is what the driver opens; then the
    // log's file copy, so that the opening of the port is already in it; then the session. On
    // failure error says why, and the caller drops the recording.
    bool start(QString& error) {
        setup_.faults.pace = true;
        setup_.camera.baud = setup_.speed;
        camsim::HostOptions options;
        // The link lies in this recording's own temporary directory, so recordings do not meet on
        // one path.
        options.linkPath = work_.filePath(QStringLiteral("cam")).toStdString();
        options.camera = setup_.camera;
        options.faults = setup_.faults;
        camera_ = std::make_unique<camsim::CameraHost>(options);
        std::string why;
        if (!camera_->start(&why)) {
            error = QString::fromStdString(why);
            return false;
        }
        // Nothing of a former run may be left in the log, since finish() decodes the whole file.
        QFile::remove(logPath());
        if (!log_.copyToFile(logPath(), error)) {
            return false;
        }
        const QString device = QString::fromStdString(camera_->linkPath());
        // The session calls this to make its link. The tap lies outside the echoing driver, so
        // echoed bytes are logged as read, just as a real adapter would deliver them. The name
        // COM1 is mapped to the camera's link, which keeps the temporary path out of the port
        // name; the corpus test opens its decoder under the same name.
        session_ = std::make_unique<LineSession>([this, device] {
            std::unique_ptr<PortDriver> driver = std::make_unique<QtSerialDriver>(
                PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), device}}));
            if (setup_.echo) {
                driver = std::make_unique<EchoingDriver>(std::move(driver));
            }
            return std::make_unique<TSerialLink>(
                std::make_unique<TrafficTap>(std::move(driver), log_));
        });
        // Set before the port opens, so that no part of the recording runs in the other mode.
        session_->RS485Mode = setup_.rs485 ? 1 : 0;
        if (!session_->openPort(QStringLiteral("COM1"), setup_.speed)) {
            error = QStringLiteral("the port did not open");
            return false;
        }
        return true;
    }

    // Valid from a successful start() until finish(), which destroys the session.
    LineSession& session() { return *session_; }
    camsim::CameraHost& camera() { return *camera_; }
    // Replaces the whole plan, so an empty one ends all faults. Pacing is set again each time
    // because the new plan would otherwise switch it back to its own value.
    void faults(camsim::FaultPlan plan) {
        plan.pace = true;
        camera_->setFaults(plan);
    }

    // Puts the setting among the pending ones and runs one tick of the session to send it.
    void command(std::uint8_t code, std::uint8_t param, Addressing addressing) {
        session_->pending().set(code, param);
        session_->tick(addressing);
    }
    void readback(Addressing addressing) { session_->readSettings(addressing); }
    // Counts the blocks as they are painted and asks for a stop once stopAfter is reached. The
    // hooks hold the counter by reference, so they must not outlive this call.
    void frame(Addressing addressing, int stopAfter) {
        int blocks = 0;
        DownloadHooks hooks;
        hooks.pump = pump;
        hooks.stopRequested = [&] { return blocks >= stopAfter; };
        hooks.paint = [&](int, std::span<const std::uint8_t, kBlockPixels>) { ++blocks; };
        runFrameDownload(
            *session_, [addressing] { return addressing; }, [] { return 0; }, hooks);
    }
    void loopback() {
        TransactionHooks hooks;
        hooks.pump = pump;
        runLoopbackTest(*session_, hooks);
    }
    void changeSpeed(std::int32_t from, std::int32_t to, Addressing addressing) {
        session_->changeSpeed(session_->begin(), from, to, addressing);
    }
    void scan(int from, int to) {
        ScanHooks hooks;
        hooks.pump = pump;
        runBusScan(*session_, ScanRange{{from, to}, 100}, hooks);
    }

    // Closes the line, lets the camera take the last bytes in, and writes NAME.events.
    bool finish(QString& error) {
        // The session is closed and destroyed before the file copy stops, so that the closing
        // still reaches the log.
        session_->close();
        session_.reset();
        log_.stopFileCopy();
        QThread::msleep(300);
        // The camera's account is taken after the pause, when the last bytes are in, and copied
        // before the camera stops.
        const std::vector<camsim::AcceptedFrame> took = camera_->accepted();
        const std::vector<camsim::ReceivedByte> received = camera_->received();
        const camsim::CameraStats stats = camera_->stats();
        camera_->stop();

        test::CameraAccount account;
        for (const auto& f : took) {
            account.took.push_back({f.code, f.param, f.prefixed});
        }
        account.ignored = stats.ignoredFrames;
        account.dropped = stats.droppedFrames;
        // Joins neighbouring garbled bytes into ranges with both ends included. Garbled bytes at
        // 4, 5, 6 and 9 become (4, 6) and (9, 9).
        for (int i = 0; i < static_cast<int>(received.size()); ++i) {
            if (!received[static_cast<std::size_t>(i)].garbled) {
                continue;
            }
            if (!account.garbled.empty() && account.garbled.back().second == i - 1) {
                account.garbled.back().second = i;
            } else {
                account.garbled.emplace_back(i, i);
            }
        }
        // The log is read back from disk, so the events are decoded from the very text that the
        // replay will read.
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return false;
        }
        const auto decoding = test::decodeRecording(QString::fromUtf8(file.readAll()), error);
        if (!decoding) {
            return false;
        }
        return test::writeEvents(dir_ + QLatin1Char('/') + name_ + QStringLiteral(".events"),
                                 account, decoding->events, error);
    }

private:
    QString logPath() const { return dir_ + QLatin1Char('/') + name_ + QStringLiteral(".log"); }

    QString dir_;
    QString name_;
    Setup setup_;
    // Members are destroyed from the last to the first: the session goes before the camera it
    // talks to, and both before the log its tap writes to and the directory that holds the link.
    // Keep this order when adding members.
    QTemporaryDir work_;
    TrafficLog log_;
    std::unique_ptr<camsim::CameraHost> camera_;
    std::unique_ptr<LineSession> session_;
};

constexpr Addressing kPlain{};
// Addressing switched on, for the given address. Scripts that need an address with the switch off
// spell it out as Addressing{false, 5}.
constexpr Addressing at(std::uint8_t address) {
    return {true, address};
}

// A plan with a single fault, written as the camera simulator's text form. For two at once, add
// the second to the returned plan.
camsim::FaultPlan fault(const char* spec) {
    camsim::FaultPlan plan;
    camsim::addFault(plan, spec);
    return plan;
}

// The name serves as the file name, the argument on the command line and, through the corpus test,
// part of a test name.
struct Script {
    const char* name;
    Setup setup;
    std::function<void(Recording&)> run;
};

// Each script runs on its own camera and line, so none depends on what another left behind. A new
// entry is replayed by the corpus test as soon as its two files are in the directory.
std::vector<Script> scripts() {
    using namespace cmd;
    return {
        {"readbacks",
         {},
         [](Recording& r) {
             // A reading before any command gives the settings to compare with the one after the
             // commands.
             r.readback(kPlain);
             r.command(cmdExposure, 5, kPlain);
             r.command(cmdGain, 100, kPlain);
             r.command(cmdTitlesOn, 100, kPlain);  // the code alone: the parameter stays
             r.command(cmdNightFields, 0x88, kPlain);
             r.readback(kPlain);
             // Each call replaces the fault before it, so the bad replies come one kind at a time.
             r.faults(fault("marker=0xFE"));
             r.readback(kPlain);
             r.faults(fault("short-settings=5"));
             r.readback(kPlain);
             r.faults(fault("garbage=3"));
             r.readback(kPlain);
             r.faults(fault("silent"));
             r.readback(kPlain);
             // An ordinary reading after the silent one shows the line in use again.
             r.faults({});
             r.readback(kPlain);
         }},
        {"addressed-rs485",
         {.camera = {.address = 5, .neighbours = {7}}, .rs485 = true},
         [](Recording& r) {
             r.readback(kPlain);
             r.command(cmdAddressModeOn, 1, at(5));
             r.readback(at(5));
             r.command(cmdExposure, 7, at(5));
             // Address 7 is the neighbour set up above; 9 in the next reading belongs to no camera
             // here, so the recording holds a request without an owner.
             r.readback(at(7));
             r.readback(at(9));
             r.command(cmdFindAddress, 1, at(5));
             r.command(cmdAddressModeOff, 1, Addressing{false, 5});
             r.readback(kPlain);
         }},
        {"frame-stall-flood",
         {},
         [](Recording& r) {
             r.faults(fault("stall=2:300"));
             r.frame(kPlain, 4);
             // A reading after each stopped frame records how the line goes on once the disturbed
             // download is over.
             r.readback(kPlain);
             r.faults(fault("flood=2:1500"));
             r.frame(kPlain, 4);
             r.readback(kPlain);
         }},
        {"frame-addressed-resend-stop",
         {.camera = {.address = 3}, .speed = 921600},
         [](Recording& r) {
             r.command(cmdAddressModeOn, 1, at(3));
             // Both faults go into one plan, as a second call of faults() would take the first
             // away.
             camsim::FaultPlan plan = fault("bad-sum=1");
             camsim::addFault(plan, "short-block=2");
             r.faults(plan);
             r.frame(at(3), 3);
             r.command(cmdAddressModeOff, 1, Addressing{false, 3});
         }},
        {"loopback",
         {},
         [](Recording& r) {
             r.loopback();
             r.faults(fault("bad-echo=2"));
             r.loopback();
             r.faults(fault("no-final-echo"));
             r.loopback();
         }},
        {"speed-change",
         {.speed = 9600},
         [](Recording& r) {
             r.readback(kPlain);
             // Each change starts from the speed the last one asked for and is followed by a
             // reading, which records whether the two sides still understand each other.
             r.changeSpeed(9600, 115200, kPlain);
             r.readback(kPlain);
             r.changeSpeed(115200, 921600, kPlain);
             r.readback(kPlain);
             // From here the camera has a fault, so the last change and its reading record a
             // change that goes wrong.
             r.faults(fault("keep-speed"));
             r.changeSpeed(921600, 9600, kPlain);
             r.readback(kPlain);
         }},
        {"bus-scan",
         {.camera = {.address = 3, .neighbours = {5}}},
         [](Recording& r) { r.scan(0, 7); }},
        {"rs485-echo",
         {.rs485 = true, .echo = true},
         [](Recording& r) {
             // With the echo on, a reading, a command, a frame and a loop-back each record the
             // PC's bytes coming back ahead of the camera's.
             r.readback(kPlain);
             r.command(cmdExposure, 5, kPlain);
             r.frame(kPlain, 1);
             r.loopback();
         }},
    };
}

}  // namespace
}  // namespace nocta

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString dir = QStringLiteral(NOCTA_CORPUS_DIR);
    const auto all = nocta::scripts();
    // Answered before the other arguments are looked at, and before any directory is made.
    if (args.contains(QStringLiteral("--list"))) {
        for (const auto& s : all) {
            std::printf("%s\n", s.name);
        }
        return 0;
    }
    if (const qsizetype i = args.indexOf(QStringLiteral("--dir")); i >= 0) {
        // True when --dir is the last argument and has no value behind it.
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "--dir needs a directory\n");
            return 2;
        }
        dir = args[i + 1];
        // Takes out the option and its value, so that what remains is names only.
        args.remove(i, 2);
    }
    // All names are checked before the first recording starts, so a mistyped one ends the run with
    // no file touched. An unknown option ends here as well, taken for a name.
    for (const QString& wanted : args) {
        if (std::none_of(all.begin(), all.end(),
                         [&](const auto& s) { return wanted == QLatin1String(s.name); })) {
            std::fprintf(stderr, "no recording named %s (see --list)\n", qPrintable(wanted));
            return 2;
        }
    }
    QDir().mkpath(dir);
    int failed = 0;
    // Goes by the order of the scripts, not of the arguments, so a name given twice is still
    // recorded once.
    for (const auto& script : all) {
        if (!args.isEmpty() && !args.contains(QLatin1String(script.name))) {
            continue;
        }
        nocta::Recording recording(dir, QLatin1String(script.name), script.setup);
        QString error;
        if (!recording.start(error)) {
            std::fprintf(stderr, "%s: %s\n", script.name, qPrintable(error));
            // A failed recording is counted and the rest still run.
            ++failed;
            continue;
        }
        script.run(recording);
        if (!recording.finish(error)) {
            std::fprintf(stderr, "%s: %s\n", script.name, qPrintable(error));
            ++failed;
            continue;
        }
        std::printf("%s: recorded in %s\n", script.name, qPrintable(dir));
    }
    // 0 when every chosen recording was made, 1 when at least one failed; 2 is kept for wrong
    // arguments.
    return failed == 0 ? 0 : 1;
}
