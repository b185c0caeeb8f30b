// A camera on a pty and a termios client on its slave, with the exchange helpers the pty tests
// share. "No reply" is proven without sleeping: once the camera has read a request, any reply
// has already been queued, so its count of produced bytes must not have moved.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "camsim/camera_host.h"
#include "camsim/wire_codes.h"
#include "slave_line.h"
#include "support/wait.h"

namespace nocta::camsim::test {

class CameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nocta-camsim-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        link_ = dir_ + "/COM1";
    }

    void TearDown() override {
        line_.reset();
        host_.reset();
        std::filesystem::remove_all(dir_);
    }

public:
    // Starts the camera and opens the client's end through the link.
    void startCamera(const CameraConfig& config = {}, const FaultPlan& faults = {}) {
        host_ = std::make_unique<CameraHost>(HostOptions{
            .linkPath = link_, .camera = config, .faults = faults, .log = [this](const auto& line) {
                const std::lock_guard lock(logMutex_);
                log_.push_back(line);
            }});
        std::string error;
        ASSERT_TRUE(host_->start(&error)) << error;
        line_ = std::make_unique<SlaveLine>(link_, config.baud);
        ASSERT_TRUE(line_->isOpen());
    }

    std::uint64_t produced() const { return host_->stats().bytesQueued; }

    // Sends bytes and returns once the camera has read every one of them.
    void deliver(const Bytes& bytes, bool paced = false) {
        const auto before = host_->received().size();
        if (paced) {
            line_->sendPaced(bytes, std::chrono::milliseconds(10));
        } else {
            line_->send(bytes);
        }
        ASSERT_TRUE(nocta::test::waitUntil([&] {
            return host_->received().size() >= before + bytes.size();
        })) << "the camera did not read what was sent";
    }

    // Sends `request` and checks that the camera answers exactly `reply`, and nothing more.
    void exchange(const Bytes& request, const Bytes& reply, bool paced = false) {
        const auto before = produced();
        deliver(request, paced);
        EXPECT_EQ(produced() - before, reply.size())
            << "the camera produced other bytes" << cameraLog();
        if (!reply.empty()) {
            EXPECT_EQ(line_->read(reply.size()), reply) << cameraLog();
        }
    }

    // The camera's last log lines, to tell what it made of the bytes when a check fails.
    std::string cameraLog() const {
        const std::lock_guard lock(logMutex_);
        std::string text = "\ncamera log:";
        const std::size_t from = log_.size() > 12 ? log_.size() - 12 : 0;
        for (std::size_t i = from; i < log_.size(); ++i) {
            text += "\n  " + log_[i];
        }
        return text;
    }

    // Block k (1..72) of the camera's current picture, with its sum.
    Bytes block(int k) const {
        const Picture picture = host_->currentPicture();
        const auto first = picture.begin() + static_cast<std::ptrdiff_t>(k - 1) * kBlockPixels;
        Bytes bytes(first, first + kBlockPixels);
        unsigned sum = 0;
        for (const auto b : bytes) {
            sum += b;
        }
        bytes.push_back(static_cast<std::uint8_t>(sum));
        return bytes;
    }

    static Bytes loopbackFrame(std::uint8_t pattern) {
        Bytes bytes(kLoopbackLength, pattern);
        bytes.back() = 0x20;
        return bytes;
    }

    std::string dir_;
    std::string link_;
    std::unique_ptr<CameraHost> host_;
    std::unique_ptr<SlaveLine> line_;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace nocta::camsim::test
