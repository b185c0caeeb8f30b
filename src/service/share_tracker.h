#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace nocta {

// Follows a share client's transactions from the bytes that pass, as the traffic log names
// them: a command, a settings request and its reply, a frame from its request to its last
// block (or a stop, or silence), the loop-back test, a speed change. The line is the client's
// while one is open; the service waits for the end.
class ShareTracker {
public:
    using Clock = std::chrono::steady_clock;

    // A frame whose bytes stopped coming for this long is over, however the client sees it.
    static constexpr std::chrono::seconds kSilence{5};

    void purged();
    void clientBytes(std::span<const std::uint8_t> bytes, Clock::time_point at);
    void lineBytes(std::span<const std::uint8_t> bytes, Clock::time_point at);
    // The client went: nothing of its stays open.
    void reset();

    bool open(Clock::time_point now) const;
    bool frameOpen() const { return exchange_ == Exchange::Frame; }
    // The client has asked and the camera's reply is still to come.
    bool awaitingLine() const {
        return exchange_ != Exchange::None && !blockAnswer_ && clientLeft_ == 0;
    }

    // Since the last look: the speed a set-speed request that went over whole (its sum right)
    // named, and whether a camera's reply came whole (a settings reply, a frame block, the
    // loop-back echo). The line's speed is the cameras' only once one of these says so.
    std::optional<std::int32_t> takeSpeedAsked();
    bool takeAnswered();
    // The client's last byte began or went on with a request or command whose next byte the
    // camera wants after a pause.
    bool midRequest() const { return tx_ != Tx::Free || opensNext_; }

private:
    enum class Tx { Free, PrefixAddress, PrefixCheck, Param, Sum };
    enum class Exchange { None, Settings, Frame, Loopback };

    void clientByte(std::uint8_t b);
    void opened(Exchange exchange, int lineBytes, Clock::time_point at);

    Tx tx_ = Tx::Free;
    Exchange exchange_ = Exchange::None;
    bool afterPurge_ = false;
    std::uint8_t code_ = 0;
    std::uint8_t param_ = 0;
    std::uint8_t address_ = 0;
    bool addressed_ = false;
    bool request_ = false;
    std::optional<std::int32_t> speedAsked_;
    bool answered_ = false;
    bool opensNext_ = false;  // the address prefix is over; the request's opener follows
    int clientLeft_ = 0;      // bytes of the client still to come (the loop-back frame)
    int lineLeft_ = 0;        // bytes of the camera's reply still to come
    bool frameStarted_ = false;
    bool blockAnswer_ = false;
    int blocksAccepted_ = 0;
    Clock::time_point last_{};
};

}  // namespace nocta
