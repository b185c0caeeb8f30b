/*
 * Opens the serial or network port the options name, reads a camera's settings over it, and turns
 * each failure into a message and an exit code. The session's link is built around a PortRouter,
 * which the explain methods ask, with the link's status, why an open failed. A readback with
 * implausible values loses its settings, but its bytes stay in the session's receive buffer.
 * explainMissingReply works from that buffer and the link status, so it must follow the readback
 * before any other exchange. openAndRead keeps this order for its callers.
 */
#include "cli_line.h"

#include "commands.h"
#include "config/ini_setup_store.h"
#include "exit_codes.h"
#include "link/link_logging.h"
#include "link/port_router.h"
#include "protocol/command_codes.h"

#include <QFileInfo>

#include <cstdio>
#include <span>

namespace nocta::cli {

// The temporary UTF-8 array lives until the end of the statement, so its pointer holds while
// fprintf runs.
void complain(const QString& text) {
    std::fprintf(stderr, "nocta-cli: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// With --device the setup file is not read, and the path itself serves as the port name. The link
// factory uses names_ and driver_ through `this`, so both must stay declared before session_.
CliLine::CliLine(const LineOptions& options)
    : options_(options),
      names_(options.device.isEmpty() ? IniSetupStore(options.config).portNames() : PortNames{}),
      portName_(options.device.isEmpty() ? options.port : options.device),
      session_([this] {
          auto driver = std::make_unique<PortRouter>(names_);
          // The plain pointer is kept before ownership moves into the link. It is valid only as
          // long as that link, and is set anew whenever the factory runs.
          driver_ = driver.get();
          auto link = std::make_unique<TSerialLink>(std::move(driver));
          link->setOnError(linkErrorLogger());
          return link;
      }) {
    session_.RS485Mode = options.rs485 ? 1 : 0;
}

CliLine::~CliLine() = default;

Addressing CliLine::addressing() const {
    return {options_.address.has_value(), options_.address.value_or(0)};
}

// A name that stands for itself is shown once, without brackets.
QString CliLine::portText() const {
    const QString path = names_.devicePath(portName_);
    return path == portName_ ? path : QStringLiteral("%1 (%2)").arg(portName_, path);
}

QString CliLine::device() const {
    return options_.device.isEmpty() ? names_.devicePath(portName_) : options_.device;
}

// Whichever step fails has already printed its message, so the caller only needs to return `code`.
std::optional<CameraSettings> CliLine::openAndRead(int& code) {
    code = open();
    if (code != kOk) {
        return std::nullopt;
    }
    const ReadbackResult result = readSettings();
    if (result.portClosed) {
        code = portStillOpen();
    } else if (!result.settings) {
        code = explainMissingReply(options_.speed);
    }
    return result.settings;
}

QString CliLine::cameraText(std::int32_t speed) const {
    if (options_.address) {
        return QStringLiteral("at address %1, %2 baud").arg(*options_.address).arg(speed);
    }
    return QStringLiteral("at %1 baud").arg(speed);
}

int CliLine::open() {
    if (session_.openPort(portName_, options_.speed)) {
        return kOk;
    }
    return explainOpenFailure();
}

// The text goes two ways: to standard error, and into openProblem_ for callers such as check that
// build their own status line.
void CliLine::openFailed(const QString& text) {
    openProblem_ = text;
    complain(text);
}

// Goes from the surest evidence to the weakest: a network port explains itself, then the link
// status tells a refused setting from a failed open, then the serial error and the device file
// decide.
int CliLine::explainOpenFailure() {
    const QString path = names_.devicePath(portName_);
    if (driver_ != nullptr && driver_->onNetwork()) {
        return explainNetworkFailure();
    }
    const TSerialLink* link = session_.link();
    // A status other than lsOpenFailed means the device did open, so the fault lies with the speed
    // or format.
    if (link != nullptr && link->status() != lsOpenFailed) {
        openFailed(QStringLiteral("%1 opened, but it refuses the line settings (%2 baud, 8N1)")
                       .arg(portText())
                       .arg(options_.speed));
        return kPortFailed;
    }
    const auto error =
        driver_ != nullptr ? driver_->serial().openError() : QSerialPort::UnknownError;
    const QFileInfo device(path);
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            openFailed(QStringLiteral("port %1 not found").arg(portText()));
            return kPortNotFound;
        case QSerialPort::PermissionError:
            // Qt says the same for a device in use and for a device we may not open.
            if (device.exists() && !(device.isReadable() && device.isWritable())) {
                openFailed(QStringLiteral("permission denied on %1: this user may not read and "
                                          "write it (its group is %2). Serial ports belong to the "
                                          "group dialout on Debian: join it with sudo usermod -aG "
                                          "dialout $USER, then log in again")
                               .arg(path, device.group().isEmpty() ? QStringLiteral("unknown")
                                                                   : device.group()));
                return kPermissionDenied;
            }
            openFailed(
                QStringLiteral("port %1 is busy: another program has it open").arg(portText()));
            return kPortBusy;
        case QSerialPort::OpenError:
            openFailed(QStringLiteral("port %1 is busy").arg(portText()));
            return kPortBusy;
        default:
            break;
    }
    // For the remaining errors a missing device file still gets the clearer "not found".
    if (!device.exists()) {
        openFailed(QStringLiteral("port %1 not found").arg(portText()));
        return kPortNotFound;
    }
    openFailed(QStringLiteral("cannot open port %1: not a serial port, or the system refused it")
                   .arg(portText()));
    return kPortFailed;
}

int CliLine::explainNetworkFailure() {
    const NetworkPortDriver& network = driver_->network();
    QString reason = network.openFailure();
    // No reason from the network driver means that the open did not fail there, which leaves the
    // line settings.
    if (reason.isEmpty()) {
        reason = QStringLiteral("%1 does not take the line settings (%2 baud, 8N1)")
                     .arg(portText())
                     .arg(options_.speed);
    } else if (portText() != names_.devicePath(portName_)) {
        reason = QStringLiteral("%1: %2").arg(portName_, reason);
    }
    using Failure = NetworkPortDriver::Failure;
    if (network.failure() == Failure::BadName) {
        // A name no server could have: the command line's fault, or the file's.
        openProblem_ = reason;
        return usageError(QString(), reason);
    }
    openFailed(reason);
    switch (network.failure()) {
        case Failure::NameNotFound:
        case Failure::Refused:
            return kPortNotFound;
        case Failure::InUse:
            return kPortBusy;
        default:
            return kPortFailed;
    }
}

// Only the settings are dropped; the buffer and link status stay as they were, so
// explainMissingReply can still name the bad value.
ReadbackResult CliLine::readSettings() {
    ReadbackResult result = session_.readSettings(addressing());
    if (result.settings &&
        !implausibleSetting(std::span(session_.RxBuf.data(), cmd::settingsReplySize)).isEmpty()) {
        result.settings.reset();
    }
    return result;
}

int CliLine::portStillOpen() {
    if (session_.linkOpen()) {
        return kOk;
    }
    complain(QStringLiteral("port %1 went away during the exchange").arg(portText()));
    return kPortFailed;
}

// The port is checked first, since a lost port would otherwise be reported as a silent camera.
// After that the link status separates a short reply, a full but wrong one, and none.
int CliLine::explainMissingReply(std::int32_t speed) {
    if (const int code = portStillOpen(); code != kOk) {
        return code;
    }
    const std::int32_t status = session_.link()->status();
    if (status == lsShortRead) {
        complain(QStringLiteral("bad reply from the camera %1: too short: a settings reply has %2 "
                                "bytes")
                     .arg(cameraText(speed))
                     .arg(cmd::settingsReplySize));
        return kBadReply;
    }
    if (status == lsOK) {
        // Show what did come, and what is wrong with it: the marker, or a value out of range.
        const std::span reply(session_.RxBuf.data(), cmd::settingsReplySize);
        QString bytes;
        for (const std::uint8_t b : reply) {
            // Two hex digits with a leading zero, so a byte of 5 prints as 05.
            bytes += QStringLiteral(" %1").arg(b, 2, 16, QLatin1Char('0'));
        }
        // The marker is tested first: without it the bytes may not be a settings reply at all, and
        // judging their values would mislead.
        const QString why =
            reply[0] != cmd::settingsMarker
                ? QStringLiteral("the first byte must be ff")
                : implausibleSetting(reply) + QStringLiteral(": no camera sends it");
        complain(QStringLiteral("bad reply from the camera %1: bytes%2 (%3)")
                     .arg(cameraText(speed), bytes, why));
        return kBadReply;
    }
    complain(
        QStringLiteral("no answer from the camera %1 on %2").arg(cameraText(speed), portText()));
    return kNoAnswer;
}

}  // namespace nocta::cli
