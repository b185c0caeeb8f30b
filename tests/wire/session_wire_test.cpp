// The line session with no window at all, against the virtual camera on a pseudo-terminal: the
// readback and the send cycle work for a program that has no widgets.
#include "camsim/camera_host.h"
#include "link/link_factory.h"
#include "session/line_session.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nocta::test {
namespace {

class SessionWire : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(qApp->metaObject()->className(), std::string("QCoreApplication"));
        camsim::HostOptions options;
        // The port's lock file is named after the device's base name: one per test directory.
        devicePath_ = dir_.filePath(QFileInfo(dir_.path()).fileName() + "-cam");
        options.linkPath = devicePath_.toStdString();
        options.camera.address = 5;
        camera_ = std::make_unique<camsim::CameraHost>(std::move(options));
        std::string error;
        ASSERT_TRUE(camera_->start(&error)) << error;
    }

    QTemporaryDir dir_;
    QString devicePath_;
    std::unique_ptr<camsim::CameraHost> camera_;
    LineSession session_{[this] {
        return createSerialLink(
            PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), devicePath_}}));
    }};
};

TEST_F(SessionWire, ReadsSettingsAndSendsCommandsWithoutWindows) {
    camsim::CameraState state = camera_->state();
    state.exposure = 7;
    state.gain = 100;
    camera_->setState(state);
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));

    const ReadbackResult result = session_.readSettings({true, 5});
    ASSERT_FALSE(result.portClosed);
    ASSERT_TRUE(result.settings) << "link status " << session_.link()->status();
    EXPECT_EQ(result.settings->exposure, 7);
    EXPECT_EQ(result.settings->gain, 100);

    session_.pending().set(192, 3);
    const auto outcome = session_.tick({true, 5});
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failed);
    EXPECT_EQ(outcome->label, "Port $C0+$03+$C8");
    ASSERT_TRUE(waitUntil([this] { return camera_->state().exposure == 3; }));
    EXPECT_FALSE(session_.tick({true, 5})) << "nothing new is pending";
}

TEST_F(SessionWire, ClosedSessionNeitherOpensNorSends) {
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    session_.close();
    EXPECT_EQ(session_.link(), nullptr);
    EXPECT_FALSE(session_.openPort(QStringLiteral("COM1"), 9600));
    EXPECT_TRUE(session_.readSettings({}).portClosed);
    session_.pending().set(192, 3);
    EXPECT_FALSE(session_.tick({}));
    EXPECT_TRUE(camera_->received().empty());
}

}  // namespace
}  // namespace nocta::test
