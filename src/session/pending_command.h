#pragma once

#include <cstdint>

namespace nocta {

// The single command slot that every control writes and the send cycle reads. There is no
// queue: a writer overwrites whatever is pending, and a pair equal to the one handled last is
// never sent again.
struct PendingCommand {
    std::uint8_t CmdCode = 255;
    std::uint8_t CmdParam = 0;
    std::uint8_t SentCode = 255;
    std::uint8_t SentParam = 0;

    void set(std::uint8_t code, std::uint8_t param) {
        CmdCode = code;
        CmdParam = param;
    }
    // Code-only commands carry whatever parameter the last writer left.
    void setCode(std::uint8_t code) { CmdCode = code; }
    bool differsFromSent() const { return CmdCode != SentCode || CmdParam != SentParam; }
    void markSent() {
        SentCode = CmdCode;
        SentParam = CmdParam;
    }
    // cmdIdle in both slots: nothing goes out until a control changes the pending pair.
    void resetToIdle() {
        CmdCode = SentCode = 255;
        CmdParam = SentParam = 0;
    }
};

}  // namespace nocta
