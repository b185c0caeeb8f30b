#pragma once

#include "protocol/command_codes.h"
#include "protocol/settings_table.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The one reading of the wire on the program's side: bytes from either side with their times
// in, what they are out. The traffic log names its lines from it, the line service follows a
// share client's transactions with it. (The virtual camera reads the wire on its own, from the
// camera's side, so the two check each other.)
namespace nocta {

enum class WireSide : std::uint8_t { Pc, Camera };

// The exchanges a request opens.
enum class WireRequest : std::uint8_t { None, Settings, Frame, SetSpeed, Loopback };

enum class WireEventKind : std::uint8_t {
    // One for each byte the PC sends, as the grammar places it; a loop-back frame and a run of
    // noise come as one.
    PrefixStart,    // 0x55
    PrefixAddress,  // `address`
    PrefixCheck,    // the address + 0x40: `ok`, else `expected` was due
    Code,           // a command's code
    Opener,         // a request's opener (`request`); the loop-back opener too
    Param,          // `param`: a command's or request's parameter (a set-speed request's code)
    Sum,            // `ok`, else `expected` was due
    LoopbackFrame,  // the PC's 752 pattern bytes and blank (`param`: the pattern; `ok`: as due)
    BlockAnswer,    // next, stop or resend (`code`) to block `number`

    // What the bytes make.
    Command,        // a command whole: `code`, `param`, `ok` (its sum), `addressed`, `address`
    RequestOpened,  // a request whole (its header; the loop-back's opener): `request`, `ok`...
    SpeedAsked,     // a set-speed request whole: `param` is the speed code, `ok` its sum
    ReplyWhole,     // a settings reply (`ok`: its marker) or a frame's start byte (`ok`: 0xAA)
    ReplyShort,     // the reply under way cut off: `count` of `size` bytes came
    BlockWhole,     // frame block `number`: `ok` is its sum
    BlockShort,     // frame block `number` cut off after `count` bytes
    FrameEnded,     // `end` says how
    LoopbackPass,   // the loop-back echo whole: `ok` when it is the opener, pattern and blank
    Echo,           // `count` bytes the line gave back of the PC's own (a two-wire RS-485 bus)
    Noise,          // `count` bytes of `side` that belong to no exchange
};

enum class FrameEnd : std::uint8_t {
    Complete,   // the last block accepted
    Stopped,    // a block answered stop
    NoStart,    // the start byte wrong or missing
    Abandoned,  // the PC went on to something else, or gave up
};

struct WireEvent {
    WireEventKind kind = WireEventKind::Noise;
    WireSide side = WireSide::Pc;
    WireRequest request = WireRequest::None;
    bool ok = true;
    bool addressed = false;
    bool prefixOk = true;  // a command's or request's address prefix had its check right
    std::uint8_t code = 0;
    std::uint8_t param = 0;
    std::uint8_t address = 0;
    std::uint8_t expected = 0;
    FrameEnd end = FrameEnd::Complete;
    int number = 0;  // a frame block's, 1..72
    int count = 0;
    int size = 0;
    // Just past the event's last byte in the bytes fed with it (0 for events of no byte).
    std::size_t endOffset = 0;
    std::chrono::microseconds at{};
    // What a command sets, read from the settings table: nullptr for a code no setting has.
    const SettingInfo* setting = nullptr;
};

// An incremental parser of the wire with explicit states, one for the PC's side (where in a
// command or request header its next byte falls) and one for the exchange (what the camera owes
// and what the PC owes it back). Replies are read as the PC reads them: by their length, from
// the first byte after the request. Each call returns the events of what it was given, valid
// until the next call.
//
// A line that gives back every byte the PC sends (a two-wire RS-485 bus without echo
// suppression) is learned from an echo no reply could be (the request's own opener where the
// settings marker is due); from then on the PC's bytes coming back first are taken as echo.
class WireParser {
public:
    using Time = std::chrono::microseconds;

    // An echo comes back as the byte goes out; this covers an adapter's latency and a reader
    // that looks a little later.
    static constexpr Time kEchoWindow{std::chrono::milliseconds(100)};

    std::span<const WireEvent> pc(std::span<const std::uint8_t> bytes, Time at);
    std::span<const WireEvent> camera(std::span<const std::uint8_t> bytes, Time at);
    // Bytes from the camera's side that the PC threw away unread: they cut what was under way
    // and belong to nothing.
    std::span<const WireEvent> dropped(std::span<const std::uint8_t> bytes, Time at);
    // The PC purged its port both ways: echoes still due are gone, and a reply or block under
    // way is cut off (a frame goes on: its resend and stop come after a purge).
    std::span<const WireEvent> purged(Time at);
    // The PC's read is over: a reply or block not whole by now is short.
    std::span<const WireEvent> readEnded(Time at);
    // The PC's side gave up on whatever was under way (its time-outs passed): a command half
    // sent is noise, a reply short, a frame over.
    std::span<const WireEvent> abandon(Time at);
    // The line starts over (a port opened or closed): nothing under way, nothing learned.
    void reset();

    // Nothing under way on either side.
    bool idle() const { return pc_ == Pc::Free && exchange_ == Exchange::None; }
    // The PC's last byte began or went on with a command or request header: its next byte
    // completes it (the loop-back's frame is not counted: it goes as one write).
    bool pcMidHeader() const {
        return pc_ == Pc::PrefixAddress || pc_ == Pc::PrefixCheck || pc_ == Pc::AfterPrefix ||
               pc_ == Pc::Param || pc_ == Pc::Sum;
    }
    // The same, or the PC's last byte is no code of the command table or one of the two bytes
    // after such a byte: a camera other than the virtual one may take it for a command's code
    // (and what follows for its parameter and sum), so its pauses count as a command's.
    bool pcMayBeMidCommand() const { return pcMidHeader() || unknownTail_ > 0; }
    // The PC is sending the loop-back's frame.
    bool pcSendingLoopbackFrame() const { return pc_ == Pc::LoopbackFrame; }
    // The camera owes a reply, a start byte or a block (or the rest of one).
    bool cameraDue() const {
        return exchange_ == Exchange::Settings || exchange_ == Exchange::FrameStart ||
               exchange_ == Exchange::Block || exchange_ == Exchange::LoopbackEcho;
    }
    // The request whose exchange is under way, None when none is.
    WireRequest exchange() const;
    // From a frame request's sum to the frame's end.
    bool frameOpen() const { return exchange_ == Exchange::FrameStart || frameBlocks(); }
    // Between the frame's start byte and its end.
    bool frameBlocks() const {
        return exchange_ == Exchange::Block || exchange_ == Exchange::BlockAnswer;
    }
    // A block is in (whole or cut off): the PC's answer is due.
    bool blockAnswerDue() const { return exchange_ == Exchange::BlockAnswer; }
    // Blocks the PC has accepted in the frame under way.
    int blocksAccepted() const { return accepted_; }
    // The last settings reply that came whole.
    std::span<const std::uint8_t, cmd::settingsReplySize> lastSettingsReply() const {
        return settingsReply_;
    }
    // Whether the line is known to give back the PC's bytes.
    bool lineEchoes() const { return lineEchoes_; }

private:
    enum class Pc : std::uint8_t {
        Free,
        PrefixAddress,
        PrefixCheck,
        AfterPrefix,  // a whole prefix: a code or an opener follows
        Param,
        Sum,
        LoopbackFrame,
    };
    enum class Exchange : std::uint8_t {
        None,
        Settings,      // the reply's bytes due
        FrameStart,    // the start byte due
        Block,         // a block's bytes due
        BlockAnswer,   // the PC's answer due
        LoopbackSend,  // the PC's frame due
        LoopbackEcho,  // the camera's echo due
    };

    void begin(Time at);
    WireEvent& push(WireEventKind kind, WireSide side, std::size_t end);
    void pcByte(std::uint8_t b, std::size_t offset);
    void headerByte(std::uint8_t b, std::size_t offset, bool inUnknownCommand);
    WireEvent& headerToken(WireEventKind kind, Pc next, std::size_t end);
    void finishHeader(std::uint8_t sum, std::size_t offset);
    void answerBlock(std::uint8_t b, std::size_t offset);
    std::size_t loopbackFrame(std::span<const std::uint8_t> bytes, std::size_t from);
    std::size_t cameraRun(std::span<const std::uint8_t> bytes, std::size_t from);
    void noise(WireSide side, std::size_t end, int count,
               WireEventKind kind = WireEventKind::Noise);
    void pcWentOn(std::size_t offset, bool request);
    void cutReply(std::size_t offset);
    void cutCamera(std::size_t offset);
    void cutBlock(std::size_t offset);
    void endFrame(FrameEnd how, std::size_t offset);
    bool takesAsEcho(std::uint8_t b, Time at);
    bool expects(std::uint8_t b) const;
    void rememberSent(std::span<const std::uint8_t> bytes, Time at);
    void forgetSent() { sentCount_ = 0; }

    std::vector<WireEvent> events_;
    Time at_{};

    Pc pc_ = Pc::Free;
    bool addressed_ = false;
    bool prefixOk_ = true;
    std::uint8_t address_ = 0;
    std::uint8_t code_ = 0;
    std::uint8_t param_ = 0;
    WireRequest request_ = WireRequest::None;  // the header under way opens this, or a command
    int headerBytes_ = 0;                      // of the command or request header under way
    int unknownTail_ = 0;  // bytes still to come of a command an unknown code may have begun

    Exchange exchange_ = Exchange::None;
    int got_ = 0;  // bytes of the reply, block or loop-back frame so far
    unsigned blockSum_ = 0;
    std::uint8_t blockSumByte_ = 0;
    bool asDue_ = true;  // the loop-back frame or echo so far is what it should be
    std::uint8_t pattern_ = 0;
    int accepted_ = 0;
    bool tookWhole_ = false;  // a reply or block came whole since the PC's read began
    std::array<std::uint8_t, cmd::settingsReplySize> reply_{};
    std::array<std::uint8_t, cmd::settingsReplySize> settingsReply_{};

    // The PC's bytes whose echo may still come, oldest first.
    static constexpr std::size_t kEchoKept = 1024;
    std::array<std::uint8_t, kEchoKept> sent_{};
    std::size_t sentHead_ = 0;
    std::size_t sentCount_ = 0;
    Time lastSent_{};
    bool lineEchoes_ = false;
};

}  // namespace nocta
