/*
 * Checks what planTick makes of a pending code and parameter: nothing when the pair equals the one
 * sent last, otherwise a plan whose prefix, sum and label depend on the code and the addressing.
 */
#include "session/send_cycle.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

// Never marked as sent, so planTick has a plan to give for it.
PendingCommand pendingPair(std::uint8_t code, std::uint8_t param) {
    PendingCommand p;
    p.set(code, param);
    return p;
}

// One differing half is enough: setCode changes only the code, then the Sent fields are written
// directly so that only the parameter differs.
TEST(SendPlan, APairEqualToTheOneSentLastSendsNothing) {
    PendingCommand p = pendingPair(192, 5);
    p.markSent();
    EXPECT_FALSE(planTick(p, {}));
    p.setCode(193);
    EXPECT_TRUE(planTick(p, {}));
    p = pendingPair(192, 6);
    p.SentCode = 192;
    p.SentParam = 5;
    EXPECT_TRUE(planTick(p, {})) << "the parameter alone makes the pair differ";
}

// The address counts in the label's sum only with the prefix: 238+1+5 = 244 ($F4), but 224+1 = 225
// ($E1).
struct FramingCase {
    const char* name;
    std::uint8_t code;
    std::uint8_t param;
    Addressing addressing;
    bool prefix;
    const char* label;
};

TEST(SendPlan, FramingAndLabel) {
    const FramingCase cases[] = {
        {"plain exposure", 192, 5, {false, 0}, false, "Port $C0+$05+$C5"},
        {"addressed find", 238, 1, {true, 5}, true, "Port $EE+$01+$F4"},
        {"mode on goes plain although addressed", 224, 1, {true, 5}, false, "Port $E0+$01+$E1"},
        {"mode off carries the address although plain",
         228,
         1,
         {false, 5},
         true,
         "Port $E4+$01+$EA"},
        {"sum above 255 shown whole", 212, 100, {false, 0}, false, "Port $D4+$64+$138"},
        {"addressed sum above 255", 254, 200, {true, 200}, true, "Port $FE+$C8+$28E"},
    };
    for (const auto& c : cases) {
        const auto plan = planTick(pendingPair(c.code, c.param), c.addressing);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->prefix, c.prefix) << c.name;
        EXPECT_EQ(sendLabel(*plan), c.label) << c.name;
        EXPECT_EQ(plan->checksum(), plan->sum & 0xFF) << c.name;
    }
}

// 212+100 = 312 (0x138), which leaves 0x38.
TEST(SendPlan, ChecksumOnTheLineIsTheLowByte) {
    const auto plan = planTick(pendingPair(212, 100), {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->checksum(), 0x38);
}

}  // namespace
}  // namespace nocta
