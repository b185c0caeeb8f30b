/*
 * Turns fault specs such as "bad-sum=5,always" into fields of a FaultPlan and holds the help text
 * for them. addFault() splits a spec at its first '=', picks a branch by name and hands the
 * argument to small parsers that return nothing for text they cannot read or values out of range.
 * The branches write to a copy of the plan, which replaces the caller's only at the end. Specs
 * build on one another in the order given: stalls and refused codes accumulate, other faults
 * replace their earlier value.
 */
#include "camsim/fault_plan.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "camsim/wire_codes.h"

namespace nocta::camsim {

namespace {

// Reads a whole decimal or 0x-prefixed hexadecimal number within [low, high].
std::optional<int> number(std::string_view text, int low, int high) {
    // from_chars does not take a 0x prefix, so it is removed here and the base switched: "0xFE" is
    // read as FE in base 16, 254. A bare "0x" is too short for this branch and fails below,
    // because decimal reading stops at the x.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // ptr must reach the end, so "5ms" is refused rather than read as 5. A number too large for
    // int sets ec. from_chars does accept a minus sign, but the callers here pass a low of 0 or 1,
    // so the range check refuses negative values.
    if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A block number, optionally followed by ",always". Only that exact word may follow the first
// comma: "5,always" gives block 5 with always set, while "5," and "5,always,always" are refused.
std::optional<BlockFault> blockFault(std::string_view arg) {
    BlockFault fault;
    if (const auto comma = arg.find(','); comma != std::string_view::npos) {
        if (arg.substr(comma + 1) != "always") {
            return std::nullopt;
        }
        fault.always = true;
        arg = arg.substr(0, comma);
    }
    const auto block = number(arg, 1, kBlockCount);
    if (!block) {
        return std::nullopt;
    }
    fault.block = *block;
    return fault;
}

// "K:MS": a block and a duration in milliseconds.
std::optional<std::pair<int, int>> blockAndMs(std::string_view arg) {
    const auto colon = arg.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto block = number(arg.substr(0, colon), 1, kBlockCount);
    const auto ms = number(arg.substr(colon + 1), 1, 600000);
    if (!block || !ms) {
        return std::nullopt;
    }
    return std::pair{*block, *ms};
}

// "K:MS[,K:MS...]", each pair optionally followed by ",every": pauses in blocks.
std::optional<std::vector<StallFault>> stallList(std::string_view arg) {
    std::vector<StallFault> stalls;
    // Takes one comma-separated item per turn. "5:100,every,30:1000" adds block 5 with 100 ms,
    // then marks that entry as every, then adds block 30 with 1000 ms. A trailing comma leaves an
    // empty item for a last turn, which blockAndMs() refuses.
    for (bool more = true; more;) {
        const auto comma = arg.find(',');
        const std::string_view item = arg.substr(0, comma);
        more = comma != std::string_view::npos;
        arg = more ? arg.substr(comma + 1) : std::string_view{};
        if (item == "every") {
            // The word belongs to the pair just before it, so it is refused at the start of the
            // list and when repeated after the same pair.
            if (stalls.empty() || stalls.back().every) {
                return std::nullopt;
            }
            stalls.back().every = true;
            continue;
        }
        const auto v = blockAndMs(item);
        if (!v) {
            return std::nullopt;
        }
        stalls.push_back(StallFault{v->first, v->second, false});
    }
    if (stalls.empty()) {
        return std::nullopt;
    }
    return stalls;
}

}  // namespace

// The index wraps around the four bytes, so longer junk repeats them: index 5 gives 5 % 4 = 1,
// which is 0xC3.
std::uint8_t garbageByte(int index) {
    // None of these is a reply marker, a start byte or an echo opener.
    constexpr std::array<std::uint8_t, 4> kJunk{0x3C, 0xC3, 0x5A, 0xA5};
    return kJunk[static_cast<std::size_t>(index) % kJunk.size()];
}

std::optional<std::string> addFault(FaultPlan& plan, std::string_view spec) {
    const auto eq = spec.find('=');
    const std::string_view name = spec.substr(0, eq);
    // Tells a missing argument from an empty one: "marker" takes the default 0xFE, while "marker="
    // reaches number() with empty text and is refused.
    const bool hasArg = eq != std::string_view::npos;
    const std::string_view arg = hasArg ? spec.substr(eq + 1) : std::string_view{};
    const auto bad = [&] { return "cannot read fault \"" + std::string(spec) + "\"; see --help"; };

    FaultPlan next = plan;
    if (name == "none" && !hasArg) {
        // A fresh plan also drops the stalls and refused codes collected so far; specs that come
        // later still add to it.
        next = FaultPlan{};
    } else if (name == "power-cut") {
        const auto after = hasArg ? number(arg, 0, 86'400'000) : std::optional<int>(0);
        if (!after) {
            return bad();
        }
        next.powerCutAfterMs = *after;
    } else if (name == "silent" && !hasArg) {
        next.silent = true;
    } else if (name == "marker") {
        const auto v = hasArg ? number(arg, 0, 255) : std::optional<int>(0xFE);
        if (!v) {
            return bad();
        }
        next.settingsMarker = static_cast<std::uint8_t>(*v);
    } else if (name == "short-settings") {
        // The whole reply has nine bytes, so 8 is the longest that is still cut; 0 leaves none of
        // it.
        const auto v = hasArg ? number(arg, 0, 8) : std::optional<int>(5);
        if (!v) {
            return bad();
        }
        next.settingsLength = *v;
    } else if (name == "start" && hasArg) {
        if (arg == "none") {
            next.noStartByte = true;
        } else if (const auto v = number(arg, 0, 255)) {
            next.startByte = static_cast<std::uint8_t>(*v);
        } else {
            return bad();
        }
    } else if ((name == "bad-sum" || name == "short-block") && hasArg) {
        const auto fault = blockFault(arg);
        if (!fault) {
            return bad();
        }
        (name == "bad-sum" ? next.badSum : next.shortBlock) = fault;
    } else if (name == "stall" && hasArg) {
        const auto list = stallList(arg);
        if (!list) {
            return bad();
        }
        // Given again, the pauses add up: a frame may pause in several blocks.
        next.stalls.insert(next.stalls.end(), list->begin(), list->end());
    } else if (name == "echo-stall" && hasArg) {
        // Not read by blockAndMs(), whose first number stops at kBlockCount, because loop-back
        // passes may count up to 1000000. Without a colon the pass still parses, but ms stays
        // empty and the spec is refused.
        const auto colon = arg.find(':');
        const auto pass = number(arg.substr(0, colon), 1, 1000000);
        const auto ms = colon == std::string_view::npos ? std::optional<int>()
                                                        : number(arg.substr(colon + 1), 1, 600000);
        if (!pass || !ms) {
            return bad();
        }
        next.echoStall = StallFault{*pass, *ms, false};
    } else if (name == "flood" && hasArg) {
        const auto v = blockAndMs(arg);
        if (!v) {
            return bad();
        }
        next.flood = FloodFault{v->first, v->second};
    } else if ((name == "silence-after" || name == "hangup-after") && hasArg) {
        // 0 is allowed here, unlike in the block faults, and stands for the point just after the
        // start byte.
        const auto v = number(arg, 0, kBlockCount);
        if (!v) {
            return bad();
        }
        (name == "silence-after" ? next.silenceAfterBlock : next.hangUpAfterBlock) = *v;
    } else if (name == "bad-echo" && hasArg) {
        const auto comma = arg.find(',');
        const auto v = number(arg.substr(0, comma), 1, 1000000);
        const auto at = comma == std::string_view::npos
                            ? std::optional<int>()
                            : number(arg.substr(comma + 1), 1, kLoopbackLength - 1);
        // An absent byte and an unreadable one both leave at empty, so the comma decides: "4" is
        // accepted with no byte chosen, "4,x" is refused.
        if (!v || (comma != std::string_view::npos && !at)) {
            return bad();
        }
        next.badEchoPass = *v;
        next.badEchoByte = at;
    } else if (name == "no-final-echo" && !hasArg) {
        next.missingFinalEcho = true;
    } else if (name == "garbage") {
        const auto v = hasArg ? number(arg, 1, 4096) : std::optional<int>(3);
        if (!v) {
            return bad();
        }
        next.garbageBytes = *v;
    } else if (name == "pace" && !hasArg) {
        next.pace = true;
    } else if (name == "keep-speed" && !hasArg) {
        next.keepSpeed = true;
    } else if (name == "refuse" && hasArg) {
        const auto v = number(arg, 0, 255);
        if (!v) {
            return bad();
        }
        // Codes are collected, not replaced, so refuse=192 followed by refuse=178 holds back both.
        next.refusedCodes.push_back(static_cast<std::uint8_t>(*v));
    } else if (const auto taken = addPictureFault(next, name, hasArg, arg)) {
        // A result without a value means the name is no picture fault and falls to the last
        // branch; false means the name was known but its argument could not be used.
        if (!*taken) {
            return bad();
        }
    } else {
        return bad();
    }
    plan = next;
    return std::nullopt;
}

// The defaults, ranges and byte counts are written out by hand, so a change to addFault() or to
// the constants in fault_plan.h has to be repeated in this text. The short block, for instance,
// keeps 3009 - 1505 = 1504 bytes, which is kShortBlockLength.
const char* faultHelp() {
    return "  none                   clear every fault given before it\n"
           "  silent                 answer no request (settings, frame, loop-back);\n"
           "                         commands are still applied\n"
           "  marker[=B]             settings reply starts with B, not 0xFF (default 0xFE)\n"
           "  short-settings[=N]     settings reply cut to its first N bytes (0..8, default 5)\n"
           "  start=B                frame start byte B, not 0xAA; the blocks follow as usual\n"
           "  start=none             no frame start byte; the blocks follow at once\n"
           "  bad-sum=K[,always]     block K (1..72) carries a wrong sum the first time it is\n"
           "                         sent in a download, or every time\n"
           "  short-block=K[,always] block K loses 1505 of its 3009 bytes on the line the\n"
           "                         first time it is sent in a download, or every time:\n"
           "                         every second byte and the sum; with pace the block\n"
           "                         still takes its whole time, and 1504 bytes arrive\n"
           "  stall=K:MS[,every]     block K's first copy in a download pauses MS ms after\n"
           "                         its first 1000 bytes, then the rest follows; with\n"
           "                         every, so does every K-th block (K, 2K, ...). A list\n"
           "                         (stall=5:100,30:1000) or the fault given again adds\n"
           "                         pauses: one frame may pause in several blocks\n"
           "  echo-stall=P:MS        loop-back pass P's echo pauses MS ms after its first\n"
           "                         377 bytes, then the rest follows\n"
           "  flood=K:MS             block K's first copy stops after 1504 bytes and junk\n"
           "                         follows without a pause for MS ms (use with pace)\n"
           "  power-cut[=MS]         MS ms from now (default 0) every camera of the line goes\n"
           "                         silent for a second and comes back at 9600 baud with its\n"
           "                         power-up settings, keeping its address\n"
           "  silence-after=K        send blocks up to K, take the answer to K, then send\n"
           "                         nothing more (0: only the start byte)\n"
           "  hangup-after=K         close the line once block K has left (0: after the start\n"
           "                         byte); a new camera may then take the link over\n"
           "  bad-echo=P[,B]         loop-back pass P (1: the first after start) echoes one\n"
           "                         wrong byte: pattern byte B (1..752), by default the\n"
           "                         one in the middle\n"
           "  no-final-echo          loop-back echo lacks its final 0x20\n"
           "  garbage[=N]            N junk bytes (default 3) ahead of every reply: settings,\n"
           "                         frame start, loop-back echo\n"
           "  pace                   bytes leave no faster than 10 bits each at the camera's\n"
           "                         speed (same as --pace)\n"
           "  keep-speed             take a speed change request but stay at the old speed\n"
           "  refuse=C               take commands with code C (192: exposure, 178: gain...)\n"
           "                         but keep the setting as it was, like a camera that\n"
           "                         refuses a value; repeat for more codes\n";
}

}  // namespace nocta::camsim
