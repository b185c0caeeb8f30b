// Closing the session while a transaction pumps messages: the transaction ends at once and the
// link outlives it, so nothing ever runs on a destroyed link.
#include "link/fake_port_driver.h"
#include "session/line_loopback.h"
#include "session/line_session.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

TEST(SessionClosing, ClosedFromThePumpEndsTheTransactionAndThenDropsTheLink) {
    test::FakePort port;
    bool linkDestroyed = false;
    LineSession session([&] {
        auto link = std::make_unique<TSerialLink>(port.driver());
        return link;
    });
    ASSERT_TRUE(session.openPort(QStringLiteral("COM1"), 9600));
    const std::size_t bytesBefore = port.sent.size();

    int pumps = 0;
    TransactionHooks hooks;
    hooks.pump = [&] {
        ++pumps;
        if (pumps == 2) {  // after the first pass, as a window closed from its pump
            session.close();
            linkDestroyed = session.link() == nullptr;
        }
    };
    const LoopbackOutcome outcome = runLoopbackTest(session, hooks);

    EXPECT_FALSE(linkDestroyed) << "the link lives while the transaction is on the stack";
    EXPECT_EQ(outcome.passesRun, 1);
    EXPECT_EQ(pumps, 2) << "no pump after the close";
    EXPECT_EQ(port.sent.size() - bytesBefore, 1u + 753u) << "only the first pass went out";
    EXPECT_EQ(session.link(), nullptr) << "gone once the transaction returned";
    EXPECT_FALSE(session.tick({})) << "nothing more is sent";
}

TEST(SessionClosing, NoLinkYetGivesThreeErrorsAndTouchesNothing) {
    int created = 0;
    LineSession session([&] {
        ++created;
        return std::unique_ptr<TSerialLink>();
    });
    std::vector<QString> texts;
    TransactionHooks hooks;
    hooks.status = [&](const QString& text, Tone) { texts.push_back(text); };
    const LoopbackOutcome outcome = runLoopbackTest(session, hooks);
    EXPECT_EQ(outcome.passed, (std::array<bool, 3>{false, false, false}));
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts.back(), "Test N3 $00 Error ");
    EXPECT_EQ(created, 0);
}

}  // namespace
}  // namespace nocta
