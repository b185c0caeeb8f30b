// The bus scan as a session transaction, with no window: several virtual cameras behind one
// pseudo-terminal, each answering its own address.
#include "link/qt_serial_driver.h"
#include "session/bus_scan.h"
#include "session/line_session.h"
#include "support/camera_rig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace nocta::test {
namespace {

// The real driver, with a record of every read constant the link asked for.
class ReadConstantDriver final : public PortDriver {
public:
    // Takes over the inner driver but merely refers to the list, which must outlive this object.
    ReadConstantDriver(std::unique_ptr<PortDriver> inner, std::vector<int>& constants)
        : inner_(std::move(inner)), constants_(constants) {}

    bool open(const QString& name) override { return inner_->open(name); }
    bool getState() override { return inner_->getState(); }
    bool setState(std::int32_t baud, std::uint8_t parity) override {
        return inner_->setState(baud, parity);
    }
    void setDtr(bool on) override { inner_->setDtr(on); }
    void setRts(bool on) override { inner_->setRts(on); }
    bool setTimeouts(const CommTimeouts& t) override {
        // Noted before the call is passed on, so the list holds what was asked for, in order,
        // whether or not the inner driver accepts it.
        constants_.push_back(t.ReadTotalTimeoutConstant);
        return inner_->setTimeouts(t);
    }
    void purge() override { inner_->purge(); }
    bool write(const std::uint8_t* data, int count, int& written) override {
        return inner_->write(data, count, written);
    }
    void drain() override { inner_->drain(); }
    bool read(std::uint8_t* data, int count, int& got) override {
        return inner_->read(data, count, got);
    }
    void close() override { inner_->close(); }
    bool deviceLost() const override { return inner_->deviceLost(); }

private:
    std::unique_ptr<PortDriver> inner_;
    std::vector<int>& constants_;
};

class BusScan : public ::testing::Test {
protected:
    // Cameras at `first` and `others` on one line, and the session's port open on it.
    void startBus(std::uint8_t first, std::vector<std::uint8_t> others,
                  const camsim::FaultPlan& faults = {}) {
        // One host plays all the cameras: `first` is its own address, the others are its
        // neighbours. State and faults set through camera_ or `faults` touch the first alone.
        camsim::CameraConfig config;
        config.address = first;
        config.neighbours = std::move(others);
        // A failed ASSERT in here leaves startBus() but not the test that called it.
        ASSERT_TRUE(rig_.startCamera(config, faults)) << rig_.error();
        camera_ = &rig_.camera();
        ASSERT_TRUE(session_.openPort(rig_.device(), 9600));
        // Drops the constants set while the port was opened, so the tests see just those of the
        // scan.
        constants_.clear();
    }

    static std::vector<int> addresses(const ScanOutcome& outcome) {
        std::vector<int> out;
        for (const FoundCamera& c : outcome.found) {
            out.push_back(c.address);
        }
        return out;
    }

    CameraRig rig_;
    camsim::CameraHost* camera_ = nullptr;
    std::vector<int> constants_;
    // Declared last and so destroyed first: its link holds a driver that writes to constants_ and
    // has the rig's device open, and both must still be there when it goes.
    LineSession session_{[this] {
        return std::make_unique<TSerialLink>(
            std::make_unique<ReadConstantDriver>(std::make_unique<QtSerialDriver>(), constants_));
    }};
};

TEST_F(BusScan, FindsExactlyTheCamerasOnTheLineAndRestoresTheReadConstant) {
    startBus(7, {3});
    camsim::CameraState state = camera_->state();
    state.exposure = 11;
    // Gives camera 7 an exposure its neighbour at 3 does not share, so the two replies can be told
    // apart.
    camera_->setState(state);

    std::vector<int> asked;
    std::vector<int> reported;
    ScanHooks hooks;
    // Called before an address is asked, so `done` counts the addresses already finished: 0 on the
    // first call, 9 on the tenth. The range 0 to 9 includes both ends, which makes the total 10.
    hooks.progress = [&](int address, int done, int total) {
        asked.push_back(address);
        EXPECT_EQ(done, static_cast<int>(asked.size()) - 1);
        EXPECT_EQ(total, 10);
    };
    hooks.found = [&](const FoundCamera& c) { reported.push_back(c.address); };
    // First address, last address and the time-out in milliseconds for each one.
    const ScanOutcome outcome = runBusScan(session_, {0, 9, 30}, hooks);

    EXPECT_EQ(outcome.end, ScanEnd::Complete);
    EXPECT_EQ(outcome.asked, 10);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Results come in the order of asking, so found[0] is camera 3 and found[1] is camera 7,
    // though 7 is the rig's first. A wrong count stops the test before those are indexed.
    ASSERT_EQ(addresses(outcome), (std::vector<int>{3, 7}));
    EXPECT_EQ(reported, (std::vector<int>{3, 7}));
    EXPECT_EQ(outcome.found[1].settings.exposure, 11) << "each camera answers with its own";
    EXPECT_EQ(outcome.found[0].settings.exposure, 0);
    EXPECT_TRUE(outcome.garbled.empty());

    // front() and back() of an empty vector are undefined, so this one is fatal.
    ASSERT_FALSE(constants_.empty());
    EXPECT_EQ(constants_.front(), 30) << "each address gets the scan's own time-out";
    EXPECT_EQ(constants_.back(), 100) << "the standing read constant is back";
    EXPECT_EQ(camera_->stats().settingsReplies, 1) << "the first camera answered once";
}

TEST_F(BusScan, StopsBetweenAddressesWhenAsked) {
    startBus(1, {});
    ScanHooks hooks;
    int asked = 0;
    hooks.progress = [&](int, int, int) { ++asked; };
    // True once three addresses have been announced. Addresses 0, 1 and 2 are then finished and 3
    // is not begun, so the camera at 1 is still reported.
    hooks.stopRequested = [&] { return asked == 3; };
    const ScanOutcome outcome = runBusScan(session_, {0, 255, 20}, hooks);
    EXPECT_EQ(outcome.end, ScanEnd::Stopped);
    EXPECT_EQ(outcome.asked, 3);
    EXPECT_EQ(addresses(outcome), (std::vector<int>{1}));
    // The standing constant comes back after a stopped scan too.
    EXPECT_EQ(constants_.back(), 100);
}

TEST_F(BusScan, ReportsAnAddressWhoseReplyIsWrong) {
    camsim::FaultPlan faults;
    // A good settings reply starts with FFh. With FEh there the address goes to `garbled` instead
    // of `found`, and the scan carries on to the camera at 4.
    faults.settingsMarker = 0xFE;  // the first camera's replies only
    startBus(2, {4}, faults);
    const ScanOutcome outcome = runBusScan(session_, {0, 5, 30}, {});
    EXPECT_EQ(addresses(outcome), (std::vector<int>{4}));
    EXPECT_EQ(outcome.garbled, (std::vector<std::uint8_t>{2}));
}

TEST_F(BusScan, AReplyWithValuesNoCameraSendsIsNoCamera) {
    startBus(2, {4});
    auto state = camera_->state();
    // The reply is well formed and only its value is out of range, so the address is listed under
    // `implausible` with a reason, not under `garbled`.
    state.exposure = 200;  // the first camera's reply only
    camera_->setState(state);
    const ScanOutcome outcome = runBusScan(session_, {0, 5, 30}, {});
    EXPECT_EQ(addresses(outcome), (std::vector<int>{4}));
    ASSERT_EQ(outcome.implausible.size(), 1u);
    EXPECT_EQ(outcome.implausible[0].address, 2);
    EXPECT_EQ(outcome.implausible[0].why, "exposure 200 is out of 0..15");
}

TEST_F(BusScan, ClosedPortSendsNothing) {
    startBus(1, {});
    // Closes the link beneath the session after startBus() has opened it. The scan must notice
    // before its first address: none counted as asked, and no byte at the camera.
    session_.link()->Close();
    const ScanOutcome outcome = runBusScan(session_, {0, 9, 30}, {});
    EXPECT_EQ(outcome.end, ScanEnd::PortClosed);
    EXPECT_EQ(outcome.asked, 0);
    EXPECT_TRUE(camera_->received().empty());
}

}  // namespace
}  // namespace nocta::test
