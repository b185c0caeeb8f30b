#pragma once

// The virtual camera on a pseudo-terminal as the tests, the benchmarks and the screenshot tools
// start it: behind a link, with its config (speed, address, cameras beside it on the bus) and the
// faults it makes, pacing at the line's own rate among them.
#include "camsim/camera_host.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace nocta::test {

// The faults `faults` with the camera's bytes leaving at the line's own rate.
inline camsim::FaultPlan paced(camsim::FaultPlan faults = {}) {
    faults.pace = true;
    return faults;
}

// A camera serving behind the link `link`, its log lines to `log` on its thread if given. One
// that cannot start comes back stopped, with `error` saying why (empty when it started): a test
// that goes on past the failure fails on its own checks, not on a null camera.
inline std::unique_ptr<camsim::CameraHost> startCameraAt(const QString& link,
                                                         camsim::CameraConfig config,
                                                         camsim::FaultPlan faults,
                                                         std::string& error,
                                                         camsim::VirtualCamera::LogSink log = {}) {
    camsim::HostOptions options;
    options.linkPath = link.toStdString();
    options.camera = std::move(config);
    options.faults = std::move(faults);
    options.log = std::move(log);
    auto camera = std::make_unique<camsim::CameraHost>(std::move(options));
    error.clear();
    if (!camera->start(&error) && error.empty()) {
        error = "the virtual camera did not start";
    }
    return camera;
}

// A fresh directory with one virtual camera behind a link in it.
class CameraRig {
public:
    // The camera behind device(): a link named after the directory, so that the serial port's
    // lock, named after the device, is this rig's own. False with error() when it cannot start.
    bool startCamera(camsim::CameraConfig config = {}, camsim::FaultPlan faults = {},
                     camsim::VirtualCamera::LogSink log = {}) {
        return startLinked(defaultDevice(), std::move(config), std::move(faults), std::move(log));
    }

    // The camera as COM1 in the directory, Nocta.ini pointing there and the directory made the
    // working directory: where the program's windows start. `moreIni` follows the COM1 line of
    // [Ports] (more ports, a [Setup] section). Says on stderr why it could not start.
    bool start(const QByteArray& moreIni = {}, camsim::CameraConfig camera = {},
               camsim::FaultPlan faults = {}, camsim::VirtualCamera::LogSink log = {}) {
        if (!startLinked(path(QStringLiteral("COM1")), std::move(camera), std::move(faults),
                         std::move(log))) {
            std::fprintf(stderr, "cannot start the virtual camera: %s\n", error_.c_str());
            return false;
        }
        QFile ini(path(QStringLiteral("Nocta.ini")));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[Ports]\nCOM1=" + device_.toUtf8() + "\n" + moreIni) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini.fileName()));
            return false;
        }
        ini.close();
        QDir::setCurrent(dir_.path());
        return true;
    }

    camsim::CameraHost& camera() { return *camera_; }
    const camsim::CameraHost& camera() const { return *camera_; }
    // Stops the camera and takes its link away, as when a device is unplugged.
    void stopCamera() { camera_->stop(); }

    // The link the camera is reached by (before a start, where startCamera() puts it).
    const QString& device() const { return device_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    const std::string& error() const { return error_; }

private:
    QString defaultDevice() const {
        return path(QFileInfo(dir_.path()).fileName() + QStringLiteral("-cam"));
    }

    bool startLinked(const QString& link, camsim::CameraConfig config, camsim::FaultPlan faults,
                     camsim::VirtualCamera::LogSink log) {
        if (!dir_.isValid()) {
            error_ = "no temporary directory: " + dir_.errorString().toStdString();
            return false;
        }
        camera_.reset();  // its link goes before the next camera's is made
        device_ = link;
        camera_ = startCameraAt(link, std::move(config), std::move(faults), error_, std::move(log));
        return error_.empty();
    }

    QTemporaryDir dir_;
    QString device_ = defaultDevice();
    // Until a camera starts, one that never did: a test that goes on past a failed start fails
    // on its checks, not on a null camera.
    std::unique_ptr<camsim::CameraHost> camera_ = std::make_unique<camsim::CameraHost>();
    std::string error_;
};

// Waits until the main window's start-up readback has armed the send cycle. Says on stderr
// when it does not.
inline bool waitForStartupReadback(const QObject& main) {
    const auto* outTimer = main.findChild<QTimer*>("OutTimer");
    if (outTimer == nullptr || !waitUntil([&] { return outTimer->isActive(); })) {
        std::fprintf(stderr, "no readback\n");
        return false;
    }
    return true;
}

}  // namespace nocta::test
