/*
 * Plays a camera, and the other cameras sharing its line, against a panel program. receive takes
 * bytes with their times and feeds a parser; a finished frame either changes state_ or is served
 * with bytes appended to out_. The caller looks at those with pendingOutput or lineOutput and
 * reports them gone with consumeOutput, which starts the waits for answers, pauses and floods.
 * advance lets these waits run out, and nextDeadline tells when it is next needed. Neighbours are
 * objects of the same class that hear the same bytes and speak when this camera has nothing
 * queued.
 */
#include "camsim/virtual_camera.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "camsim/line_speed.h"
#include "camsim/wire_codes.h"

namespace nocta::camsim {

namespace {

// "C0 05 C5"; longer runs show their head and tail and their length.
std::string hex(std::span<const std::uint8_t> bytes) {
    // Up to 12 bytes are shown in full. A run of 13 shows its first 10, the dots, the last byte
    // and "(13 bytes)", so a closing sum stays visible in the log.
    constexpr std::size_t kShown = 12;
    std::string text;
    char cell[4];
    const auto put = [&](std::uint8_t b) {
        std::snprintf(cell, sizeof cell, "%02X", b);
        if (!text.empty()) {
            text += ' ';
        }
        text += cell;
    };
    if (bytes.size() <= kShown) {
        for (const auto b : bytes) {
            put(b);
        }
        return text;
    }
    for (std::size_t i = 0; i < kShown - 2; ++i) {
        put(bytes[i]);
    }
    text += " ...";
    put(bytes[bytes.size() - 1]);
    return text + " (" + std::to_string(bytes.size()) + " bytes)";
}

std::string hex1(std::uint8_t b) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X", b);
    return cell;
}

// These codes go to serveRequest, the others to applyToState. reqLoopback is absent because
// takeByte catches it at the start of a frame, where it has neither parameter nor sum.
bool isRequest(std::uint8_t code) {
    return code == reqReadSettings || code == reqReadFrame || code == reqSetSpeed;
}

// The sum modulo 256, which the cast takes: 200 + 100 = 300 gives 44.
std::uint8_t sum8(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (const auto b : bytes) {
        sum += b;
    }
    return static_cast<std::uint8_t>(sum);
}

}  // namespace

// The neighbours are built from the argument's list while the copy in config_ is emptied. An
// address equal to this camera's or already used is passed over: with address 1 and the list 2, 2,
// 1 there is one neighbour, so no two cameras answer to the same address.
VirtualCamera::VirtualCamera(const CameraConfig& config) : config_(config) {
    state_.address = config.address;
    state_.baud = config.baud;
    config_.neighbours.clear();
    for (const auto address : config.neighbours) {
        const bool taken = address == config.address ||
                           std::any_of(neighbours_.begin(), neighbours_.end(),
                                       [&](const auto& n) { return n.state_.address == address; });
        if (!taken) {
            VirtualCamera& n =
                neighbours_.emplace_back(CameraConfig{address, config.baud, config.answerTimeout});
            // Neighbours start in addressed mode, so they ignore a frame without a prefix instead
            // of answering it together with this camera.
            n.state_.addressedMode = true;
        }
    }
}

void VirtualCamera::setLogSink(LogSink sink) {
    for (auto& n : neighbours_) {
        // Each neighbour gets a wrapper that puts its address before the line, such as "[7] ". An
        // empty sink is passed on as empty, because a wrapper round it would count as set and
        // say() would call it. The wrappers copy the sink, so the move into log_ has to come last.
        n.log_ = sink ? LogSink([sink, tag = "[" + std::to_string(n.state_.address) +
                                             "] "](const std::string& line) { sink(tag + line); })
                      : LogSink();
    }
    log_ = std::move(sink);
}

void VirtualCamera::setFaults(const FaultPlan& plan) {
    // The countdown starts when a plan brings in a power cut that the plan before did not have.
    // Setting a plan again with the cut still in it neither restarts the countdown nor causes a
    // second cut.
    if (plan.powerCutAfterMs && !faults_.powerCutAfterMs) {
        cutAt_ = Clock::now() + std::chrono::milliseconds(*plan.powerCutAfterMs);
    }
    faults_ = plan;
    // Passes are counted from the moment the plan is set, so a badEchoPass of 1 means the next
    // loop-back test.
    loopbackPass_ = 0;
    // A plan that still has the frozen fault keeps the picture already held, so changing another
    // fault does not thaw it.
    if (faults_.picture != PictureFault::frozen) {
        faultFrozenPicture_.clear();
    }
    // Drawn now rather than at the next frame request, whose start byte must not wait for it.
    chart_.chart(state_, sceneFault());
}

void VirtualCamera::setState(const CameraState& state) {
    const bool wasFrozen = state_.frozen;
    state_ = state;
    // The picture is taken at the change to frozen, or when none is held yet. Setting a frozen
    // state again therefore keeps the old picture.
    if (state_.frozen && (!wasFrozen || frozenPicture_.empty())) {
        frozenPicture_ = livePicture();
    }
}

void VirtualCamera::receive(std::span<const std::uint8_t> bytes, Clock::time_point t, bool garbled,
                            std::optional<Clock::time_point> earliest) {
    // Time moves first, so that whatever ran out before these bytes came is settled before they
    // are judged: power may be back, or a half-received frame forgotten. An empty span does this
    // much and leaves lastByte_ alone.
    advance(t);
    for (auto& n : neighbours_) {
        n.receive(bytes, t, garbled, earliest);
    }
    // A camera without power still records the bytes, marked as garbled, but none of them reaches
    // the parser.
    if (poweredOff_) {
        for (const auto b : bytes) {
            received_.push_back({b, t, true});
        }
        return;
    }
    for (const auto b : bytes) {
        received_.push_back({b, t, garbled});
    }
    if (bytes.empty()) {
        return;
    }
    if (garbled) {
        say("<- " + hex(bytes) + "    at a speed other than " + std::to_string(state_.baud) +
            " baud: garbage");
        // Bytes at the wrong speed have no usable values, so a frame or loop-back test they fall
        // into is given up. A download goes on waiting for its answer.
        resetParser();
        loopback_.reset();
        lastByte_ = t;
        return;
    }
    forgetStaleInput(t);
    lastByte_ = t;
    for (const auto b : bytes) {
        // All bytes of one call share the same times. Without a bound from the caller the time of
        // reading stands in for it, so two bytes of a frame read together count as having no pause
        // between them.
        takeByte(b, t, earliest.value_or(t));
    }
}

// awaitingAnswer_ is set as soon as a block is queued, so this is already true while the block is
// still leaving. A settings reply waiting in out_ does not count.
bool VirtualCamera::midExchange() const {
    return parse_ != Parse::idle || loopback_.has_value() || awaitingAnswer_ ||
           std::any_of(neighbours_.begin(), neighbours_.end(),
                       [](const VirtualCamera& n) { return n.midExchange(); });
}

// Strict mode records and logs, no more: the frame concerned is still handled as it would be
// without it.
void VirtualCamera::violate(const std::string& what, Clock::time_point t) {
    violations_.push_back({what, t});
    say("   strict: " + what);
}

void VirtualCamera::judgePause(std::uint8_t b, Clock::time_point t, Clock::time_point earliest) {
    // The pause is at most the time from when the frame's previous byte had surely not arrived
    // to when this one was read; only a bound well below the panel's 10 ms proves a missing
    // pause, since the line itself may deliver bytes a little unevenly.
    constexpr auto kSurelyNoPause = std::chrono::milliseconds(5);
    // An idle parser means that b opens a frame and has no earlier byte to be measured against. If
    // the previous byte may have arrived at 100 ms, reading this one at 103 ms proves a pause of
    // at most 3 ms and is a violation; reading it at 106 ms proves nothing. frame_ does not hold b
    // yet, so the message shows what came before it.
    if (config_.strict && parse_ != Parse::idle && t - frameByteEarliest_ < kSurelyNoPause) {
        const auto bound =
            std::chrono::duration_cast<std::chrono::microseconds>(t - frameByteEarliest_);
        violate("no pause before " + hex1(b) + " after " + hex(frame_) + " (at most " +
                    std::to_string(bound.count()) + " us)",
                t);
    }
    frameByteEarliest_ = earliest;
}

void VirtualCamera::takeByte(std::uint8_t b, Clock::time_point t, Clock::time_point earliest) {
    // Inside a loop-back test a byte is plain data whatever its value, so this comes before the
    // pause check and the parser. Otherwise test bytes that equal a code would start frames.
    if (loopback_) {
        loopback_->push_back(b);
        if (static_cast<int>(loopback_->size()) == kLoopbackLength) {
            finishLoopback(t);
        }
        return;
    }
    judgePause(b, t, earliest);
    frame_.push_back(b);
    switch (parse_) {
        case Parse::idle:
            // The block answers are single bytes without a sum, and count as answers just between
            // frames and while a block awaits one. In the middle of a frame the same values are an
            // address, a parameter or a sum.
            if (awaitingAnswer_ && (b == blkNext || b == blkStop || b == blkResend)) {
                frame_.clear();
                answerBlock(b);
            } else if (b == kAddressPrefix) {
                parse_ = Parse::prefixAddress;
            } else if (b == reqLoopback) {
                frame_.clear();
                if (downloading_) {
                    ++stats_.framesAbandoned;
                    endDownload("abandoned: a loop-back test began");
                }
                loopback_.emplace();
                // A known code opens a frame of three bytes: code, parameter, sum. A byte that
                // fits nowhere is dropped by itself, so the parser finds its place again at the
                // next byte it knows.
                loopback_->reserve(kLoopbackLength);
            } else if (codeName(b) != nullptr) {
                prefixed_ = false;
                code_ = b;
                parse_ = Parse::param;
            } else {
                say("<- " + hex1(b) + "    stray byte: skipped");
                frame_.clear();
            }
            return;
        case Parse::prefixAddress:
            prefixAddress_ = b;
            parse_ = Parse::prefixCheck;
            return;
        case Parse::prefixCheck:
            // The third byte of a prefix repeats the address plus kAddressOffset. The addition is
            // done in int, so without the cast an address that carries past 255 could never match.
            if (b != static_cast<std::uint8_t>(prefixAddress_ + kAddressOffset)) {
                say("<- " + hex(frame_) + "    broken address prefix: dropped");
                ++stats_.droppedFrames;
                resetParser();
                return;
            }
            prefixed_ = true;
            parse_ = Parse::code;
            return;
        case Parse::code:
            code_ = b;
            parse_ = Parse::param;
            return;
        case Parse::param:
            param_ = b;
            parse_ = Parse::sum;
            return;
        case Parse::sum:
            finishFrame(t);
            return;
    }
}

void VirtualCamera::finishFrame(Clock::time_point t) {
    const std::uint8_t got = frame_.back();
    // The sum covers code and parameter, and the address if there is a prefix, but not the prefix
    // byte or its check. C0 with 05 needs C5; sent with a prefix for address 2 it needs C7.
    const auto expected =
        static_cast<std::uint8_t>(code_ + param_ + (prefixed_ ? prefixAddress_ : 0));
    const std::string bytesText = hex(frame_);
    const std::string seen = "<- " + bytesText + "    ";
    const std::uint8_t code = code_;
    const std::uint8_t param = param_;
    const bool prefixed = prefixed_;
    const std::uint8_t address = prefixAddress_;
    // The fields are copied above because this clears the frame. Doing it before the checks leaves
    // the parser idle on each way out.
    resetParser();

    if (got != expected) {
        say(seen + "bad checksum (" + hex1(expected) + " expected): dropped");
        ++stats_.droppedFrames;
        return;
    }
    if (config_.strict && prefixed && code == cmdAddressModeOn) {
        violate(bytesText + ": 224 carries the address prefix", t);
    } else if (config_.strict && prefixed && !state_.addressedMode && code != cmdAddressModeOff) {
        violate(bytesText + ": prefixed while addressed mode is off", t);
    }
    // The other cameras have been given the same bytes by receive, so the one with this address
    // judges the frame for itself.
    if (prefixed && address != state_.address) {
        say(seen + "for address " + std::to_string(address) + ": ignored");
        ++stats_.ignoredFrames;
        return;
    }
    // Switching addressed mode on reaches every camera on the bus, addressed or not.
    if (!prefixed && state_.addressedMode && code != cmdAddressModeOn) {
        say(seen + "not addressed while in addressed mode: ignored");
        ++stats_.ignoredFrames;
        return;
    }
    // From here the frame counts as accepted, even if a fault then refuses the command or a
    // request's parameter is ignored.
    accepted_.push_back({code, param, prefixed, t});
    if (isRequest(code)) {
        // A request is logged before it is served, so that its line stands above the reply's. A
        // command is logged afterwards, because its note comes from applying it.
        say(seen + codeName(code));
        serveRequest(code, param);
    } else {
        const std::string note = applyToState(code, param);
        say(seen + codeName(code) + ": " + note);
    }
}

std::string VirtualCamera::applyToState(std::uint8_t code, std::uint8_t param) {
    if (std::find(faults_.refusedCodes.begin(), faults_.refusedCodes.end(), code) !=
        faults_.refusedCodes.end()) {
        return "refused, setting kept (fault: refuse)";
    }
    const bool wasFrozen = state_.frozen;
    std::string note = applyCommand(state_, code, param);
    // Taken after applyCommand and just at the change to frozen: a second freeze keeps the first
    // picture, and cmdLive lets it go.
    if (code == cmdFreeze && !wasFrozen) {
        frozenPicture_ = livePicture();
    } else if (code == cmdLive) {
        frozenPicture_.clear();
    } else if (code == cmdFindAddress) {
        // The mark is drawn into the next download and then forgotten; the frozen pictures are
        // left without it.
        findMarkPending_ = true;
    }
    return note;
}

void VirtualCamera::serveRequest(std::uint8_t code, std::uint8_t param) {
    if (downloading_) {
        ++stats_.framesAbandoned;
        out_.clear();
        outSent_ = 0;
        endDownload("abandoned: a new request came");
    }
    // This comes before the test for 1 because here the parameter is a speed code. No reply is
    // queued, and the new speed stands in state_ at once.
    if (code == reqSetSpeed) {
        const auto baud = baudForSpeedCode(param);
        if (!baud) {
            say("   unknown speed code " + std::to_string(param) + ": ignored");
            return;
        }
        if (faults_.keepSpeed) {
            say("   stays at " + std::to_string(state_.baud) + " baud (fault: keep-speed)");
            return;
        }
        state_.baud = *baud;
        ++stats_.speedChanges;
        say("   speed now " + std::to_string(*baud) + " baud");
        return;
    }
    if (param != 1) {
        say("   parameter " + std::to_string(param) + " where 1 belongs: ignored");
        return;
    }
    if (code == reqReadSettings) {
        serveSettings();
    } else {
        startDownload();
    }
}

void VirtualCamera::serveSettings() {
    if (faults_.silent) {
        say("   no reply (fault: silent)");
        return;
    }
    queueGarbage();
    auto reply = settingsReply(state_);
    if (faults_.settingsMarker) {
        // The marker replaces the first byte after the reply is built, so the remaining bytes
        // still describe the real settings.
        reply[0] = *faults_.settingsMarker;
    }
    // settingsLength must lie between 0 and the reply's size, since the span is laid straight over
    // the array.
    const auto length = static_cast<std::size_t>(faults_.settingsLength.value_or(9));
    const std::span<const std::uint8_t> sent(reply.data(), length);
    queue(sent);
    ++stats_.settingsReplies;
    say("-> " + hex(sent) + "    settings reply" +
        (faults_.settingsMarker ? " (fault: marker)" : "") +
        (length < reply.size() ? " (fault: short)" : ""));
}

void VirtualCamera::startDownload() {
    if (faults_.silent) {
        say("   no reply (fault: silent)");
        return;
    }
    ++stats_.framesStarted;
    // The download works on its own copy, so its blocks and their repeats belong to one picture
    // even if a command changes the settings meanwhile.
    downloadPicture_ = currentPicture();
    // The first download under the fault fixes the picture for the later ones, which get it
    // through currentPicture. It is kept before the find mark is drawn, or the mark would appear
    // in each of them.
    if (faults_.picture == PictureFault::frozen && faultFrozenPicture_.empty()) {
        faultFrozenPicture_ = downloadPicture_;
    }
    ++pictureSerial_;  // the next download's noise is new
    if (findMarkPending_) {
        drawFindMark(downloadPicture_);
        findMarkPending_ = false;
    }
    // Faults that strike once do so once per download: a block spoiled at first is sent whole when
    // the panel asks again, and the next download spoils it anew.
    badSumUsed_ = false;
    shortBlockUsed_ = false;
    stallsUsed_.assign(kBlockCount, false);
    floodUsed_ = false;
    downloading_ = true;
    queueGarbage();
    if (faults_.noStartByte) {
        say("   start byte left out (fault)");
    } else {
        const std::uint8_t start = faults_.startByte.value_or(kFrameStart);
        queue(std::span(&start, 1));
        say("-> " + hex1(start) + "    frame start" + (faults_.startByte ? " (fault)" : ""));
    }
    // Block 0 stands for the time before the first block: the line hangs up after the start byte.
    // sendBlock deals with the later numbers.
    if (faults_.hangUpAfterBlock == 0) {
        armHangUp();
        return;
    }
    if (faults_.silenceAfterBlock == 0) {
        endDownload("ends here, no blocks (fault: silence)");
        return;
    }
    sendBlock(0);
}

// index counts from 0 for the pixels, while the faults, the log and the statistics speak of
// number, which counts from 1.
void VirtualCamera::sendBlock(int index) {
    block_ = index;
    awaitingAnswer_ = true;
    // The wait for an answer is measured from when the block has left, and consumeOutput sets that
    // time. Until then no timeout can strike, however slow the line is.
    blockLeft_.reset();
    const int number = index + 1;
    const auto* pixels = downloadPicture_.data() + static_cast<std::size_t>(index) * kBlockPixels;
    std::vector<std::uint8_t> block(pixels, pixels + kBlockPixels);
    const std::uint8_t sum = sum8(block);
    block.push_back(sum);

    std::string note;
    if (faults_.badSum && faults_.badSum->block == number &&
        (faults_.badSum->always || !badSumUsed_)) {
        badSumUsed_ = true;
        // One more than the true sum, modulo 256, is wrong for any block: FF becomes 00. The log
        // line below still gives the true sum, with the wrong one in the note.
        block.back() = static_cast<std::uint8_t>(sum + 1);
        note += " (fault: wrong sum " + hex1(block.back()) + ")";
    }
    bool lossy = false;
    if (faults_.shortBlock && faults_.shortBlock->block == number &&
        (faults_.shortBlock->always || !shortBlockUsed_)) {
        shortBlockUsed_ = true;
        lossy = true;
        // The note takes kShortBlockLength as the number of bytes that queueLossy lets through, so
        // the two have to be changed together.
        note += " (fault: " + std::to_string(block.size() - kShortBlockLength) +
                " bytes lost on the line)";
    }
    const auto stall = std::find_if(faults_.stalls.begin(), faults_.stalls.end(),
                                    [number](const StallFault& f) { return f.strikes(number); });
    const auto used = static_cast<std::size_t>(index);
    if (stall != faults_.stalls.end() && used < stallsUsed_.size() && !stallsUsed_[used]) {
        stallsUsed_[used] = true;
        // The position is counted from the start of out_, so it must be set before the block is
        // queued; out_.size() is where the block will begin.
        holdAt(out_.size() + kStallAfterBytes, stall->ms);
        note += " (fault: a pause of " + std::to_string(stall->ms) + " ms after " +
                std::to_string(kStallAfterBytes) + " bytes)";
    }
    if (faults_.flood && faults_.flood->block == number && !floodUsed_) {
        floodUsed_ = true;
        // The cut removes the sum along with the last pixels. The junk is not queued here but by
        // consumeOutput, once the cut block has left.
        block.resize(kShortBlockLength);
        floodPending_ = true;
        floodMs_ = faults_.flood->ms;
        note += " (fault: cut after " + std::to_string(kShortBlockLength) +
                " bytes, then junk for " + std::to_string(floodMs_) + " ms)";
    }
    if (lossy) {
        queueLossy(block);
    } else {
        queue(block);
    }
    ++stats_.blocksSent;
    say("-> block " + std::to_string(number) + "/" + std::to_string(kBlockCount) + ", sum " +
        hex1(sum) + note);
    // Armed after the block is queued: with an empty queue armHangUp would ask for the hang-up at
    // once.
    if (faults_.hangUpAfterBlock == number) {
        armHangUp();
    }
}

void VirtualCamera::answerBlock(std::uint8_t answer) {
    const int number = block_ + 1;
    awaitingAnswer_ = false;
    blockLeft_.reset();
    const char* meaning = answer == blkNext ? "next" : (answer == blkStop ? "stop" : "resend");
    say("<- " + hex1(answer) + "    " + meaning + " (block " + std::to_string(number) + ")");
    // The silence comes with the panel's answer and whatever that answer is, so a stop or a resend
    // at this point also counts as an abandoned frame.
    if (faults_.silenceAfterBlock && number >= *faults_.silenceAfterBlock) {
        ++stats_.framesAbandoned;
        endDownload("ends here (fault: silence after block " + std::to_string(number) + ")");
        return;
    }
    if (answer == blkNext) {
        if (number == kBlockCount) {
            ++stats_.framesCompleted;
            endDownload("complete");
        } else {
            // The number of the block just answered is the index of the next: after block 1, at
            // index 0, this sends index 1.
            sendBlock(number);
        }
    } else if (answer == blkStop) {
        ++stats_.framesStopped;
        endDownload("stopped by the panel");
    } else {
        ++stats_.resends;
        sendBlock(block_);
    }
}

// Leaves the statistics to the caller, who knows how the download ended, and leaves out_ alone, so
// bytes already queued still go out.
void VirtualCamera::endDownload(const std::string& why) {
    downloading_ = false;
    awaitingAnswer_ = false;
    blockLeft_.reset();
    say("   frame download " + why);
}

void VirtualCamera::finishLoopback(Clock::time_point t) {
    std::vector<std::uint8_t> echo;
    echo.reserve(kLoopbackLength + 1);
    // The request code leads the echo, so the test's own bytes begin at index 1. That is why the
    // default byte to spoil, 1 + kLoopbackLength / 2, lies in the middle of them.
    echo.push_back(reqLoopback);
    echo.insert(echo.end(), loopback_->begin(), loopback_->end());
    loopback_.reset();
    ++loopbackPass_;
    ++stats_.loopbacks;
    accepted_.push_back({reqLoopback, 0, false, t});
    say("<- " + hex(echo) + "    reqLoopback, pass " + std::to_string(loopbackPass_));
    if (faults_.silent) {
        say("   no echo (fault: silent)");
        return;
    }
    std::string note;
    if (faults_.badEchoPass == loopbackPass_) {
        const int at = faults_.badEchoByte.value_or(1 + kLoopbackLength / 2);
        // Flipping the lowest bit gives a different value for any byte: 55 becomes 54.
        echo[static_cast<std::size_t>(at)] ^= 0x01;
        note += " (fault: wrong byte " + std::to_string(at) + ")";
    }
    if (faults_.missingFinalEcho) {
        echo.pop_back();
        note += " (fault: final byte left out)";
    }
    queueGarbage();
    // For this fault the block field holds the number of the pass. The garbage must be queued
    // before, so that the pause is counted from the start of the echo.
    if (faults_.echoStall && faults_.echoStall->block == loopbackPass_) {
        holdAt(out_.size() + kEchoStallAfterBytes, faults_.echoStall->ms);
        note += " (fault: a pause of " + std::to_string(faults_.echoStall->ms) + " ms after " +
                std::to_string(kEchoStallAfterBytes) + " bytes)";
    }
    queue(echo);
    say("-> " + hex(echo) + "    echo" + note);
}

void VirtualCamera::powerOff(Clock::time_point now) {
    cutAt_.reset();
    poweredOff_ = true;
    powerBack_ = now + std::chrono::milliseconds(kPowerOffMs);
    // What it was saying, doing and holding is gone; it keeps its address (and whether it
    // listens to it) as a camera keeps them in its memory.
    outSent_ = out_.size();
    // Unsent bytes are skipped above by moving outSent_ to the end. A hold refers to a place among
    // them; left standing, it would keep pendingOutput from showing later bytes and from turning
    // to the neighbours.
    holdAt_.reset();
    holdUntil_.reset();
    floodPending_ = false;
    floodUntil_.reset();
    downloading_ = false;
    awaitingAnswer_ = false;
    loopback_.reset();
    resetParser();
    // Starting from a fresh CameraState puts speed, gain, freezing and the rest back to their
    // defaults; just the two address fields are carried over.
    CameraState powerUp;
    powerUp.address = state_.address;
    powerUp.addressedMode = state_.addressedMode;
    state_ = powerUp;
    frozenPicture_.clear();
    // The neighbours hang on the same supply and fall silent with this camera, though the fault is
    // set here alone.
    for (auto& n : neighbours_) {
        n.powerOff(now);
    }
    say("   power cut: silent for " + std::to_string(kPowerOffMs) +
        " ms, then back at 9600 baud with its power-up settings (fault)");
}

void VirtualCamera::advance(Clock::time_point now) {
    if (cutAt_ && now >= *cutAt_) {
        // The time without power is counted from this call and not from cutAt_, so a late call
        // still gives the full kPowerOffMs.
        powerOff(now);
    }
    if (powerBack_ && now >= *powerBack_) {
        powerBack_.reset();
        poweredOff_ = false;
        // Brought back here, before their own advance below, so that they do not each log that the
        // power is back.
        for (auto& n : neighbours_) {
            n.powerBack_.reset();
            n.poweredOff_ = false;
        }
        say("   power back (fault)");
    }
    for (auto& n : neighbours_) {
        n.advance(now);
    }
    forgetStaleInput(now);
    if (holdUntil_ && now >= *holdUntil_) {
        say("   the rest of the block follows (fault: pause over)");
        holdAt_.reset();
        holdUntil_.reset();
    }
    const auto timeout = config_.answerTimeout;
    // blockLeft_ stays empty while the block is leaving, so the time on the line is not held
    // against the panel.
    if (awaitingAnswer_ && blockLeft_ && now - *blockLeft_ >= timeout) {
        ++stats_.framesAbandoned;
        endDownload("abandoned: no answer to block " + std::to_string(block_ + 1) + " within " +
                    std::to_string(timeout.count()) + " ms");
    }
}

void VirtualCamera::forgetStaleInput(Clock::time_point now) {
    // The silence is measured from the last byte of any kind. Without this a frame that lost a
    // byte would swallow the beginning of the next one, however much later that came.
    if (lastByte_ && now - *lastByte_ >= config_.answerTimeout) {
        if (loopback_) {
            say("   loop-back abandoned after " + std::to_string(loopback_->size()) + " of " +
                std::to_string(kLoopbackLength) + " bytes");
            loopback_.reset();
        }
        if (parse_ != Parse::idle) {
            say("<- " + hex(frame_) + "    unfinished, forgotten");
            ++stats_.droppedFrames;
            resetParser();
        }
    }
}

std::optional<Clock::time_point> VirtualCamera::nextDeadline() const {
    // Collects the times at which advance would do something; a new timer there needs its line
    // here, or the caller may sleep past it. The flood is left out because consumeOutput looks at
    // its end as the junk leaves. Empty when nothing is running.
    std::optional<Clock::time_point> next;
    const auto consider = [&](Clock::time_point t) {
        if (!next || t < *next) {
            next = t;
        }
    };
    if (lastByte_ && (loopback_ || parse_ != Parse::idle)) {
        consider(*lastByte_ + config_.answerTimeout);
    }
    if (awaitingAnswer_ && blockLeft_) {
        consider(*blockLeft_ + config_.answerTimeout);
    }
    if (holdUntil_) {
        consider(*holdUntil_);
    }
    if (cutAt_) {
        consider(*cutAt_);
    }
    if (powerBack_) {
        consider(*powerBack_);
    }
    for (const auto& n : neighbours_) {
        if (const auto t = n.nextDeadline()) {
            consider(*t);
        }
    }
    return next;
}

std::span<const std::uint8_t> VirtualCamera::pendingOutput() const {
    if (holdAt_) {
        // A camera pausing mid-block holds the line: nobody else speaks meanwhile.
        const std::size_t end = std::min(*holdAt_, out_.size());
        // Shows the bytes before the pause and then none until advance lifts it. With a hold at
        // 100 and 60 bytes sent, 40 are offered; with 100 sent, the span is empty though more is
        // queued.
        return std::span(out_).subspan(outSent_, end > outSent_ ? end - outSent_ : 0);
    }
    const auto own = std::span(out_).subspan(outSent_);
    if (!own.empty()) {
        return own;
    }
    for (const auto& n : neighbours_) {
        // Neighbours speak in their order in the list, one at a time, and after this camera's own
        // bytes.
        if (const auto theirs = n.pendingOutput(); !theirs.empty()) {
            return theirs;
        }
    }
    return own;
}

// Tells whose bytes are on the line, which pendingOutput does not. During a hold it still names
// this camera although pendingOutput is empty, so that consumeOutput does not go to a neighbour.
VirtualCamera* VirtualCamera::speaker() {
    if (outSent_ < out_.size()) {
        return this;
    }
    for (auto& n : neighbours_) {
        if (!n.pendingOutput().empty()) {
            return &n;
        }
    }
    return nullptr;
}

// Gives what reaches the panel out of the next count bytes. If none are marked lost, the span
// points into the queue; otherwise it points into scratch. Either way it holds until that vector
// changes. With six bytes pending and the second, fourth and sixth lost, three are returned.
std::span<const std::uint8_t> VirtualCamera::lineOutput(std::size_t count,
                                                        std::vector<std::uint8_t>& scratch) const {
    const std::span<const std::uint8_t> pending = pendingOutput();
    count = std::min(count, pending.size());
    const VirtualCamera* from = speaker();
    if (from == nullptr || from->lost_.empty()) {
        return pending.first(count);
    }
    scratch.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (!from->lost_[from->outSent_ + i]) {
            scratch.push_back(pending[i]);
        }
    }
    return scratch;
}

// The way back from lineOutput: how many queued bytes to consume once some have arrived. With
// keep, lose, keep, lose and one byte arrived the result is 2, since the lost byte behind it has
// had its time too; with both arrived it is 4. count must not exceed what is pending, as the marks
// are read without a limit.
std::size_t VirtualCamera::outputFor(std::size_t arrived, std::size_t count) const {
    const VirtualCamera* from = speaker();
    if (from == nullptr || from->lost_.empty()) {
        return std::min(arrived, count);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!from->lost_[from->outSent_ + i] && kept++ == arrived) {
            return i;  // the first byte that has not arrived yet
        }
    }
    return count;
}

void VirtualCamera::consumeOutput(std::size_t count, Clock::time_point t) {
    if (VirtualCamera* other = speaker(); other != nullptr && other != this) {
        other->consumeOutput(count, t);
        return;
    }
    count = std::min(count, out_.size() - outSent_);
    std::size_t lost = 0;
    if (!lost_.empty()) {
        // Lost bytes use up their place in the queue, but are counted apart from those that were
        // sent.
        lost = static_cast<std::size_t>(
            std::count(lost_.begin() + static_cast<std::ptrdiff_t>(outSent_),
                       lost_.begin() + static_cast<std::ptrdiff_t>(outSent_ + count), true));
    }
    outSent_ += count;
    stats_.bytesSent += count - lost;
    stats_.bytesLost += lost;
    // The pause begins when the last byte before it leaves. The test of holdUntil_ keeps later
    // calls from pushing its end further away.
    if (holdAt_ && !holdUntil_ && outSent_ >= *holdAt_) {
        holdUntil_ = t + std::chrono::milliseconds(holdMs_);
    }
    if (floodPending_ && outSent_ == out_.size()) {
        floodPending_ = false;
        floodUntil_ = t + std::chrono::milliseconds(floodMs_);
        say("   junk follows (fault: flood)");
    }
    if (floodUntil_) {
        if (t < *floodUntil_) {
            // Topped up a little at a time, so that the flood ends close to its time.
            constexpr std::size_t kFloodChunk = 64;
            // Fewer than 64 pending bytes are topped up by 64, so at most 127 wait here. That
            // bounds how long the junk runs on after floodUntil_.
            if (out_.size() - outSent_ < kFloodChunk) {
                std::array<std::uint8_t, kFloodChunk> junk{};
                for (auto& b : junk) {
                    b = garbageByte(static_cast<int>(floodBytes_++));
                }
                queue(junk);
            }
        } else {
            floodUntil_.reset();
        }
    }
    // During a flood the queue does not run empty, so the wait for the panel's answer starts after
    // the junk and not after the cut block.
    if (outSent_ < out_.size()) {
        return;
    }
    // All three go together: the marks and offsets count from the start of out_. An empty lost_
    // also lets lineOutput hand out the queue directly again.
    out_.clear();
    lost_.clear();
    outSent_ = 0;
    if (awaitingAnswer_ && !blockLeft_) {
        blockLeft_ = t;
    }
    if (hangUpArmed_) {
        hangUpRequested_ = true;
    }
}

void VirtualCamera::armHangUp() {
    downloading_ = false;
    awaitingAnswer_ = false;
    hangUpArmed_ = true;
    // With nothing queued, as when the start byte is left out, no bytes would leave to make
    // consumeOutput raise the request.
    if (out_.size() == outSent_) {
        hangUpRequested_ = true;
    }
    say("   hang-up once this has left (fault)");
}

void VirtualCamera::queue(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    // lost_ is either empty or as long as out_. Bytes added behind a lossy block need their marks
    // too, or the lookups would run past the end.
    if (!lost_.empty()) {
        lost_.resize(out_.size(), false);
    }
    stats_.bytesQueued += bytes.size();
}

void VirtualCamera::queueLossy(std::span<const std::uint8_t> block) {
    const std::size_t from = out_.size();
    out_.insert(out_.end(), block.begin(), block.end());
    lost_.resize(out_.size(), false);
    // Every second byte and the sum: the block still takes its whole time on the line, and no
    // gap in what arrives is longer than a byte.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Of a block of 7 bytes, indexes 1, 3 and 5 are lost and so is 6, the sum; 3 bytes get
        // through. bytesQueued counts those alone, to match how bytesSent is counted.
        const bool lost = i % 2 == 1 || i + 1 == block.size();
        lost_[from + i] = lost;
        kept += lost ? 0 : 1;
    }
    stats_.bytesQueued += kept;
}

// There is room for one pause: a second call replaces the first. The position counts from the
// start of out_, including bytes already sent.
void VirtualCamera::holdAt(std::size_t at, int ms) {
    holdAt_ = at;
    holdUntil_.reset();
    holdMs_ = ms;
}

void VirtualCamera::queueGarbage() {
    if (faults_.garbageBytes <= 0) {
        return;
    }
    std::vector<std::uint8_t> junk;
    for (int i = 0; i < faults_.garbageBytes; ++i) {
        junk.push_back(garbageByte(i));
    }
    queue(junk);
    say("-> " + hex(junk) + "    garbage (fault)");
}

// code_, param_ and prefixAddress_ may keep old values, because a new frame writes them before
// finishFrame reads them. A loop-back test and a download are not touched.
void VirtualCamera::resetParser() {
    parse_ = Parse::idle;
    frame_.clear();
    prefixed_ = false;
}

// Settings, faults, queued bytes and a running download stay as they are. Bytes still queued at
// this moment are later counted as sent without being counted as queued.
void VirtualCamera::clearRecords() {
    for (auto& n : neighbours_) {
        n.clearRecords();
    }
    received_.clear();
    accepted_.clear();
    stats_ = {};
    violations_.clear();
}

Picture VirtualCamera::currentPicture() const {
    // A freeze commanded by the panel comes before the frozen fault, so its picture is the one
    // shown when both hold.
    if (state_.frozen && !frozenPicture_.empty()) {
        return frozenPicture_;
    }
    if (faults_.picture == PictureFault::frozen && !faultFrozenPicture_.empty()) {
        return faultFrozenPicture_;
    }
    return livePicture();
}

PictureFault VirtualCamera::sceneFault() const {
    // A frozen picture is no change of the scene: it is drawn as a healthy one, and currentPicture
    // does the holding.
    return faults_.picture == PictureFault::frozen ? PictureFault::none : faults_.picture;
}

Picture VirtualCamera::livePicture() const {
    // A copy, because the noise is added in place and the cached chart has to stay without it for
    // the next picture.
    Picture picture = chart_.chart(state_, sceneFault());
    // Each camera on a line its own noise.
    addSensorNoise(picture, state_, faults_.noise, pictureSerial_ * 256 + config_.address);
    return picture;
}

void VirtualCamera::say(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

}  // namespace nocta::camsim
