/*
 * Turns wire events into lines of text that stay the same however the bytes were split between
 * calls, so a test can compare them with stored lines. WholeEvents drops the header pieces through
 * wholeEvent, renders the rest with eventText, and folds a run of noise or echo into the line it
 * already wrote for that run. The free functions keep no state. The growing state sits in
 * WholeEvents, so one object has to be fed the events of one exchange, in order, over as many add
 * calls as it takes.
 */
#pragma once

// The wire parser's events as one line of text each, the form the recorded exchanges keep their
// expected decoding in: what the bytes make (commands, requests, replies, blocks, the frame's
// end, loop-back passes, echo and noise), not each byte's place in a header.
#include "protocol/speed_codes.h"
#include "protocol/wire_parser.h"

#include <QString>

#include <string>
#include <vector>

namespace nocta::test {

// The braces build the string from a list of two characters, high half first: 0xC5 gives C and 5,
// and 0x05 keeps its leading zero.
inline std::string hexByte(std::uint8_t b) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0x0F]};
}

inline const char* requestWord(WireRequest r) {
    switch (r) {
        case WireRequest::Settings:
            return "settings";
        case WireRequest::Frame:
            return "frame";
        case WireRequest::SetSpeed:
            return "set-speed";
        case WireRequest::Loopback:
            return "loop-back";
        case WireRequest::None:
            // There is no default label, so a compiler can warn when an enumerator is added
            // without a word here.
            break;
    }
    return "none";
}

// Whether an event is one of the whole things the bytes make (not a byte's place in a header).
inline bool wholeEvent(const WireEvent& e) {
    switch (e.kind) {
        case WireEventKind::PrefixStart:
        case WireEventKind::PrefixAddress:
        case WireEventKind::PrefixCheck:
        case WireEventKind::Code:
        case WireEventKind::Opener:
        case WireEventKind::Param:
        case WireEventKind::Sum:
            return false;
        // A kind not listed above counts as whole, so a newly added kind shows up in the texts
        // until it is listed as a header piece.
        default:
            return true;
    }
}

inline std::string eventText(const WireEvent& e) {
    const auto sum = [&] { return std::string(e.ok ? " sum ok" : " sum bad"); };
    // Empty for a command sent without a prefix. For address 5 it gives " to 5", and the prefix is
    // mentioned again only when its check failed.
    const auto addressed = [&] {
        if (!e.addressed) {
            return std::string();
        }
        return " to " + std::to_string(e.address) + (e.prefixOk ? "" : " prefix bad");
    };
    switch (e.kind) {
        case WireEventKind::Command: {
            std::string s =
                "command " + hexByte(e.code) + " " + hexByte(e.param) + sum() + addressed();
            // The pointer only tells that the setting is known. Name and value are looked up again
            // from code and parameter, and the code relies on info being set whenever e.setting
            // is.
            if (e.setting != nullptr) {
                const CommandSetting set = commandSetting(e.code, e.param);
                s += " (" + QString(set.info->name).toStdString() + " " +
                     settingText(*set.info, set.value).toStdString() +
                     (set.info->kind == SettingKind::NightStage && set.value.automatic ? " auto"
                                                                                       : "") +
                     ")";
            }
            return s;
        }
        case WireEventKind::RequestOpened:
            // Returns before the general form because the loop-back line shows neither a parameter
            // nor a sum.
            if (e.request == WireRequest::Loopback) {
                return "request loop-back";
            }
            return std::string("request ") + requestWord(e.request) + " " + hexByte(e.param) +
                   sum() + addressed();
        case WireEventKind::SpeedAsked: {
            // A code without a speed stays in the text in decimal: an unknown 7 reads "speed asked
            // code 7 (unknown) sum ok".
            const auto baud = speedOfCode(e.param);
            return "speed asked " +
                   (baud ? std::to_string(*baud)
                         : "code " + std::to_string(e.param) + " (unknown)") +
                   sum();
        }
        case WireEventKind::ReplyWhole:
            // The reply to a frame request is told as the frame's start, and the byte received is
            // named only when it was the wrong one.
            if (e.request == WireRequest::Frame) {
                return e.ok ? "frame start" : "frame start wrong " + hexByte(e.code);
            }
            return std::string("settings reply") + (e.ok ? "" : " marker wrong");
        case WireEventKind::ReplyShort:
            return std::string(requestWord(e.request)) + " reply short " + std::to_string(e.count) +
                   " of " + std::to_string(e.size);
        case WireEventKind::BlockWhole:
            return "block " + std::to_string(e.number) + (e.ok ? " sum ok" : " sum bad");
        case WireEventKind::BlockShort:
            return "block " + std::to_string(e.number) + " short " + std::to_string(e.count) +
                   " of " + std::to_string(e.size);
        case WireEventKind::BlockAnswer:
            // Any answer that is neither next nor stop reads as a resend, so the code itself is
            // not printed here.
            return std::string(e.code == cmd::blkNext   ? "next"
                               : e.code == cmd::blkStop ? "stop"
                                                        : "resend") +
                   " to block " + std::to_string(e.number);
        case WireEventKind::FrameEnded: {
            const char* how = e.end == FrameEnd::Complete  ? "complete"
                              : e.end == FrameEnd::Stopped ? "stopped"
                              : e.end == FrameEnd::NoStart ? "without a start"
                                                           : "abandoned";
            return std::string("frame ended ") + how + " after " + std::to_string(e.number) +
                   " blocks";
        }
        case WireEventKind::LoopbackFrame:
            return "loop-back frame " + hexByte(e.param) + (e.ok ? "" : " not as due");
        case WireEventKind::LoopbackPass:
            return "loop-back pass " + hexByte(e.param) + (e.ok ? " echo ok" : " echo differs");
        case WireEventKind::Echo:
            return "echo " + std::to_string(e.count);
        case WireEventKind::Noise:
            return std::string("noise ") + (e.side == WireSide::Pc ? "pc " : "camera ") +
                   std::to_string(e.count);
        case WireEventKind::PrefixStart:
            return "prefix";
        case WireEventKind::PrefixAddress:
            return "address " + std::to_string(e.address);
        case WireEventKind::PrefixCheck:
            return e.ok ? "address check ok" : "address check bad";
        case WireEventKind::Code:
            return "code " + hexByte(e.code);
        case WireEventKind::Opener:
            return std::string("opener ") + requestWord(e.request);
        case WireEventKind::Param:
            return "param " + hexByte(e.param);
        case WireEventKind::Sum:
            return e.ok ? "sum ok" : "sum bad, " + hexByte(e.expected) + " due";
    }
    // Reached only by a kind that has no case above.
    return "?";
}

// The whole events' texts, noise and echo runs that follow each other joined (so the text does
// not depend on how the bytes were cut into calls).
class WholeEvents {
public:
    void add(std::span<const WireEvent> events, std::int64_t ms = -1) {
        for (const WireEvent& e : events) {
            if (!wholeEvent(e)) {
                continue;
            }
            // A run goes on only while the last kept event has the same kind and side. Skipped
            // header pieces are never stored and so do not break a run, whereas a command between
            // two noises does.
            const bool run = e.kind == WireEventKind::Noise || e.kind == WireEventKind::Echo;
            if (run && !last_.empty() && last_.back().kind == e.kind &&
                last_.back().side == e.side) {
                // The stored copy collects the count and its line is written anew from it, under
                // the time of the run's first part: PC noise of 3 bytes at 10 ms and 4 bytes at 15
                // ms becomes "10 noise pc 7".
                last_.back().count += e.count;
                lines_.back() = prefix(lastMs_.back()) + eventText(last_.back());
                continue;
            }
            last_.push_back(e);
            lastMs_.push_back(ms);
            lines_.push_back(prefix(ms) + eventText(e));
        }
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    // A negative time, the default of add, means no time is shown. Zero is a real time and is
    // printed.
    static std::string prefix(std::int64_t ms) {
        return ms < 0 ? std::string() : std::to_string(ms) + " ";
    }
    // The three vectors run in parallel, one entry per line of text. They must grow together,
    // since joining a run reads and rewrites the last entry of each.
    std::vector<WireEvent> last_;
    std::vector<std::int64_t> lastMs_;
    std::vector<std::string> lines_;
};

}  // namespace nocta::test
