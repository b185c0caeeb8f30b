// The virtual camera: bytes in, bytes out, a state and a fault plan, with no I/O of its own.
//
// It reads the panel's byte stream from the camera's side of the line:
//  - commands: [0x55, a, a + 0x40] code, parameter, checksum (code + parameter, plus the address
//    when prefixed, modulo 256). A frame with a wrong checksum is dropped. Plain traffic is
//    served while addressed mode is off (and cmdAddressModeOn always); prefixed traffic is served
//    when it carries the camera's own address.
//  - requests: 0xF2 0x01 sum (settings reply), 0xE6 0x01 sum (frame download), 0xFC code sum
//    (new speed, taken after the checksum), 0x0F and 753 bytes (loop-back echo, never prefixed).
//  - during a download, after each block, one answer: 0xFF next, 0xF8 stop, 0xF0 resend. Commands
//    may arrive between blocks and are applied; a request ends the download. Without an answer
//    within the answer time-out (1 s unless configured), counted from when the block has left,
//    the download is abandoned.
// Bytes that arrive while the line runs at a speed other than the camera's are garbage to it:
// they are recorded, break off any frame in progress and are otherwise ignored. A frame whose
// bytes stop for longer than the answer time-out is forgotten, and bytes that cannot begin a
// frame are skipped, so the reader finds its way back after stray bytes.
//
// The host feeds received bytes, lets time-outs run out through advance(), and takes output from
// pendingOutput()/consumeOutput() at whatever rate it paces the line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "camsim/camera_state.h"
#include "camsim/fault_plan.h"
#include "camsim/test_chart.h"

namespace nocta::camsim {

using Clock = std::chrono::steady_clock;

// One byte as it reached the camera. `garbled` when the line ran at another speed than the
// camera's; such a byte means nothing to the camera.
struct ReceivedByte {
    std::uint8_t value = 0;
    Clock::time_point time;
    bool garbled = false;
};

// A command or request the camera took: framing, checksum and address were right. The loop-back
// opener is recorded with code 0x0F and parameter 0 once its 753 bytes are in.
struct AcceptedFrame {
    std::uint8_t code = 0;
    std::uint8_t param = 0;
    bool prefixed = false;
    Clock::time_point time;  // arrival of its last byte
};

struct CameraStats {
    int droppedFrames = 0;  // bad checksum or bad prefix
    int ignoredFrames = 0;  // for another address, or plain while addressed
    int settingsReplies = 0;
    int framesStarted = 0;
    int framesCompleted = 0;  // next after the last block
    int framesStopped = 0;    // stop answered
    int framesAbandoned = 0;  // no answer, or a request in between
    int blocksSent = 0;       // resends included
    int resends = 0;
    int loopbacks = 0;
    int speedChanges = 0;
    std::uint64_t bytesQueued = 0;  // every byte the camera produced, sent or not yet
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesLost = 0;  // sent, and lost on the line (short-block): not counted above
};

struct CameraConfig {
    std::uint8_t address = 0;
    int baud = 9600;
    std::chrono::milliseconds answerTimeout{1000};
    // Further cameras on the same line, one per address (this camera's own address and repeats
    // are left out), each with settings of its own. They start in addressed mode, so plain
    // traffic is answered by this camera alone and a prefixed request only by the camera it
    // names. They hear the line as this camera does: give them all one speed.
    std::vector<std::uint8_t> neighbours{};
    // Records what a real camera might not take: see Violation.
    bool strict = false;
};

// What a strict camera holds against the panel: bytes of one command or request (prefix
// included) that surely came less than 5 ms apart where the panel pauses more than 10 ms, a 224
// carrying the address prefix, a prefixed frame while addressed mode is off (228 excepted, which
// always carries it). The loop-back pattern and the answers to frame blocks have no pauses and
// are not judged.
struct Violation {
    std::string what;
    Clock::time_point time;
};

class VirtualCamera {
public:
    using LogSink = std::function<void(const std::string&)>;

    explicit VirtualCamera(const CameraConfig& config = {});

    // A new plan also restarts the count of loop-back passes that bad-echo refers to; one with a
    // power cut where the plan before had none arms the cut.
    void setFaults(const FaultPlan& plan);
    // The power is off (a power cut's second): nothing is heard or said.
    bool poweredOff() const { return poweredOff_; }
    const FaultPlan& faults() const { return faults_; }

    const CameraState& state() const { return state_; }
    void setState(const CameraState& state);

    // One line per exchange: direction, hex bytes, what the camera made of them. A neighbour's
    // lines begin with its address in brackets.
    void setLogSink(LogSink sink);

    // Bytes read from the line at time t. Only a frame left unfinished for the answer time-out
    // is judged here; the download's time-out waits for advance(), so that bytes read late
    // still count as an answer.
    // `earliest`, when known, is the moment before which the bytes had surely not arrived (the
    // reader last found the line empty then); without it they arrived at t. A strict camera
    // judges a pause only by what these bounds prove, so a late reader never gives false alarms.
    void receive(std::span<const std::uint8_t> bytes, Clock::time_point t, bool garbled,
                 std::optional<Clock::time_point> earliest = std::nullopt);
    // Lets any time-out that has run out by `now` take effect.
    void advance(Clock::time_point now);
    // The next moment advance() has work to do, if any.
    std::optional<Clock::time_point> nextDeadline() const;

    // Bytes waiting to go out, oldest first; consumeOutput() marks the first `count` as sent.
    // With neighbours on the line, one camera speaks at a time: this one first, then the first
    // neighbour with something to say.
    std::span<const std::uint8_t> pendingOutput() const;
    void consumeOutput(std::size_t count, Clock::time_point t);
    // The first `count` bytes of pendingOutput() as they reach the far end: those the line
    // loses (the short-block fault) are left out, though they take their time on it. A span of
    // the output itself when none is lost, else of `scratch`.
    std::span<const std::uint8_t> lineOutput(std::size_t count,
                                             std::vector<std::uint8_t>& scratch) const;
    // How many of the first `count` pending bytes have gone once `arrived` bytes of their
    // lineOutput() have been written: those and the lost ones among them.
    std::size_t outputFor(std::size_t arrived, std::size_t count) const;

    // Bytes of an exchange the panel began are still to come: the rest of a request or of a
    // loop-back pattern, or the answer to a frame block (of this camera or a neighbour).
    bool midExchange() const;

    // The hang-up fault struck: the host should close the line now.
    bool hangUpRequested() const { return hangUpRequested_; }

    const std::vector<ReceivedByte>& received() const { return received_; }
    const std::vector<AcceptedFrame>& accepted() const { return accepted_; }
    const CameraStats& stats() const { return stats_; }
    const std::vector<Violation>& violations() const { return violations_; }
    void clearRecords();

    // The picture the next download will carry (its noise included), without the find mark.
    Picture currentPicture() const;

    // The cameras behind the same line, in the order configured.
    const std::vector<VirtualCamera>& neighbours() const { return neighbours_; }

private:
    enum class Parse { idle, prefixAddress, prefixCheck, code, param, sum };

    void takeByte(std::uint8_t b, Clock::time_point t, Clock::time_point earliest);
    void judgePause(std::uint8_t b, Clock::time_point t, Clock::time_point earliest);
    void violate(const std::string& what, Clock::time_point t);
    void finishFrame(Clock::time_point t);
    std::string applyToState(std::uint8_t code, std::uint8_t param);
    void serveRequest(std::uint8_t code, std::uint8_t param);
    void serveSettings();
    void startDownload();
    void sendBlock(int index);
    void answerBlock(std::uint8_t answer);
    void endDownload(const std::string& why);
    void finishLoopback(Clock::time_point t);
    void forgetStaleInput(Clock::time_point now);
    void resetParser();
    void queue(std::span<const std::uint8_t> bytes);
    // Queues a short block: every second byte and the sum are lost on the line.
    void queueLossy(std::span<const std::uint8_t> block);
    // Pauses the output `ms` once it has reached `at` (an index of out_).
    void holdAt(std::size_t at, int ms);
    void queueGarbage();
    void armHangUp();
    void say(const std::string& line) const;
    // The picture as the camera sees it now, its faults and the next download's noise included.
    Picture livePicture() const;
    // The fault the scene is drawn with: frozen repeats a picture drawn without one.
    PictureFault sceneFault() const;
    // The camera whose output goes out now: this one, or a neighbour, or none.
    VirtualCamera* speaker();
    const VirtualCamera* speaker() const { return const_cast<VirtualCamera*>(this)->speaker(); }

    CameraConfig config_;
    CameraState state_;
    FaultPlan faults_;
    LogSink log_;

    // Frame reader.
    Parse parse_ = Parse::idle;
    std::vector<std::uint8_t> frame_;  // bytes of the frame being read, for the log
    bool prefixed_ = false;
    std::uint8_t prefixAddress_ = 0;
    std::uint8_t code_ = 0;
    std::uint8_t param_ = 0;
    std::optional<Clock::time_point> lastByte_;
    Clock::time_point frameByteEarliest_;  // when the frame's last byte had surely not arrived

    // Loop-back: bytes after the opener while it collects.
    std::optional<std::vector<std::uint8_t>> loopback_;
    int loopbackPass_ = 0;

    // Frame download.
    bool downloading_ = false;
    bool awaitingAnswer_ = false;
    int block_ = 0;  // 0-based index of the block last sent
    std::optional<Clock::time_point> blockLeft_;
    bool badSumUsed_ = false;
    bool shortBlockUsed_ = false;
    std::vector<bool> stallsUsed_;  // per block: whether its pause came in this download
    bool floodUsed_ = false;
    Picture downloadPicture_;
    Picture frozenPicture_;
    Picture faultFrozenPicture_;       // the picture the frozen fault repeats
    std::uint64_t pictureSerial_ = 0;  // downloads so far: the seed of the next one's noise
    mutable ChartCache chart_;
    bool findMarkPending_ = false;

    // Output.
    std::vector<std::uint8_t> out_;
    std::size_t outSent_ = 0;
    // Which bytes of out_ the line loses; empty while none does.
    std::vector<bool> lost_;
    // A stall: output stops at this index of out_ until holdUntil_, counted from when it got
    // there.
    std::optional<std::size_t> holdAt_;
    std::optional<Clock::time_point> holdUntil_;
    int holdMs_ = 0;
    // A flood: junk follows what is queued until floodUntil_, counted from when it begins.
    bool floodPending_ = false;
    int floodMs_ = 0;
    std::optional<Clock::time_point> floodUntil_;
    std::size_t floodBytes_ = 0;
    // A power cut: when it strikes, and when the power comes back.
    std::optional<Clock::time_point> cutAt_;
    std::optional<Clock::time_point> powerBack_;
    bool poweredOff_ = false;
    void powerOff(Clock::time_point now);
    bool hangUpArmed_ = false;
    bool hangUpRequested_ = false;

    std::vector<ReceivedByte> received_;
    std::vector<AcceptedFrame> accepted_;
    CameraStats stats_;

    std::vector<VirtualCamera> neighbours_;
    std::vector<Violation> violations_;
};

}  // namespace nocta::camsim
