// Waiting on the line before the next exchange, on a line scripted in real time: when the wait
// ends, and what it drops.
#include "link/timed_read.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <vector>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that arrive at given moments after the line is made; those due at 0 are waiting already.
class ScriptedLine {
public:
    struct Arrival {
        int atMs;
        Bytes bytes;
    };
    explicit ScriptedLine(std::vector<Arrival> script) : script_(script.begin(), script.end()) {
        clock_.start();
        arrive();
    }

    ReadSource source() {
        ReadSource s;
        s.take = [this](std::uint8_t* out, int max) {
            arrive();
            const int n = std::min(max, static_cast<int>(in_.size()));
            std::copy_n(in_.begin(), n, out);
            in_.erase(in_.begin(), in_.begin() + n);
            return n;
        };
        s.wait = [this](int ms) {
            const qint64 until = clock_.elapsed() + ms;
            for (;;) {
                arrive();
                if (!in_.empty()) {
                    return ReadWait::More;
                }
                const qint64 now = clock_.elapsed();
                if (now >= until) {
                    return ReadWait::Quiet;
                }
                const qint64 next =
                    script_.empty() ? until : std::min<qint64>(until, script_.front().atMs);
                QThread::msleep(static_cast<unsigned long>(std::max<qint64>(next - now, 1)));
            }
        };
        return s;
    }
    // Bytes come and not taken, once the script up to now has arrived.
    std::size_t waiting() {
        arrive();
        return in_.size();
    }

private:
    void arrive() {
        while (!script_.empty() && script_.front().atMs <= clock_.elapsed()) {
            in_.insert(in_.end(), script_.front().bytes.begin(), script_.front().bytes.end());
            script_.pop_front();
        }
    }

    QElapsedTimer clock_;
    std::deque<Arrival> script_;
    std::deque<std::uint8_t> in_;
};

struct SettleCase {
    const char* name;
    std::vector<ScriptedLine::Arrival> script;
    qint64 quietBeforeMs;  // since the port's last byte, at the call
    SettleWait wait;
    Settled::End end;
    std::size_t dropped;
    int atLeastMs;     // the wait lasted at least this long
    std::size_t left;  // bytes the wait left for the next read (some may come later)
};
void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.name;
}

class SettleLine : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleLine, EndsAsTheLineSays) {
    const SettleCase& c = GetParam();
    ScriptedLine line(c.script);
    Bytes dropped;
    QElapsedTimer clock;
    clock.start();
    const Settled how = settleLine(c.wait, c.quietBeforeMs, dropped, line.source());
    EXPECT_EQ(how.end, c.end);
    EXPECT_EQ(dropped.size(), c.dropped);
    EXPECT_EQ(how.bytes, static_cast<qint64>(c.dropped));
    EXPECT_GE(clock.elapsed(), c.atLeastMs);
    EXPECT_GE(how.waitedMs, c.atLeastMs);
    // What is left is looked at long after any wait would have ended.
    QThread::msleep(400);
    EXPECT_EQ(line.waiting(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SettleLine,
    ::testing::Values(
        // Bytes waiting at the call came at a moment nobody saw: the quiet counts from now, so
        // the byte that follows them is dropped too.
        SettleCase{"bytes waiting at the call restart the quiet",
                   {{0, {0x3C}}, {30, {0xC3}}},
                   1000,
                   {60, 1000, 0},
                   Settled::End::Quiet,
                   2,
                   90,
                   0},
        SettleCase{"a line quiet long enough already waits for nothing",
                   {{300, {0x3C}}},
                   1000,
                   {60, 1000, 0},
                   Settled::End::Quiet,
                   0,
                   0,
                   1},
        SettleCase{"the quiet counts from the port's last byte",
                   {{300, {0x3C}}},
                   20,
                   {60, 1000, 0},
                   Settled::End::Quiet,
                   0,
                   40,
                   1},
        SettleCase{"the rest of a reply ends the wait as soon as it has come",
                   {{10, {1, 2}}, {40, {3, 4}}, {300, {5, 6, 7}}},
                   20,
                   {1000, 3000, 4},
                   Settled::End::Owed,
                   4,
                   40,
                   3},
        SettleCase{"a rest that does not come: the quiet ends it",
                   {{10, {1, 2}}},
                   20,
                   {120, 3000, 5},
                   Settled::End::Quiet,
                   2,
                   130,
                   0},
        SettleCase{"bytes that never stop: the bound ends it",
                   {{10, {1}}, {30, {2}}, {50, {3}}, {70, {4}}, {90, {5}}, {110, {6}}, {130, {7}}},
                   0,
                   {50, 100, 0},
                   Settled::End::Bound,
                   5,
                   100,
                   2}));

}  // namespace
}  // namespace nocta
