// TSerialLink on the recording fake port: the order of calls, status codes and texts.
#include "link/serial_link.h"
#include "fake_port_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace nocta {
namespace {

using test::FakeClock;
using test::FakePort;

// Drives TSerialLink against a fake port that records each driver call as text, then compares that
// log, the link's status and the reported error texts with expected values. LinkTest ties clock,
// port and link together, and most of the table-driven fixtures build on it. A typical test opens
// the link, clears the log so that only the operation under test is recorded, scripts a fault or
// some input, and acts. The pause tests stand apart: they build their own link and judge it by
// clock readings.
const std::string kOpenText = "Не могу открыть порт";
const std::string kGetStateText = "Не могу получить состояние порта";
const std::string kSetStateText = "Не могу установить состояние порта";
const std::string kTimeoutText = "Не могу установить таймаут порта";
const std::string kWriteText = "Не могу записать в порт";
const std::string kReadText = "Не могу прочитать из порта";
const std::string kEmptyText = "Пустой буфер порта";

// Names each generated case after its table row.
struct RowName {
    // A template, because each suite has its own row type. gtest needs the returned names to be
    // unique within a suite and free of spaces and punctuation, so row names must be too.
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& row) const {
        return row.param.name;
    }
};

// Table rows print as their names, so the listed test names stay short and stable.
template <class Row>
requires requires(const Row& r) {
    // Keeps the template away from types without a name member, for which the body would not
    // compile.
    r.name;
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// RTS is requested six times in a row before an RS-485 write, and the log must show every request.
const std::string kRtsUp = "rts+ rts+ rts+ rts+ rts+ rts+";
// Log entries are separated by spaces, with a call's arguments after the colon. COM1 and 2400 are
// what a link uses when no setter was called; the third timeout number is the one SetReadTimeout
// changes.
const std::string kOpenLog = "open:COM1 getstate state:2400,0 dtr+ rts- timeouts:20,2,100,20,1000";

// A link on a fake port whose texts are collected together with the status the link held at
// the moment each text went out.
class LinkTest : public ::testing::Test {
protected:
    // The status has to be copied inside the handler: once the operation returns, the link already
    // holds the final code, and the order of text and status could no longer be seen.
    void SetUp() override {
        link.setOnError([this](TSerialLink& sender, const QString& msg) {
            EXPECT_EQ(&sender, &link);
            texts.push_back(msg.toStdString());
            statusAtText.push_back(sender.status());
        });
    }
    // A failed ASSERT leaves only this helper, not the calling test. Clearing the log drops the
    // calls made by Open, so later comparisons start from an empty string.
    void openLink() {
        link.Open();
        ASSERT_TRUE(link.active());
        port.clearLog();
    }
    // Both lists grow together, one entry per text, so they are cleared together.
    void forgetTexts() {
        texts.clear();
        statusAtText.clear();
    }

    // Declaration order matters: link takes its driver from port and its time from clock, so both
    // must be built before it and outlive it.
    FakeClock clock{1000};
    FakePort port{&clock};
    TSerialLink link{port.driver(), clock.clock()};
    std::vector<std::string> texts;
    std::vector<std::int32_t> statusAtText;
};

TEST_F(LinkTest, OpenSetsTheLineThenRaisesDtrThenSetsTimeouts) {
    link.Open();
    EXPECT_TRUE(link.active());
    EXPECT_EQ(link.status(), lsOK);
    EXPECT_EQ(port.log(), kOpenLog);
    EXPECT_TRUE(texts.empty());
}

TEST_F(LinkTest, DestroyingAnOpenLinkClosesThePort) {
    {
        // The fixture's own link stays closed here, so the recorded close can only come from the
        // destructor of this one.
        TSerialLink other(port.driver());
        other.Open();
        ASSERT_TRUE(other.active());
    }
    EXPECT_EQ(port.events.back().what, "close");
    EXPECT_FALSE(port.isOpen);
}

// One step of Open made to fail by script. The log covers the whole attempt, up to the failing
// call and the close that follows if the port had been opened.
struct OpenFailure {
    const char* name;
    std::function<void(FakePort&)> script;
    std::int32_t status;
    std::string text;
    std::string log;
};

// WithParamInterface adds the row to LinkTest; TestWithParam would bring in a second
// ::testing::Test base.
class LinkOpenFailureTest : public LinkTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(LinkOpenFailureTest, LeavesTheLinkClosedWithTheStepsStatusAndText) {
    const OpenFailure& c = GetParam();
    c.script(port);
    link.Open();
    EXPECT_FALSE(link.active());
    EXPECT_FALSE(port.isOpen);
    EXPECT_EQ(link.status(), c.status);
    EXPECT_EQ(texts, std::vector<std::string>{c.text});
    // A new link holds lsOK, so seeing lsOK here means the handler ran before the failure code was
    // stored.
    EXPECT_EQ(statusAtText, std::vector<std::int32_t>{lsOK}) << "text must go out first";
    EXPECT_EQ(port.log(), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LinkOpenFailureTest,
    ::testing::Values(OpenFailure{"Open", [](FakePort& p) { p.failOpen = true; }, lsOpenFailed,
                                  kOpenText, "open:COM1"},
                      OpenFailure{"GetState", [](FakePort& p) { p.failGetState = true; },
                                  lsGetStateFailed, kGetStateText, "open:COM1 getstate close"},
                      OpenFailure{"SetState", [](FakePort& p) { p.failSetState = true; },
                                  lsSetStateFailed, kSetStateText,
                                  "open:COM1 getstate state:2400,0 close"}),
    RowName{});

// A timeout failure reports its text but sets no status. The link is first brought to
// lsReadFailed, because from a fresh lsOK a status that was kept would look the same as one that
// was reset.
TEST_F(LinkTest, RefusedTimeoutsCloseThePortAndKeepThePreviousStatus) {
    std::array<std::uint8_t, 1> buffer{};
    link.Receive(buffer.data(), 1);  // on the closed link: lsReadFailed
    ASSERT_EQ(link.status(), lsReadFailed);
    forgetTexts();
    port.failSetTimeouts = true;

    link.Open();

    EXPECT_FALSE(link.active());
    EXPECT_FALSE(port.isOpen);
    EXPECT_EQ(link.status(), lsReadFailed);
    EXPECT_EQ(texts, std::vector<std::string>{kTimeoutText});
    EXPECT_EQ(port.log(), kOpenLog + " close");
}

TEST_F(LinkTest, SetReadTimeoutWritesTheTableAndNeverTouchesTheStatus) {
    openLink();
    std::array<std::uint8_t, 1> buffer{};
    link.Receive(buffer.data(), 1);  // nothing on the line: lsRxEmpty
    forgetTexts();
    port.clearLog();

    EXPECT_TRUE(link.SetReadTimeout(500));
    // Only the third number differs from the table Open wrote: 100 has become 500.
    EXPECT_EQ(port.log(), "timeouts:20,2,500,20,1000");
    EXPECT_TRUE(texts.empty());

    port.failSetTimeouts = true;
    EXPECT_FALSE(link.SetReadTimeout(300));
    EXPECT_EQ(texts, std::vector<std::string>{kTimeoutText});
    // The lsRxEmpty of the earlier read has outlived both an accepted and a refused call. A
    // refusal here leaves the link open, whereas the same refusal during Open closes it.
    EXPECT_EQ(link.status(), lsRxEmpty);
    EXPECT_TRUE(link.active());
}

struct Reopen {
    const char* name;
    bool startOpen;
    bool failReopen;
    std::function<void(TSerialLink&)> act;
    std::string log;  // of the act alone
    bool activeAfter;
    std::string nextOpen;  // how the next Open opens, to show what was stored
};

class LinkReopenTest : public LinkTest, public ::testing::WithParamInterface<Reopen> {};

TEST_P(LinkReopenTest, ReopensOnlyOnARealChangeOfAnOpenLink) {
    const Reopen& c = GetParam();
    if (c.startOpen) {
        openLink();
    }
    // Set after openLink, so the first open succeeds and the fault meets only the reopen.
    port.failOpen = c.failReopen;
    c.act(link);
    EXPECT_EQ(port.log(), c.log);
    EXPECT_EQ(link.active(), c.activeAfter);
    if (c.failReopen) {
        EXPECT_EQ(link.status(), lsOpenFailed);
    }

    // A fresh Open shows which settings the link kept. The log is cleared after Close so that it
    // begins with the open call, and only its beginning is compared: a port row needs just the
    // name, a speed row goes on to the state call.
    port.failOpen = false;
    link.Close();
    port.clearLog();
    link.Open();
    EXPECT_EQ(port.log().substr(0, c.nextOpen.size()), c.nextOpen);
}

// Port names are compared with case, so com1 counts as a change from COM1. After the failed move
// to COM9 the link is closed but keeps the new name, and the next Open asks for COM9. On a closed
// link a setter only stores its value, hence the empty logs.
INSTANTIATE_TEST_SUITE_P(
    Changes, LinkReopenTest,
    ::testing::Values(
        Reopen{"SamePortOnOpenLink", true, false, [](TSerialLink& l) { l.SetPort("COM1"); }, "",
               true, "open:COM1"},
        Reopen{"PortDifferingInCase", true, false, [](TSerialLink& l) { l.SetPort("com1"); },
               "close open:com1 getstate state:2400,0 dtr+ rts- timeouts:20,2,100,20,1000", true,
               "open:com1"},
        Reopen{"NewPortOnClosedLink", false, false, [](TSerialLink& l) { l.SetPort("COM2"); }, "",
               false, "open:COM2"},
        Reopen{"FailedReopen", true, true, [](TSerialLink& l) { l.SetPort("COM9"); },
               "close open:COM9", false, "open:COM9"},
        Reopen{"SameSpeedOnOpenLink", true, false, [](TSerialLink& l) { l.SetBaudRate(2400); }, "",
               true, "open:COM1 getstate state:2400,0"},
        Reopen{"NewSpeedOnOpenLink", true, false, [](TSerialLink& l) { l.SetBaudRate(115200); },
               "close open:COM1 getstate state:115200,0 dtr+ rts- timeouts:20,2,100,20,1000", true,
               "open:COM1 getstate state:115200,0"},
        Reopen{"NewSpeedOnClosedLink", false, false, [](TSerialLink& l) { l.SetBaudRate(9600); },
               "", false, "open:COM1 getstate state:9600,0"}),
    RowName{});

struct Write {
    const char* name;
    bool rs485;
    bool purge;
    std::string log;
};

class LinkWriteTest : public LinkTest, public ::testing::WithParamInterface<Write> {
protected:
    // The row's purge flag picks the call, so both tests below cover Send and PurgeSend with the
    // same body.
    void send(const std::uint8_t* data, int count) {
        const Write& c = GetParam();
        if (c.purge) {
            link.PurgeSend(data, c.rs485, count);
        } else {
            link.Send(data, c.rs485, count);
        }
    }
};

TEST_P(LinkWriteTest, WritesDrainsAndFramesRtsAroundTheWrite) {
    const Write& c = GetParam();
    openLink();
    std::array<std::uint8_t, 1> rx{};
    link.Receive(rx.data(), 1);  // an earlier failure that the write must overwrite
    port.clearLog();

    // One byte more than the count passed below: 0xC5 turning up in port.sent would mean the link
    // wrote past the count.
    const std::array<std::uint8_t, 3> bytes{0xC0, 0x05, 0xC5};
    send(bytes.data(), 2);

    EXPECT_EQ(link.status(), lsOK);
    EXPECT_TRUE(link.active());
    EXPECT_EQ(port.log(), c.log);
    EXPECT_EQ(port.sent, (std::vector<std::uint8_t>{0xC0, 0x05}));
    if (c.rs485) {
        // RTS is held for more than 1 ms after the drain: at least two clock ticks.
        EXPECT_GE(port.lastTimeOf("rts-") - port.lastTimeOf("drain"), 2u);
    }
}

// Two passes on one open link: first the write fails outright, then the port takes one byte of
// two. Both must end the same way, with lsWriteFailed and a single text.
TEST_P(LinkWriteTest, FailedOrShortWriteLeavesRtsUpUntilTheNextReceive) {
    const Write& c = GetParam();
    openLink();
    const std::array<std::uint8_t, 2> bytes{0xC0, 0x05};
    for (const bool shortWrite : {false, true}) {
        SCOPED_TRACE(shortWrite ? "short write" : "failed write");
        port.failWrite = !shortWrite;
        port.writeLimit = shortWrite ? 1 : -1;
        port.clearLog();
        forgetTexts();

        send(bytes.data(), 2);

        EXPECT_EQ(link.status(), lsWriteFailed);
        EXPECT_EQ(texts, std::vector<std::string>{kWriteText});
        EXPECT_EQ(statusAtText, std::vector<std::int32_t>{lsOK});
        // The operation stops at the write: no drain, and RTS stays as it was.
        const std::string write = "write:C0,05";
        // Cuts the row's full log right after the write. For PurgeSend232, "purge write:C0,05
        // drain" has the write at offset 6 with length 11, so the first 17 characters remain.
        const std::string upToWrite = c.log.substr(0, c.log.find(write) + write.size());
        EXPECT_EQ(port.log(), upToWrite);

        port.clearLog();
        std::array<std::uint8_t, 1> rx{};
        // One byte is queued so that the read succeeds; an empty line would end in lsRxEmpty.
        port.incoming = {0x42};
        link.Receive(rx.data(), 1);
        // Receive lowers RTS itself before reading, whichever mode the write used, so a line left
        // up by a failed RS-485 write is released here.
        EXPECT_EQ(port.log(), "rts- read:1");
        // This also prepares the second pass, whose statusAtText check expects the link to hold
        // lsOK when the text goes out.
        ASSERT_EQ(link.status(), lsOK);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LinkWriteTest,
    ::testing::Values(Write{"Send485", true, false, kRtsUp + " write:C0,05 drain rts-"},
                      Write{"Send232", false, false, "write:C0,05 drain"},
                      Write{"PurgeSend485", true, true, kRtsUp + " purge write:C0,05 drain rts-"},
                      Write{"PurgeSend232", false, true, "purge write:C0,05 drain"}),
    RowName{});

TEST_F(LinkTest, PurgeSendDropsBytesThatArrivedBeforeIt) {
    openLink();
    port.incoming = {0x11, 0x22};
    const std::uint8_t opener = 0xAA;
    link.PurgeSend(&opener, false, 1);
    port.incoming.push_back(0x33);

    // Three bytes are asked for although one is due. Had 0x11 and 0x22 survived the purge, the
    // read would have filled up and ended with lsOK.
    std::array<std::uint8_t, 3> rx{};
    link.Receive(rx.data(), 3);
    EXPECT_EQ(link.status(), lsShortRead);
    EXPECT_EQ(rx[0], 0x33);
}

struct Read {
    const char* name;
    std::deque<std::uint8_t> incoming;
    bool failRead;
    std::int32_t status;
    std::vector<std::string> texts;
    std::array<std::uint8_t, 4> buffer;  // after the read; 0xEE was there before
};

class LinkReadTest : public LinkTest, public ::testing::WithParamInterface<Read> {};

TEST_P(LinkReadTest, DropsRtsReadsAndSetsTheStatus) {
    const Read& c = GetParam();
    openLink();
    port.incoming = c.incoming;
    port.failRead = c.failRead;
    std::array<std::uint8_t, 4> buffer;
    // The filler shows which bytes the read left alone: with two arriving, the last two must still
    // be 0xEE.
    buffer.fill(0xEE);

    link.Receive(buffer.data(), 4);

    EXPECT_EQ(port.log(), "rts- read:4");
    EXPECT_EQ(link.status(), c.status);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(buffer, c.buffer);
    // A failed read alone does not close the link; that takes a port that reports its device as
    // lost, as in LinkDeviceLostTest.
    EXPECT_TRUE(link.active());
    // Full and short reads report no text, so for them there is no recorded status to compare.
    if (!texts.empty()) {
        EXPECT_EQ(statusAtText, std::vector<std::int32_t>{lsOK});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, LinkReadTest,
    ::testing::Values(Read{"All", {1, 2, 3, 4}, false, lsOK, {}, {1, 2, 3, 4}},
                      Read{"Some", {1, 2}, false, lsShortRead, {}, {1, 2, 0xEE, 0xEE}},
                      Read{"None", {}, false, lsRxEmpty, {kEmptyText}, {0xEE, 0xEE, 0xEE, 0xEE}},
                      Read{
                          "Failed", {}, true, lsReadFailed, {kReadText}, {0xEE, 0xEE, 0xEE, 0xEE}}),
    RowName{});

struct ClosedCall {
    const char* name;
    std::function<void(TSerialLink&, std::uint8_t*)> act;
    std::int32_t status;
    std::string text;
};

class LinkClosedTest : public LinkTest, public ::testing::WithParamInterface<ClosedCall> {};

// SetUp does not open the link, so each call meets a closed one.
TEST_P(LinkClosedTest, FailsWithItsTextWithoutTouchingThePort) {
    const ClosedCall& c = GetParam();
    std::array<std::uint8_t, 2> buffer{0xC0, 0x05};
    c.act(link, buffer.data());
    EXPECT_EQ(link.status(), c.status);
    EXPECT_EQ(texts, std::vector<std::string>{c.text});
    // The Send row asks for RS-485, so an empty log also shows that RTS is not raised before the
    // link finds itself closed.
    EXPECT_EQ(port.log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LinkClosedTest,
    ::testing::Values(
        ClosedCall{"Send", [](TSerialLink& l, std::uint8_t* b) { l.Send(b, true, 2); },
                   lsWriteFailed, kWriteText},
        ClosedCall{"PurgeSend", [](TSerialLink& l, std::uint8_t* b) { l.PurgeSend(b, false, 2); },
                   lsWriteFailed, kWriteText},
        ClosedCall{"Receive", [](TSerialLink& l, std::uint8_t* b) { l.Receive(b, 2); },
                   lsReadFailed, kReadText}),
    RowName{});

struct Lost {
    const char* name;
    std::function<void(FakePort&)> script;
    std::function<void(TSerialLink&, std::uint8_t*)> act;
    std::int32_t status;
};

class LinkDeviceLostTest : public LinkTest, public ::testing::WithParamInterface<Lost> {};

TEST_P(LinkDeviceLostTest, ClosesTheLinkKeepingTheStatusAndCanOpenAgain) {
    const Lost& c = GetParam();
    openLink();
    // Must come after openLink, since a successful open clears the flag, as the last check of this
    // test confirms.
    port.lost = true;
    c.script(port);
    std::array<std::uint8_t, 2> buffer{0xC0, 0x05};

    c.act(link, buffer.data());

    EXPECT_FALSE(link.active());
    EXPECT_FALSE(port.isOpen);
    EXPECT_EQ(port.events.back().what, "close");
    // Closing must not replace the operation's own result: a write that went out still reports
    // lsOK although the link is now closed.
    EXPECT_EQ(link.status(), c.status);

    // Once the device is back, the usual open works.
    port.failWrite = port.failRead = false;
    link.Open();
    EXPECT_TRUE(link.active());
    EXPECT_FALSE(port.lost);
}

// The two middle rows script no fault, so the loss has to be noticed after operations that did not
// fail in the driver as well.
INSTANTIATE_TEST_SUITE_P(
    Operations, LinkDeviceLostTest,
    ::testing::Values(Lost{"FailedWrite", [](FakePort& p) { p.failWrite = true; },
                           [](TSerialLink& l, std::uint8_t* b) { l.Send(b, true, 2); },
                           lsWriteFailed},
                      Lost{"WriteThatWentOut", [](FakePort&) {},
                           [](TSerialLink& l, std::uint8_t* b) { l.PurgeSend(b, false, 2); }, lsOK},
                      Lost{"ReadOfNothing", [](FakePort&) {},
                           [](TSerialLink& l, std::uint8_t* b) { l.Receive(b, 2); }, lsRxEmpty},
                      Lost{"FailedRead", [](FakePort& p) { p.failRead = true; },
                           [](TSerialLink& l, std::uint8_t* b) { l.Receive(b, 2); }, lsReadFailed}),
    RowName{});

struct PauseCase {
    const char* name;
    std::uint32_t start;
    std::uint32_t step;
    std::uint32_t ms;
};

class LinkPauseTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(LinkPauseTest, EndsAtTheFirstReadingMoreThanNAfterTheStart) {
    const PauseCase& c = GetParam();
    FakeClock clock(c.start, c.step);
    FakePort port;
    TSerialLink link(port.driver(), clock.clock());

    link.Pause(c.ms);

    const auto& r = clock.readings();
    // Guards the index r.size() - 2 below. Even a pause of 0 needs a second reading, because a
    // difference of 0 is not more than 0.
    ASSERT_GE(r.size(), 2u);
    // Unsigned 32-bit subtraction gives the elapsed time even across the wrap. With ticks of 4 and
    // a pause of 10, the differences run 0, 4, 8, 12: the last exceeds 10, and the one before it,
    // 8, does not.
    EXPECT_GT(static_cast<std::uint32_t>(r.back() - r.front()), c.ms);
    EXPECT_LE(static_cast<std::uint32_t>(r[r.size() - 2] - r.front()), c.ms)
        << "waited past the first reading that was enough";
    EXPECT_EQ(port.log(), "");
}

// 0xFFFFFFF0 lies 16 below the wrap, so a pause of 40 crosses it. Code that compared readings with
// start + ms directly would go wrong in these rows.
INSTANTIATE_TEST_SUITE_P(
    Clocks, LinkPauseTest,
    ::testing::Values(PauseCase{"Zero", 1000, 1, 0}, PauseCase{"Ten", 1000, 1, 10},
                      PauseCase{"AcrossTheWrap", 0xFFFFFFF0u, 1, 40},
                      PauseCase{"CoarseTicksAcrossTheWrap", 0xFFFFFFFAu, 4, 10},
                      PauseCase{"StartingAtTheLastValue", 0xFFFFFFFFu, 1, 1}),
    RowName{});

// No clock is passed, so the link uses its default one. Only the lower bound is checked, as a
// loaded machine can stretch a pause by any amount.
TEST(LinkPauseRealClockTest, LastsLongerThanAsked) {
    FakePort port;
    TSerialLink link(port.driver());
    const auto start = std::chrono::steady_clock::now();
    link.Pause(10);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
}

}  // namespace
}  // namespace nocta
