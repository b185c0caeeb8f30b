/*
 * Follows the talk between the PC and the camera from the bytes of both sides and reports it as
 * events. Two states last from call to call: pc_ is the place inside the PC's header, exchange_ is
 * what is due next. pc() moves the first, and a finished request sets the second, which camera()
 * fills until the reply or block is whole. readEnded(), purged() and abandon() cut what is still
 * owed. Chunks may split anywhere, but must come in the order they crossed the line. A returned
 * span lasts until the next such call or reset().
 */
#include "protocol/wire_parser.h"

#include "protocol/command_names.h"

#include <algorithm>
#include <utility>

namespace nocta {

namespace {

using namespace cmd;

WireRequest requestOpened(std::uint8_t b) {
    switch (b) {
        case reqReadSettings:
            return WireRequest::Settings;
        case reqReadFrame:
            return WireRequest::Frame;
        case reqSetSpeed:
            return WireRequest::SetSpeed;
        default:
            return WireRequest::None;
    }
}

bool isBlockAnswer(std::uint8_t b) {
    return b == blkNext || b == blkStop || b == blkResend;
}

}  // namespace

// The start byte, the blocks and their answers are all one frame request to a caller. A speed
// request opens no exchange, so SetSpeed is not among the results.
WireRequest WireParser::exchange() const {
    switch (exchange_) {
        case Exchange::Settings:
            return WireRequest::Settings;
        case Exchange::FrameStart:
        case Exchange::Block:
        case Exchange::BlockAnswer:
            return WireRequest::Frame;
        case Exchange::LoopbackSend:
        case Exchange::LoopbackEcho:
            return WireRequest::Loopback;
        case Exchange::None:
            break;
    }
    return WireRequest::None;
}

void WireParser::reset() {
    // The list is carried over the assignment to keep its allocated memory; its events are then
    // dropped, which ends spans returned earlier.
    std::vector<WireEvent> events = std::move(events_);
    *this = WireParser();
    events_ = std::move(events);
    events_.clear();
}

void WireParser::begin(Time at) {
    events_.clear();
    at_ = at;
}

// The reference is good only until the next push, since growing the list may move it, so callers
// fill one event before adding another. The end offset counts from the start of the current call's
// bytes, one past the event's last byte.
WireEvent& WireParser::push(WireEventKind kind, WireSide side, std::size_t end) {
    WireEvent& e = events_.emplace_back();
    e.kind = kind;
    e.side = side;
    e.endOffset = end;
    e.at = at_;
    return e;
}

// ---- the PC's side ----

std::span<const WireEvent> WireParser::pc(std::span<const std::uint8_t> bytes, Time at) {
    begin(at);
    if (!bytes.empty()) {
        tookWhole_ = false;  // the PC's read, if one was under way, is over
    }
    rememberSent(bytes, at);
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Loopback bytes are data that may equal a command code or a prefix, so they bypass the
        // header states until the frame is full.
        if (pc_ == Pc::LoopbackFrame) {
            i = loopbackFrame(bytes, i);
        } else {
            pcByte(bytes[i], i);
            ++i;
        }
    }
    return events_;
}

void WireParser::pcByte(std::uint8_t b, std::size_t offset) {
    const std::size_t end = offset + 1;
    const bool inUnknownCommand = unknownTail_ > 0;  // this byte may be its parameter or sum
    if (inUnknownCommand) {
        --unknownTail_;
    }
    switch (pc_) {
        case Pc::PrefixAddress:
            address_ = b;
            headerToken(WireEventKind::PrefixAddress, Pc::PrefixCheck, end);
            return;
        case Pc::PrefixCheck: {
            // The check byte is the address plus a fixed offset, modulo 256. A wrong one does not
            // stop the header: the result waits in prefixOk_ and is reported again with the whole
            // command.
            const auto due = static_cast<std::uint8_t>(address_ + AddressPrefixOffset);
            prefixOk_ = b == due;
            WireEvent& e = headerToken(WireEventKind::PrefixCheck, Pc::AfterPrefix, end);
            e.ok = prefixOk_;
            e.expected = due;
            return;
        }
        case Pc::Param: {
            param_ = b;
            WireEvent& e = headerToken(WireEventKind::Param, Pc::Sum, end);
            e.code = code_;
            e.param = b;
            e.request = request_;
            return;
        }
        case Pc::Sum:
            finishHeader(b, offset);
            return;
        case Pc::Free:
        case Pc::AfterPrefix:
        case Pc::LoopbackFrame:
            break;
    }
    headerByte(b, offset, inUnknownCommand);
}

// A byte inside a header under way: its place, and where the next one falls.
WireEvent& WireParser::headerToken(WireEventKind kind, Pc next, std::size_t end) {
    // headerBytes_ lets abandon() report how many bytes of an unfinished header were lost: a
    // prefixed one stands at 3 after its check byte and at 5 after its parameter.
    pc_ = next;
    ++headerBytes_;
    WireEvent& e = push(kind, WireSide::Pc, end);
    e.address = address_;
    return e;
}

// A byte where a command, a request, a block's answer or a prefix may begin.
void WireParser::headerByte(std::uint8_t b, std::size_t offset, bool inUnknownCommand) {
    const std::size_t end = offset + 1;
    // Has to be read before pc_ is cleared. Behind a prefix, a byte equal to a block answer or to
    // the loopback request is not taken as one.
    const bool prefixed = pc_ == Pc::AfterPrefix;
    pc_ = Pc::Free;
    if (!prefixed && (exchange_ == Exchange::Block || exchange_ == Exchange::BlockAnswer) &&
        isBlockAnswer(b)) {
        answerBlock(b, offset);
        return;
    }
    if (exchange_ == Exchange::BlockAnswer) {
        endFrame(FrameEnd::Abandoned, offset);  // the PC went on without answering the block
    }
    if (b == AddressPrefix) {
        pc_ = Pc::PrefixAddress;
        headerBytes_ = 1;
        prefixOk_ = true;
        // Whether a request follows the prefix is not known yet, so a frame under way is left
        // running; if the code turns out to be a request, the later call made for that code ends
        // it.
        pcWentOn(offset, false);
        push(WireEventKind::PrefixStart, WireSide::Pc, end);
        return;
    }
    if (!prefixed && b == reqLoopback) {
        // Never behind a prefix; no parameter, no sum: the PC's frame follows.
        pcWentOn(offset, true);
        request_ = WireRequest::Loopback;
        addressed_ = false;
        pc_ = Pc::LoopbackFrame;
        exchange_ = Exchange::LoopbackSend;
        got_ = 0;
        asDue_ = true;
        WireEvent& opener = push(WireEventKind::Opener, WireSide::Pc, end);
        opener.code = b;
        opener.request = WireRequest::Loopback;
        WireEvent& opened = push(WireEventKind::RequestOpened, WireSide::Pc, end);
        opened.code = b;
        opened.request = WireRequest::Loopback;
        return;
    }
    // A command's code or a request's opener: its parameter and sum follow.
    if (const WireRequest request = requestOpened(b);
        request != WireRequest::None || commandName(b) != nullptr) {
        pcWentOn(offset, request != WireRequest::None);
        code_ = b;
        request_ = request;
        addressed_ = prefixed;
        pc_ = Pc::Param;
        headerBytes_ = prefixed ? 4 : 1;
        WireEvent& e =
            push(request != WireRequest::None ? WireEventKind::Opener : WireEventKind::Code,
                 WireSide::Pc, end);
        e.code = b;
        e.request = request;
        e.addressed = prefixed;
        e.address = address_;
        return;
    }
    // Three unknown bytes in a row count as one command with its parameter and sum: the first sets
    // the countdown to 2, and the two after it run it down without starting it again.
    if (!inUnknownCommand) {
        unknownTail_ = 2;
    }
    noise(WireSide::Pc, end, 1);
}

void WireParser::finishHeader(std::uint8_t sum, std::size_t offset) {
    const std::size_t end = offset + 1;
    pc_ = Pc::Free;
    headerBytes_ = 0;
    // The sum covers the address only when a prefix carried it, and wraps at 256: bytes 0x12 and
    // 0xF0 without a prefix need 0x02.
    const auto due = static_cast<std::uint8_t>(code_ + param_ + (addressed_ ? address_ : 0));
    const bool ok = sum == due;
    {
        // The braces end this reference before the next push may move the list.
        WireEvent& e = push(WireEventKind::Sum, WireSide::Pc, end);
        e.ok = ok;
        e.expected = due;
        e.code = code_;
        e.request = request_;
    }
    const bool command = request_ == WireRequest::None;
    WireEvent& whole =
        push(command ? WireEventKind::Command : WireEventKind::RequestOpened, WireSide::Pc, end);
    whole.ok = ok;
    whole.code = code_;
    whole.param = param_;
    whole.addressed = addressed_;
    whole.prefixOk = !addressed_ || prefixOk_;
    whole.address = addressed_ ? address_ : 0;
    whole.request = request_;
    if (command) {
        // A command returns without touching exchange_, so one sent between two blocks leaves the
        // frame as it was. The setting is nullptr for a code the settings table does not have.
        whole.setting = commandSetting(code_, param_).info;
        return;
    }
    // A request is read for whatever its sum: the PC waits for the reply all the same.
    switch (request_) {
        case WireRequest::Settings:
            exchange_ = Exchange::Settings;
            got_ = 0;
            break;
        case WireRequest::Frame:
            exchange_ = Exchange::FrameStart;
            accepted_ = 0;
            break;
        case WireRequest::SetSpeed: {
            WireEvent asked = whole;  // copied: the next event may move the list
            asked.kind = WireEventKind::SpeedAsked;
            events_.push_back(asked);
            break;
        }
        case WireRequest::None:
        case WireRequest::Loopback:
            break;
    }
}

// accepted_ counts the blocks the PC is done with, so the block being answered is accepted_ + 1.
// With 2 accepted, a resend leaves the count and the next block is number 3 again; blkNext makes
// it 3 and block 4 follows. A stop counts its block too, and wins over completion when it answers
// the last one.
void WireParser::answerBlock(std::uint8_t b, std::size_t offset) {
    const std::size_t end = offset + 1;
    const int number = accepted_ + 1;
    if (exchange_ == Exchange::Block) {
        cutBlock(offset);  // answered before the block was whole: the PC's read ended short
    }
    WireEvent& e = push(WireEventKind::BlockAnswer, WireSide::Pc, end);
    e.code = b;
    e.number = number;
    e.request = WireRequest::Frame;
    exchange_ = Exchange::Block;
    got_ = 0;
    blockSum_ = 0;
    if (b == blkResend) {
        return;
    }
    ++accepted_;
    if (b == blkStop) {
        endFrame(FrameEnd::Stopped, end);
    } else if (accepted_ >= cmd::frameBlocks) {
        endFrame(FrameEnd::Complete, end);
    }
}

// Takes as much of the frame as this chunk holds and returns the index of the first byte left,
// which pc() goes on with. The first byte sets the pattern, the others must repeat it, and the
// byte at index loopbackPatternBytes must be the blank. got_, pattern_ and asDue_ carry the check
// across chunks.
std::size_t WireParser::loopbackFrame(std::span<const std::uint8_t> bytes, std::size_t from) {
    const std::size_t take =
        std::min(bytes.size() - from, static_cast<std::size_t>(loopbackFrameBytes - got_));
    if (got_ == 0 && take > 0) {
        pattern_ = bytes[from];
    }
    for (std::size_t i = from; i < from + take; ++i) {
        const bool last = got_ + static_cast<int>(i - from) == loopbackPatternBytes;
        asDue_ = asDue_ && bytes[i] == (last ? loopbackBlank : pattern_);
    }
    got_ += static_cast<int>(take);
    const std::size_t end = from + take;
    if (got_ == loopbackFrameBytes) {
        pc_ = Pc::Free;
        exchange_ = Exchange::LoopbackEcho;
        WireEvent& e = push(WireEventKind::LoopbackFrame, WireSide::Pc, end);
        e.request = WireRequest::Loopback;
        e.param = pattern_;
        e.ok = asDue_;
        e.count = loopbackFrameBytes;
        // The echo is counted and checked with the same two fields, so both start afresh; pattern_
        // stays, as the echo must repeat it.
        got_ = 0;
        asDue_ = true;
    }
    return end;
}

// The PC begins something new: a reply it waited for is over (a frame goes on through the
// commands sent between its blocks, and ends only at a request).
void WireParser::pcWentOn(std::size_t offset, bool request) {
    if (frameBlocks()) {
        if (request) {
            cutCamera(offset);
            endFrame(FrameEnd::Abandoned, offset);
        }
    } else if (exchange_ == Exchange::LoopbackSend) {
        exchange_ = Exchange::None;
    } else {
        cutCamera(offset);
    }
}

// ---- the camera's side ----

std::span<const WireEvent> WireParser::camera(std::span<const std::uint8_t> bytes, Time at) {
    begin(at);
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Bytes are matched one at a time while sent ones are remembered. The first mismatch
        // forgets them all, and the rest goes to cameraRun() in longer runs.
        if (sentCount_ > 0 && takesAsEcho(bytes[i], at)) {
            noise(WireSide::Camera, i + 1, 1, WireEventKind::Echo);
            ++i;
            continue;
        }
        i = cameraRun(bytes, i);
    }
    return events_;
}

std::span<const WireEvent> WireParser::dropped(std::span<const std::uint8_t> bytes, Time at) {
    begin(at);
    // Discarded bytes leave the exchange as it stands; only the echo list is forgotten, since its
    // bytes may have been among them.
    forgetSent();
    if (!bytes.empty()) {
        noise(WireSide::Camera, bytes.size(), static_cast<int>(bytes.size()));
    }
    return events_;
}

// Takes bytes from `from` for what the exchange owes, up to where the exchange changes.
std::size_t WireParser::cameraRun(std::span<const std::uint8_t> bytes, std::size_t from) {
    const std::size_t left = bytes.size() - from;
    const auto upTo = [&](int size) {
        return std::min(left, static_cast<std::size_t>(size - got_));
    };
    switch (exchange_) {
        case Exchange::None:
        case Exchange::BlockAnswer:
        case Exchange::LoopbackSend:
            noise(WireSide::Camera, bytes.size(), static_cast<int>(left));
            return bytes.size();
        case Exchange::Settings: {
            const std::size_t take = upTo(settingsReplySize);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), take,
                        reply_.begin() + got_);
            got_ += static_cast<int>(take);
            if (got_ == settingsReplySize) {
                tookWhole_ = true;
                // Stored only when whole, so a reply cut short leaves the previous one in place. A
                // wrong marker does not hold it back; it shows as ok being false.
                settingsReply_ = reply_;
                exchange_ = Exchange::None;
                WireEvent& e = push(WireEventKind::ReplyWhole, WireSide::Camera, from + take);
                e.request = WireRequest::Settings;
                e.ok = reply_[0] == settingsMarker;
                e.count = e.size = settingsReplySize;
            }
            return from + take;
        }
        case Exchange::FrameStart: {
            const bool ok = bytes[from] == frameStart;
            tookWhole_ = true;
            WireEvent& e = push(WireEventKind::ReplyWhole, WireSide::Camera, from + 1);
            e.request = WireRequest::Frame;
            e.ok = ok;
            e.code = bytes[from];
            e.count = e.size = 1;
            if (ok) {
                exchange_ = Exchange::Block;
                got_ = 0;
                blockSum_ = 0;
            } else {
                endFrame(FrameEnd::NoStart, from + 1);
            }
            return from + 1;
        }
        case Exchange::Block: {
            const std::size_t take = upTo(blockBytes);
            // Only pixels are added up; the byte after them is the sum to compare with. When a
            // chunk starts at that byte, got_ equals blockPixels, so pixels is 0 and p[0] is the
            // sum.
            const std::size_t pixels =
                std::min(take, static_cast<std::size_t>(std::max(blockPixels - got_, 0)));
            unsigned sum = blockSum_;
            const std::uint8_t* p = bytes.data() + from;
            for (std::size_t i = 0; i < pixels; ++i) {
                sum += p[i];
            }
            blockSum_ = sum;
            if (take > pixels) {
                blockSumByte_ = p[pixels];
            }
            got_ += static_cast<int>(take);
            if (got_ == blockBytes) {
                tookWhole_ = true;
                exchange_ = Exchange::BlockAnswer;
                WireEvent& e = push(WireEventKind::BlockWhole, WireSide::Camera, from + take);
                e.request = WireRequest::Frame;
                e.number = accepted_ + 1;
                // Just the low 8 bits count: pixels adding up to 700 need a sum byte of 188. A
                // wrong sum still completes the block, and the PC's answer decides whether it is
                // sent again.
                e.ok = static_cast<std::uint8_t>(blockSum_) == blockSumByte_;
                e.count = e.size = blockBytes;
            }
            return from + take;
        }
        case Exchange::LoopbackEcho: {
            const std::size_t take = upTo(loopbackEchoBytes);
            for (std::size_t i = 0; i < take; ++i) {
                const int at = got_ + static_cast<int>(i);
                const std::uint8_t due = at == 0                       ? loopbackEcho
                                         : at == loopbackEchoBytes - 1 ? loopbackBlank
                                                                       : pattern_;
                asDue_ = asDue_ && bytes[from + i] == due;
            }
            got_ += static_cast<int>(take);
            if (got_ == loopbackEchoBytes) {
                tookWhole_ = true;
                exchange_ = Exchange::None;
                WireEvent& e = push(WireEventKind::LoopbackPass, WireSide::Camera, from + take);
                e.request = WireRequest::Loopback;
                e.ok = asDue_;
                e.param = pattern_;
                e.count = e.size = loopbackEchoBytes;
                asDue_ = true;
            }
            return from + take;
        }
    }
    return bytes.size();
}

// Noise (or echo) of one side, a run of them one event.
void WireParser::noise(WireSide side, std::size_t end, int count, WireEventKind kind) {
    if (!events_.empty()) {
        WireEvent& last = events_.back();
        // Joined only when the new bytes follow on directly: a run ending at 4 takes a single byte
        // ending at 5. The list is emptied per call, so runs do not join across calls.
        if (last.kind == kind && last.side == side &&
            last.endOffset + static_cast<std::size_t>(count) == end) {
            last.count += count;
            last.endOffset = end;
            return;
        }
    }
    push(kind, side, end).count = count;
}

// ---- what ends an exchange ----

void WireParser::cutReply(std::size_t offset) {
    // Request and size are taken while exchange_ still tells them; clearing it first would lose
    // both.
    const WireRequest request = exchange();
    const int size = exchange_ == Exchange::Settings       ? settingsReplySize
                     : exchange_ == Exchange::LoopbackEcho ? loopbackEchoBytes
                     : exchange_ == Exchange::FrameStart   ? 1
                                                           : 0;
    const bool start = exchange_ == Exchange::FrameStart;
    exchange_ = Exchange::None;
    WireEvent& e = push(WireEventKind::ReplyShort, WireSide::Camera, offset);
    e.request = request;
    e.count = start ? 0 : got_;
    e.size = size;
    got_ = 0;
    asDue_ = true;
    // A frame still waiting for its start byte ends here as well, so the short reply is followed
    // by the frame's end.
    if (start) {
        WireEvent& ended = push(WireEventKind::FrameEnded, WireSide::Camera, offset);
        ended.request = WireRequest::Frame;
        ended.end = FrameEnd::NoStart;
    }
}

void WireParser::endFrame(FrameEnd how, std::size_t offset) {
    exchange_ = Exchange::None;
    got_ = 0;
    WireEvent& e = push(WireEventKind::FrameEnded, WireSide::Camera, offset);
    e.request = WireRequest::Frame;
    e.end = how;
    e.number = accepted_;
}

// What the camera was sending is all the PC takes of it.
void WireParser::cutCamera(std::size_t offset) {
    if (exchange_ == Exchange::Block) {
        cutBlock(offset);
    } else if (cameraDue()) {
        cutReply(offset);
    }
}

// The block under way is all the PC takes of it: its answer is due.
void WireParser::cutBlock(std::size_t offset) {
    WireEvent& e = push(WireEventKind::BlockShort, WireSide::Camera, offset);
    e.request = WireRequest::Frame;
    e.number = accepted_ + 1;
    e.count = got_;
    e.size = blockBytes;
    exchange_ = Exchange::BlockAnswer;
    got_ = 0;
}

std::span<const WireEvent> WireParser::purged(Time at) {
    begin(at);
    // A purge empties the line, so neither a finished read nor a pending echo may affect what
    // comes next. The cut is at offset 0 because this call has no bytes of its own.
    tookWhole_ = false;
    forgetSent();
    cutCamera(0);
    return events_;
}

std::span<const WireEvent> WireParser::readEnded(Time at) {
    begin(at);
    // A read that took a whole reply or block has ended with it: what the exchange owes next
    // (the first block after the start byte) is for the next read.
    if (!std::exchange(tookWhole_, false)) {
        // A read that took the start byte leaves the frame in Block; the next one, ending
        // mid-block, comes here, reports the block short and leaves its answer due.
        cutCamera(0);
    }
    return events_;
}

std::span<const WireEvent> WireParser::abandon(Time at) {
    begin(at);
    unknownTail_ = 0;
    if (pcMidHeader() || pc_ == Pc::LoopbackFrame) {
        // The loopback opener is not counted in got_, hence the extra one.
        const int count = pc_ == Pc::LoopbackFrame ? got_ + 1 : headerBytes_;
        if (pc_ == Pc::LoopbackFrame) {
            got_ = 0;
        }
        pc_ = Pc::Free;
        headerBytes_ = 0;
        noise(WireSide::Pc, 0, count);
    }
    // Has to come before the check below: cutting a block leaves the exchange in BlockAnswer, and
    // the frame must then be ended too.
    cutCamera(0);
    if (exchange_ == Exchange::BlockAnswer) {
        endFrame(FrameEnd::Abandoned, 0);
    }
    exchange_ = Exchange::None;
    return events_;
}

// ---- a line that gives back the PC's bytes ----

void WireParser::rememberSent(std::span<const std::uint8_t> bytes, Time at) {
    for (const std::uint8_t b : bytes) {
        if (sentCount_ == kEchoKept) {
            sentHead_ = (sentHead_ + 1) % kEchoKept;  // the oldest can no longer come back first
            --sentCount_;
        }
        // The ring's next free slot: with room for 8, a head at 6 and 3 bytes kept, it is slot 1.
        sent_[(sentHead_ + sentCount_) % kEchoKept] = b;
        ++sentCount_;
    }
    if (!bytes.empty()) {
        lastSent_ = at;
    }
}

// Looks only at the oldest byte kept, since echoes come back in order; camera() makes sure there
// is one.
bool WireParser::takesAsEcho(std::uint8_t b, Time at) {
    // On a line that echoes, the PC's bytes come back before anything the camera says to them.
    // Until that is known, only an echo no reply could be counts.
    if (b == sent_[sentHead_] && (lineEchoes_ || (at - lastSent_ <= kEchoWindow && !expects(b)))) {
        // Once one echo is seen, later matches need neither the time window nor expects(), until
        // reset().
        lineEchoes_ = true;
        sentHead_ = (sentHead_ + 1) % kEchoKept;
        --sentCount_;
        return true;
    }
    // A byte not taken as echo counts as the camera speaking, so the remaining sent bytes are
    // given up; lineEchoes_ stays as learned.
    forgetSent();
    return false;
}

// Whether the exchange takes `b` from the camera as it stands.
bool WireParser::expects(std::uint8_t b) const {
    // Before a reply's first byte only its opening value fits; after it, and anywhere in a block,
    // any value does, so no byte there can be the first proof of an echo.
    switch (exchange_) {
        case Exchange::Settings:
            return got_ > 0 || b == settingsMarker;
        case Exchange::FrameStart:
            return b == frameStart;
        case Exchange::Block:
            return true;
        case Exchange::LoopbackEcho:
            return got_ > 0 || b == loopbackEcho;
        case Exchange::None:
        case Exchange::BlockAnswer:
        case Exchange::LoopbackSend:
            break;
    }
    return false;
}

}  // namespace nocta
