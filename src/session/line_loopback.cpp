#include "session/line_loopback.h"

#include "protocol/command_codes.h"

#include <QThread>

#include <algorithm>
#include <optional>

namespace nocta {

namespace {

constexpr int kPatternBytes = 752;
constexpr int kFrameBytes = kPatternBytes + 1;  // the pattern and a blank
constexpr int kEchoBytes = kFrameBytes + 1;     // the opener first
constexpr std::uint8_t kBlank = 0x20;
// None of the opener, the blank or a pattern: a byte that did not arrive cannot pass.
constexpr std::uint8_t kNotArrived = 1;
constexpr unsigned long kSettleMs = 500;
constexpr unsigned long kOpenerGapMs = 50;
constexpr std::array<std::uint8_t, 3> kPatterns{0x55, 0xFF, 0x00};

QString passText(int pass, std::uint8_t pattern) {
    const QString hex = QStringLiteral("%1").arg(pattern, 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("Test N%1 $%2").arg(pass).arg(hex);
}

void show(const TransactionHooks& hooks, const QString& text, Tone tone) {
    if (hooks.status) {
        hooks.status(text, tone);
    }
}

}  // namespace

LoopbackOutcome runLoopbackTest(const LineSession::Running& line, const TransactionHooks& hooks) {
    LoopbackOutcome outcome;
    if (!line) {
        outcome.busy = true;
        return outcome;
    }
    LineSession& session = line.session();
    // An echo at a low speed takes seconds: the window stays alive meanwhile.
    std::optional<TSerialLink::ReadIdleScope> idle;
    if (TSerialLink* link = session.link()) {
        idle.emplace(*link, [&] { return session.pumpInsideRead(hooks.pump); });
    }
    bool failed = false;
    std::array<std::uint8_t, kFrameBytes> frame{};
    for (int i = 0; i < static_cast<int>(kPatterns.size()); ++i) {
        const std::uint8_t pattern = kPatterns[i];
        const QString text = passText(i + 1, pattern);
        show(hooks, text, Tone::Good);
        if (!session.pumpAndGoOn(hooks.pump)) {
            return outcome;
        }
        QThread::msleep(kSettleMs);

        auto& rx = session.RxBuf;
        // Every byte of the echo is preset, the last one too, so a short echo never passes on
        // what an earlier exchange left in the buffer.
        std::fill_n(rx.begin(), kEchoBytes, kNotArrived);
        session.settleBeforeRequest();
        if (TSerialLink* link = session.link()) {
            const bool rs485 = session.RS485Mode != 0;
            const std::uint8_t opener = cmd::reqLoopback;
            link->PurgeSend(&opener, rs485, 1);
            QThread::msleep(kOpenerGapMs);
            std::fill_n(frame.begin(), kPatternBytes, pattern);
            frame[kPatternBytes] = kBlank;
            link->Send(frame.data(), rs485, kFrameBytes);
            // The camera may pause in the middle of its echo as in any reply.
            session.receiveThroughPauses(rx.data(), kEchoBytes);
        }
        const bool echoed = rx[0] == cmd::loopbackEcho &&
                            std::all_of(rx.begin() + 1, rx.begin() + 1 + kPatternBytes,
                                        [pattern](std::uint8_t b) { return b == pattern; }) &&
                            rx[kEchoBytes - 1] == kBlank;
        failed = failed || !echoed;
        outcome.passed[i] = !failed;
        outcome.passesRun = i + 1;
        show(hooks, text + (failed ? QStringLiteral(" Error ") : QStringLiteral(" OK ")),
             failed ? Tone::Bad : Tone::Good);
        if (!session.pumpAndGoOn(hooks.pump)) {
            return outcome;
        }
        QThread::msleep(kSettleMs);
    }
    return outcome;
}

}  // namespace nocta
