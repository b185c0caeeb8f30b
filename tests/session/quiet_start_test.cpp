// Before a request the line must have fallen quiet, so that the rest of an earlier answer is not
// taken for the reply; a reply that came short is owed its rest; a reply that came whole is
// over, and a healthy line waits for nothing.
#include "link/fake_port_driver.h"
#include "protocol/command_codes.h"
#include "session/line_session.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Settles = std::vector<test::FakeSettle>;

const Bytes kReply{0xFF, 5, 100, 0, 1, 2, 3, 4, 5};

TEST(QuietStart, ARequestWaitsUnlessTheLastReplyCameWholeWithNothingSince) {
    // 20 ms between a reply's bytes and 80 more; at most one frame block's time at 9600 baud.
    const test::FakeSettle full{100, 100 + (3009 * 10'000 + 9599) / 9600};
    const test::FakeSettle lookOnly{0, 0};
    struct Case {
        const char* name;
        std::vector<Bytes> before;  // replies to readbacks made first
        Bytes straggling;           // what has come since
        Settles settles;            // those of the last readback
        Bytes droppedBetween = {};  // what a wait for quiet dropped in between (a resend's)
    };
    const Case cases[] = {
        {"the first request after opening", {}, {}, {full}},
        {"after a whole reply", {kReply}, {}, {lookOnly}},
        {"after a whole reply, with bytes come since", {kReply}, {0x3C}, {lookOnly, full}},
        // The camera may be pausing mid-reply: its rest (5 bytes, 6 ms at 9600 baud) is waited
        // for, or quiet for the stall allowance and the port's gap.
        {"after a short reply",
         {Bytes(kReply.begin(), kReply.begin() + 4)},
         {},
         {{1020, 1020 + 6 + 1 + 100, 5, 100}}},
        {"after no reply", {Bytes{}}, {}, {full}},
        {"after a whole reply and a wait that dropped junk, with nothing waiting now",
         {kReply},
         {},
         {full},
         {0x3C, 0xC3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakePort port;
        LineSession session([&] { return std::make_unique<TSerialLink>(port.driver()); });
        ASSERT_TRUE(session.openPort(QStringLiteral("COM1"), 9600));
        for (const Bytes& reply : c.before) {
            port.chunks.push_back(reply);
            session.readSettings({});
        }
        if (!c.droppedBetween.empty()) {
            port.straggling = c.droppedBetween;
            session.link()->Settle(100, 200);
        }
        port.settles.clear();
        port.straggling = c.straggling;
        port.chunks.push_back(kReply);
        EXPECT_TRUE(session.readSettings({}).settings.has_value());
        EXPECT_EQ(port.settles, c.settles);
    }
}

}  // namespace
}  // namespace nocta
