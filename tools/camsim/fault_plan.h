// Faults the virtual camera can be told to make, set from tests or from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camsim/picture_faults.h"

namespace nocta::camsim {

// A fault on one frame block: the block's number (1..72), and whether it strikes only the first
// time the block is sent in each download or every time (so resends fail as well).
struct BlockFault {
    int block = 0;
    bool always = false;
    bool operator==(const BlockFault&) const = default;
};

// A pause in the middle of a block: its first copy in each download stops for `ms` milliseconds
// after its first kStallAfterBytes bytes, then the rest follows. With `every`, so does every
// block whose number is a multiple of `block`. For the loop-back echo, `block` is the pass and
// the pause comes after kEchoStallAfterBytes.
struct StallFault {
    int block = 0;
    int ms = 0;
    bool every = false;
    bool operator==(const StallFault&) const = default;
    // Whether block `number` (1..72) pauses.
    bool strikes(int number) const {
        return every ? block > 0 && number % block == 0 : number == block;
    }
};

// A line that never falls quiet: block `block`'s first copy stops half-way and junk follows at
// the line's rate for `ms` milliseconds.
struct FloodFault {
    int block = 0;
    int ms = 0;
    bool operator==(const FloodFault&) const = default;
};

struct FaultPlan {
    bool silent = false;                         // no reply to any request
    std::optional<std::uint8_t> settingsMarker;  // first byte of the settings reply
    std::optional<int> settingsLength;           // settings reply cut to this many bytes
    std::optional<std::uint8_t> startByte;       // frame start byte in place of 0xAA
    bool noStartByte = false;                    // blocks follow the request at once
    std::optional<BlockFault> badSum;            // block with a wrong sum byte
    std::optional<BlockFault> shortBlock;        // block that loses half its bytes on the line
    std::vector<StallFault> stalls;              // blocks that pause part-way (the first wins)
    std::optional<StallFault> echoStall;         // loop-back echo that pauses part-way
    std::optional<FloodFault> flood;             // block cut short, then junk for a while
    std::optional<int> silenceAfterBlock;        // nothing sent after this block
    std::optional<int> hangUpAfterBlock;         // line closed once this block has left
    std::optional<int> badEchoPass;              // loop-back pass echoing one wrong byte
    std::optional<int> badEchoByte;              // which byte of its echo (1..752: the pattern)
    bool missingFinalEcho = false;               // echo without its final 0x20
    int garbageBytes = 0;                        // junk ahead of each reply
    bool pace = false;                           // bytes leave at the line's own rate
    bool keepSpeed = false;                      // takes a speed change, stays at its speed
    std::vector<std::uint8_t> refusedCodes;      // commands taken but not applied
    // The picture: a fault of the lens or the light, and the sensor's noise in grey levels.
    PictureFault picture = PictureFault::none;
    int noise = 0;
    // A power cut of the line's cameras this many milliseconds after the plan is set (0: at
    // once): each goes silent for kPowerOffMs and comes back at 9600 baud with its power-up
    // settings, keeping its address and addressed mode. Set again (after another plan) to cut
    // again.
    std::optional<int> powerCutAfterMs;

    bool operator==(const FaultPlan&) const = default;
};

// What arrives of a short block (every second byte of it, the sum lost too), and the garbage
// bytes that go out ahead of replies.
inline constexpr int kShortBlockLength = 1504;
inline constexpr int kStallAfterBytes = 1000;
inline constexpr int kEchoStallAfterBytes = 377;
inline constexpr int kPowerOffMs = 1000;
std::uint8_t garbageByte(int index);

// Adds one fault written as on the command line ("bad-sum=5,always"). Returns an error message
// for a spec it cannot read, and leaves the plan unchanged then.
std::optional<std::string> addFault(FaultPlan& plan, std::string_view spec);

// The fault list for --help, one fault a line (the picture's faults: pictureFaultHelp()).
const char* faultHelp();

}  // namespace nocta::camsim
