#pragma once

// nocta-cli run as a program against the virtual camera on a pseudo-terminal in a fresh
// directory: what it prints and its exit status.
#include "support/camera_rig.h"
#include "support/cli_run.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace nocta::test {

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

    static CliRun finish(QProcess& process) { return finishCli(process, 60'000); }

    QTemporaryDir dir_;
    QString device_;
    std::unique_ptr<camsim::CameraHost> camera_;
};

}  // namespace nocta::test
