// Runs a VirtualCamera on the master side of a pseudo-terminal, in a thread of its own.
//
// Link the CMake target nocta_camsim. Typical use in a test:
//
//     nocta::camsim::CameraHost camera({.linkPath = dir + "/COM1"});
//     ASSERT_TRUE(camera.start(&error)) << error;
//     // open camera.slavePath() (or the link) with the panel's port at 9600 baud, talk to it
//     nocta::test::waitUntil([&] { return camera.accepted().size() == 1; });
//     EXPECT_EQ(camera.state().exposure, 5);
//
// The camera's end is raw from the start, at the camera's speed, and the host holds a slave
// descriptor itself, so the panel may open and close its port at will. Every received byte is
// recorded with the steady-clock time at which the camera's thread read it: a late wake-up of
// that thread can make one gap look shorter and the next longer, so compare gaps with that in
// mind. Bytes written while the far end's speed differs from the camera's are garbage to it; a
// pty does not tell when a byte was written, and hands bytes over through a kernel worker that a
// busy machine may delay, so a byte counts as sent at the camera's speed when the far end's
// speed matched at any look from 50 ms before the byte could have arrived to when it was read.
// The host watches the pty for opens: a program that opens the line sends nothing before it has
// set its speed, so the first bytes after an open are judged by the speed at hand when they are
// read, and no look from before the open vouches for later ones. Only when the previous program
// left in the middle of an exchange may its last bytes still come, and the 50 ms hold for them.
// The camera looks whenever it wakes, and the kernel wakes it at every change of the far end's
// settings, so the looks hold every change without looking every few milliseconds; a far end
// that clears EXTPROC is looked at every 5 ms instead. The last byte before a speed change is
// thus safe, and a byte sent within 50 ms after a change to a wrong speed may still be taken (the
// panel waits 100 ms after a change before it sends again). A strict camera still wakes every
// 2 ms, so that it knows closely when the line was last empty.
//
// The hang-up fault closes the camera's end once the far end has read the last block: the
// panel's port then fails, the link stays, and a new CameraHost started with the same linkPath
// (or pointLink()) takes it over, so reopening the port reaches the new camera.
//
// Every accessor is thread-safe. The log sink, if any, runs on the camera's thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "camsim/fault_plan.h"
#include "camsim/pty.h"
#include "camsim/virtual_camera.h"

namespace nocta::camsim {

struct HostOptions {
    std::string linkPath{};  // when not empty, made a symbolic link to the pty
    CameraConfig camera{};
    FaultPlan faults{};
    VirtualCamera::LogSink log{};  // runs on the camera's thread
};

class CameraHost {
public:
    explicit CameraHost(HostOptions options = {});
    ~CameraHost();
    CameraHost(const CameraHost&) = delete;
    CameraHost& operator=(const CameraHost&) = delete;

    // Opens the pty, makes the link and starts serving. False with a message when it cannot.
    bool start(std::string* error = nullptr);
    // Stops serving, closes the pty and removes the link if it still leads to this camera.
    // Safe to call twice; the destructor calls it.
    void stop();

    // The pty's path, e.g. /dev/pts/3; empty before start().
    std::string slavePath() const;
    std::string linkPath() const;
    // Makes `path` (also) lead to this camera: a new camera takes over a link after a hang-up.
    bool pointLink(const std::string& path, std::string* error = nullptr);

    // The hang-up fault struck: the camera closed its end and serves no more.
    bool hungUp() const { return hungUp_.load(); }
    // The camera's thread stopped on an error of the system; failure() says which.
    bool failed() const { return failed_.load(); }
    std::string failure() const;

    void setFaults(const FaultPlan& plan);
    FaultPlan faults() const;
    CameraState state() const;
    void setState(const CameraState& state);

    std::vector<ReceivedByte> received() const;
    std::vector<AcceptedFrame> accepted() const;
    // What the camera at `address` on this line (this one or a neighbour) took, and its state.
    std::vector<AcceptedFrame> acceptedBy(std::uint8_t address) const;
    std::optional<CameraState> stateOf(std::uint8_t address) const;
    CameraStats stats() const;
    // What a strict camera (CameraConfig::strict) held against the panel.
    std::vector<Violation> violations() const;
    void clearRecords();
    Picture currentPicture() const;

    // The line's speed as the far end set it, 0 when unknown.
    int lineBaud() const;

private:
    void run(const std::stop_token& stop);
    void wake() const;
    void closeLine();
    void fail(std::string reason);

    HostOptions options_;
    mutable std::mutex mutex_;  // guards camera_ and the paths
    VirtualCamera camera_;
    Pty pty_;
    UniqueFd wakeFd_;
    UniqueFd opens_;  // readable when someone opened the pty; invalid without a watch
    std::string linkPath_;
    std::atomic<bool> hungUp_{false};
    std::atomic<bool> failed_{false};
    std::string failure_;  // guarded by mutex_
    std::jthread thread_;
};

}  // namespace nocta::camsim
