#include "link/timed_read.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>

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
    while (got < count) {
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

}  // namespace nocta
