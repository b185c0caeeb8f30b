#include "link/timed_read.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <array>

namespace nocta {

bool timedRead(const CommTimeouts& timeouts, std::uint8_t* data, int count, int& got,
               const ReadSource& source) {
    got = 0;
    const auto take = [&] {
        const int n = source.take(data + got, count - got);
        if (n <= 0) {
            return false;
        }
        got += n;
        return true;
    };
    QDeadlineTimer total(qint64{timeouts.ReadTotalTimeoutMultiplier} * count +
                         timeouts.ReadTotalTimeoutConstant);
    QElapsedTimer sinceByte;  // started by the first byte; the interval rule applies from then
    const auto took = [&] {
        sinceByte.start();
        if (source.afterTake) {
            source.afterTake();
        }
    };
    // A wait is for new bytes only, so take what has come in already first.
    if (take()) {
        took();
    }
    QElapsedTimer sinceIdle;
    sinceIdle.start();
    const auto idleSaysStop = [&] {
        if (!source.idle || sinceIdle.elapsed() < PortDriver::kReadIdleMs) {
            return false;
        }
        sinceIdle.restart();
        return !source.idle();
    };
    while (got < count) {
        if (idleSaysStop()) {
            break;
        }
        qint64 wait = total.remainingTime();
        bool intervalEnds = false;
        if (sinceByte.isValid()) {
            // The read ends once MORE than the interval has passed since the last byte.
            const qint64 interval = timeouts.ReadIntervalTimeout + 1 - sinceByte.elapsed();
            intervalEnds = interval < wait;
            wait = std::min(wait, interval);
        }
        if (wait <= 0) {
            // A reader kept from running past its time still gets the bytes that came in
            // meanwhile, as a driver that collects them on its own would have them.
            const bool more = source.wait(0) == ReadWait::More && take();
            // This clock timed the gap with the reader's own delay in it: bytes waiting now
            // show the line did not fall quiet, and a driver timing each byte as it comes
            // would read on.
            if (more && intervalEnds) {
                took();
                continue;
            }
            break;
        }
        if (source.idle) {
            wait = std::clamp<qint64>(PortDriver::kReadIdleMs - sinceIdle.elapsed(), 0, wait);
        }
        switch (source.wait(static_cast<int>(wait))) {
            case ReadWait::More:
                if (take()) {
                    took();
                }
                break;
            case ReadWait::Quiet:
                break;
            case ReadWait::Failed:
                return false;
        }
    }
    return true;
}

Settled settleLine(const SettleWait& wait, qint64 quietAlreadyMs,
                   std::vector<std::uint8_t>& dropped, const ReadSource& source) {
    // A flood is kept only up to this much for the log; the rest is dropped unseen.
    constexpr std::size_t kKeptBytes = 64 * 1024;
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer bound(std::max(wait.boundMs, 0));
    QElapsedTimer sinceByte;
    sinceByte.start();
    qint64 quietBefore = quietAlreadyMs;
    Settled settled;
    const auto takeAll = [&] {
        bool any = false;
        std::array<std::uint8_t, 512> chunk{};
        for (int n; (n = source.take(chunk.data(), static_cast<int>(chunk.size()))) > 0;) {
            any = true;
            settled.bytes += n;
            const auto keep = std::min<std::size_t>(
                static_cast<std::size_t>(n), kKeptBytes - std::min(kKeptBytes, dropped.size()));
            dropped.insert(dropped.end(), chunk.begin(),
                           chunk.begin() + static_cast<std::ptrdiff_t>(keep));
        }
        if (any) {
            quietBefore = 0;
            sinceByte.restart();
        }
    };
    const auto ended = [&](Settled::End end) {
        settled.end = end;
        settled.waitedMs = clock.elapsed();
        return settled;
    };
    const auto owedCame = [&] { return wait.owedBytes > 0 && settled.bytes >= wait.owedBytes; };
    QElapsedTimer sinceIdle;
    sinceIdle.start();
    // Bytes already waiting came at some moment unknown: as far as anyone can tell, just now.
    takeAll();
    if (source.wait(0) == ReadWait::More) {
        takeAll();
    }
    for (;;) {
        if (owedCame()) {
            return ended(Settled::End::Owed);
        }
        const int quietMs =
            settled.bytes > 0 && wait.quietOnceBytesMs > 0 ? wait.quietOnceBytesMs : wait.quietMs;
        const qint64 quietLeft = quietMs - (quietBefore + sinceByte.elapsed());
        if (quietLeft <= 0) {
            return ended(Settled::End::Quiet);
        }
        const qint64 left = bound.remainingTime();
        if (left <= 0) {
            return ended(Settled::End::Bound);
        }
        qint64 ms = std::min(quietLeft, left);
        if (source.idle) {
            // A wait for a camera's pause may take a second: the caller's window stays alive,
            // and one that ends (the program closing) ends the wait with it.
            if (sinceIdle.elapsed() >= PortDriver::kReadIdleMs) {
                sinceIdle.restart();
                if (!source.idle()) {
                    return ended(Settled::End::Quiet);
                }
            }
            ms = std::clamp<qint64>(PortDriver::kReadIdleMs - sinceIdle.elapsed(), 0, ms);
        }
        switch (source.wait(static_cast<int>(ms))) {
            case ReadWait::More:
                takeAll();
                break;
            case ReadWait::Quiet:
                break;
            case ReadWait::Failed:
                return ended(Settled::End::Quiet);
        }
    }
}

}  // namespace nocta
