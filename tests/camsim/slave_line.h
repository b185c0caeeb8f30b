// The panel's end of the line for tests: plain termios on the pty's slave, nothing of the panel.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace nocta::camsim::test {

using Bytes = std::vector<std::uint8_t>;

class SlaveLine {
public:
    // Opens `path` raw at `baud`; with raw = false it is opened as found, settings untouched.
    explicit SlaveLine(const std::string& path, int baud = 9600, bool raw = true);
    ~SlaveLine();
    SlaveLine(const SlaveLine&) = delete;
    SlaveLine& operator=(const SlaveLine&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void setBaud(int baud);
    // Clears EXTPROC, as a program that builds its settings from nothing does: the kernel then
    // no longer tells the camera when this end changes speed.
    void clearExtproc();

    // All bytes in one write.
    void send(const Bytes& bytes);
    // One write per byte, `gap` apart, as the panel paces its bytes.
    void sendPaced(const Bytes& bytes, std::chrono::milliseconds gap);
    // Up to `count` bytes, returning early only when `timeout` passes.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether the far end has closed the line: a read fails or ends.
    bool seesHangUp(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    int fd_ = -1;
};

}  // namespace nocta::camsim::test
