#pragma once

// A scriptable stand-in for the serial port, for tests of anything built on TSerialLink.
//
//   nocta::test::FakeClock clock;
//   nocta::test::FakePort port(&clock);
//   nocta::TSerialLink link(port.driver(), clock.clock());
//   port.incoming = {0x01, 0x02};         // what the next reads hand out
//   port.failWrite = true;                // script a failure
//   EXPECT_EQ(port.log(), "rts- read:9"); // every call, in order
//
// FakePort outlives the link (the link owns only a thin driver that points at it), so a test
// can read the log after the link is gone.

#include "link/port_driver.h"
#include "link/serial_link.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nocta::test {

// A 32-bit millisecond clock that moves on by `step` at every reading. It throws after
// `maxReadings` readings so that a wait that never ends fails the test instead of hanging it.
class FakeClock {
public:
    explicit FakeClock(std::uint32_t start = 0, std::uint32_t step = 1)
        : now_(start), step_(step) {}

    MsClock clock() {
        return [this] { return read(); };
    }
    std::uint32_t read() {
        if (readings_.size() >= maxReadings) {
            throw std::runtime_error("FakeClock: read too often, the wait never ends");
        }
        const std::uint32_t value = now_;
        readings_.push_back(value);
        now_ += step_;
        return value;
    }
    // The time the next reading will give, without reading.
    std::uint32_t now() const { return now_; }
    void set(std::uint32_t now) { now_ = now; }
    void setStep(std::uint32_t step) { step_ = step; }
    const std::vector<std::uint32_t>& readings() const { return readings_; }
    void clearReadings() { readings_.clear(); }

    std::size_t maxReadings = 1'000'000;

private:
    std::uint32_t now_;
    std::uint32_t step_;
    std::vector<std::uint32_t> readings_;
};

// One call of settle(): what it waited for.
struct FakeSettle {
    int quietMs = 0;
    int boundMs = 0;
    int owedBytes = 0;
    int quietOnceBytesMs = 0;
    bool operator==(const FakeSettle&) const = default;
};
inline void PrintTo(const FakeSettle& s, std::ostream* os) {
    *os << "{quiet " << s.quietMs << ", bound " << s.boundMs << ", owed " << s.owedBytes
        << ", then quiet " << s.quietOnceBytesMs << "}";
}

struct FakeEvent {
    std::string what;  // "open:COM1", "rts+", "write:C0,05", "read:9", ...
    std::uint32_t at;  // the clock's time when it happened (0 without a clock)
};

// The state and script of one fake port, and the record of every call made to it.
struct FakePort {
    explicit FakePort(FakeClock* clockForTimes = nullptr) : clock(clockForTimes) {}

    // Script: which calls fail and what the line delivers.
    bool failOpen = false;
    bool failGetState = false;
    bool failSetState = false;
    bool failSetTimeouts = false;  // also fails while the port is closed
    bool failWrite = false;
    bool failRead = false;
    int writeLimit = -1;                // a write sends at most this many bytes; -1 all of them
    std::deque<std::uint8_t> incoming;  // handed out by reads, up to the count asked
    // When not empty, each read hands out the next chunk instead (up to the count asked), as a
    // line that delivers replies one at a time whatever was purged meanwhile.
    std::deque<std::vector<std::uint8_t>> chunks;
    bool settleQuiet = true;  // what settle() says: false for a line that never falls quiet
    // How the next waits for the rest of a reply end (when settleQuiet): by default the rest
    // comes. And how many bytes each says came (by default none but the straggling).
    std::deque<Settled::End> restEnds;
    std::deque<int> restBytes;
    std::vector<std::uint8_t> straggling;  // bytes the next settle finds waiting, and drops
    // With a clock: for how long the far end was seen sending during each next read. The read
    // moves the clock on by that and a local port's gap of quiet after its last byte, and says
    // when that byte came. Reads without a span cannot tell when bytes came.
    std::deque<int> readSpans;
    bool lost = false;        // what deviceLost() says; a successful open clears it
    bool speedFixed = false;  // what speedFixed() says: a raw TCP serial server

    // Observed.
    bool isOpen = false;
    std::vector<std::uint8_t> sent;
    // Each settle's quiet, bound and bytes owed, kept apart from the log of calls.
    std::vector<FakeSettle> settles;
    qint64 sinceLastByte = -1;
    CommTimeouts timeouts;
    std::int32_t baudRate = 0;
    std::vector<FakeEvent> events;
    FakeClock* clock;

    std::unique_ptr<PortDriver> driver();

    // Every event joined by single spaces.
    std::string log() const {
        std::string out;
        for (const FakeEvent& e : events) {
            if (!out.empty()) {
                out += ' ';
            }
            out += e.what;
        }
        return out;
    }
    void clearLog() { events.clear(); }
    // The time of the last event called `what`; throws if there is none.
    std::uint32_t lastTimeOf(std::string_view what) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->what == what) {
                return it->at;
            }
        }
        throw std::runtime_error("FakePort: no event " + std::string(what));
    }
    void record(std::string what) {
        events.push_back({std::move(what), clock != nullptr ? clock->now() : 0});
    }
};

class FakePortDriver final : public PortDriver {
public:
    explicit FakePortDriver(FakePort& port) : port_(port) {}

    bool open(const QString& name) override {
        port_.record("open:" + name.toStdString());
        if (port_.failOpen) {
            return false;
        }
        port_.isOpen = true;
        port_.lost = false;
        return true;
    }
    bool getState() override {
        port_.record("getstate");
        return !port_.failGetState;
    }
    bool setState(std::int32_t baudRate, std::uint8_t parity) override {
        port_.record("state:" + std::to_string(baudRate) + "," + std::to_string(parity));
        if (port_.failSetState) {
            return false;
        }
        port_.baudRate = baudRate;
        return true;
    }
    void setDtr(bool on) override { port_.record(on ? "dtr+" : "dtr-"); }
    void setRts(bool on) override { port_.record(on ? "rts+" : "rts-"); }
    bool setTimeouts(const CommTimeouts& t) override {
        port_.record("timeouts:" + std::to_string(t.ReadIntervalTimeout) + "," +
                     std::to_string(t.ReadTotalTimeoutMultiplier) + "," +
                     std::to_string(t.ReadTotalTimeoutConstant) + "," +
                     std::to_string(t.WriteTotalTimeoutMultiplier) + "," +
                     std::to_string(t.WriteTotalTimeoutConstant));
        if (port_.failSetTimeouts || !port_.isOpen) {
            return false;
        }
        port_.timeouts = t;
        return true;
    }
    void purge() override {
        port_.record("purge");
        port_.incoming.clear();
    }
    bool write(const std::uint8_t* data, int count, int& written) override {
        std::string what = "write:";
        for (int i = 0; i < count; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof(hex), i == 0 ? "%02X" : ",%02X", data[i]);
            what += hex;
        }
        port_.record(std::move(what));
        written = 0;
        if (port_.failWrite) {
            return false;
        }
        written = port_.writeLimit >= 0 && port_.writeLimit < count ? port_.writeLimit : count;
        port_.sent.insert(port_.sent.end(), data, data + written);
        return true;
    }
    void drain() override { port_.record("drain"); }
    Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) override {
        port_.settles.push_back(
            {wait.quietMs, wait.boundMs, wait.owedBytes, wait.quietOnceBytesMs});
        dropped.insert(dropped.end(), port_.straggling.begin(), port_.straggling.end());
        Settled how;
        how.bytes = static_cast<qint64>(port_.straggling.size());
        port_.straggling.clear();
        if (!port_.settleQuiet) {
            how.end = Settled::End::Bound;
        } else if (wait.owedBytes > 0) {
            how.end = Settled::End::Owed;
            if (!port_.restEnds.empty()) {
                how.end = port_.restEnds.front();
                port_.restEnds.pop_front();
            }
            if (!port_.restBytes.empty()) {
                how.bytes = port_.restBytes.front();
                port_.restBytes.pop_front();
            }
        }
        return how;
    }
    qint64 msSinceLastByte() const override { return port_.sinceLastByte; }
    bool read(std::uint8_t* data, int count, int& got) override {
        port_.record("read:" + std::to_string(count));
        got = 0;
        port_.sinceLastByte = -1;
        if (port_.clock != nullptr && !port_.readSpans.empty()) {
            port_.clock->set(port_.clock->now() +
                             static_cast<std::uint32_t>(port_.readSpans.front() + kLocalReadGapMs));
            port_.readSpans.pop_front();
            port_.sinceLastByte = kLocalReadGapMs;
        }
        if (port_.failRead) {
            return false;
        }
        if (!port_.chunks.empty()) {
            const std::vector<std::uint8_t> chunk = std::move(port_.chunks.front());
            port_.chunks.pop_front();
            got = std::min(count, static_cast<int>(chunk.size()));
            std::copy_n(chunk.begin(), got, data);
            return true;
        }
        while (got < count && !port_.incoming.empty()) {
            data[got++] = port_.incoming.front();
            port_.incoming.pop_front();
        }
        return true;
    }
    void close() override {
        port_.record("close");
        port_.isOpen = false;
    }
    bool deviceLost() const override { return port_.lost; }
    bool speedFixed() const override { return port_.speedFixed; }

private:
    FakePort& port_;
};

inline std::unique_ptr<PortDriver> FakePort::driver() {
    return std::make_unique<FakePortDriver>(*this);
}

}  // namespace nocta::test
