#pragma once

// A virtual camera as COM1 in a fresh directory, with Nocta.ini pointing there, made the working
// directory: what the screenshot tools and benchmarks start the program's windows in.
#include "camsim/camera_host.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace nocta::test {

class CameraRig {
public:
    // `moreIni` follows the COM1 line of [Ports] (more ports, a [Setup] section). Says on
    // stderr why it could not start.
    bool start(const QByteArray& moreIni = {}, camsim::CameraConfig camera = {}) {
        camsim::HostOptions options;
        options.linkPath = dir_.filePath("COM1").toStdString();
        options.camera = std::move(camera);
        camera_ = std::make_unique<camsim::CameraHost>(std::move(options));
        std::string error;
        if (!camera_->start(&error)) {
            std::fprintf(stderr, "cannot start the virtual camera: %s\n", error.c_str());
            return false;
        }
        QFile ini(dir_.filePath("Nocta.ini"));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[Ports]\nCOM1=" + dir_.filePath("COM1").toUtf8() + "\n" + moreIni) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini.fileName()));
            return false;
        }
        ini.close();
        QDir::setCurrent(dir_.path());
        return true;
    }

    camsim::CameraHost& camera() { return *camera_; }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<camsim::CameraHost> camera_;
};

// Waits until the main window's start-up readback has armed the send cycle. Says on stderr
// when it does not.
inline bool waitForStartupReadback(const QWidget& main) {
    const auto* outTimer = main.findChild<QTimer*>("OutTimer");
    if (outTimer == nullptr || !waitUntil([&] { return outTimer->isActive(); })) {
        std::fprintf(stderr, "no readback\n");
        return false;
    }
    return true;
}

}  // namespace nocta::test
