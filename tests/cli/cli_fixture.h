#pragma once

// nocta-cli run as a program against the virtual camera on a pseudo-terminal in a fresh
// directory: what it prints and its exit status.
#include "support/camera_rig.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace nocta::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline std::ostream& operator<<(std::ostream& os, const CliRun& r) {
    return os << "exit " << r.exitCode << "\nstdout:\n"
              << r.out.toStdString() << "stderr:\n"
              << r.err.toStdString();
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    camsim::CameraHost& startCamera(camsim::CameraConfig config = {},
                                    const camsim::FaultPlan& faults = {}) {
        // A link of its own in each test directory; the port's lock file is named after the pty
        // behind it.
        device_ = dir_.filePath(QFileInfo(dir_.path()).fileName() + "-cam");
        camera_.reset();  // its link goes before the next camera's is made
        std::string error;
        camera_ = startCameraAt(device_, std::move(config), faults, error);
        EXPECT_TRUE(error.empty()) << error;
        return *camera_;
    }

    // Starts the program on the camera's device with `args`.
    void launch(QProcess& process, const QStringList& args) {
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(NOCTA_CLI_EXE), QStringList{"--device", device_} + args);
        ASSERT_TRUE(process.waitForStarted());
    }

    CliRun run(const QStringList& args) {
        QProcess process;
        launch(process, args);
        return finish(process);
    }

    static CliRun finish(QProcess& process) {
        CliRun r;
        EXPECT_TRUE(process.waitForFinished(60'000));
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    QTemporaryDir dir_;
    QString device_;
    std::unique_ptr<camsim::CameraHost> camera_;
};

}  // namespace nocta::test
