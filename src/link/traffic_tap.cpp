/*
 * Calls the wrapped driver first, then builds the observer's report from the outcome and returns
 * the driver's own result. The only state kept between calls is open_, which open sets and close
 * consults.
 */
#include "link/traffic_tap.h"

#include <algorithm>

namespace nocta {

bool TrafficTap::open(const QString& name) {
    const bool ok = inner_->open(name);
    open_ = ok;
    observer_.portOpened(name, ok, ok ? QString() : inner_->openFailure());
    return ok;
}

bool TrafficTap::setState(std::int32_t baudRate, std::uint8_t parity) {
    const bool ok = inner_->setState(baudRate, parity);
    observer_.lineSettings(baudRate, ok);
    return ok;
}

void TrafficTap::purge() {
    inner_->purge();
    observer_.purged();
}

bool TrafficTap::write(const std::uint8_t* data, int count, int& written) {
    const bool ok = inner_->write(data, count, written);
    // Only the report is clamped: with count 8, a written of -1 shows 0 bytes and 12 shows 8. The
    // inner max keeps clamp's upper bound from falling below 0.
    const int shown = std::clamp(written, 0, std::max(count, 0));
    observer_.wrote(std::span<const std::uint8_t>(data, static_cast<std::size_t>(shown)), count,
                    ok);
    return ok;
}

bool TrafficTap::read(std::uint8_t* data, int count, int& got) {
    const bool ok = inner_->read(data, count, got);
    const int shown = std::clamp(got, 0, std::max(count, 0));
    observer_.read(std::span<const std::uint8_t>(data, static_cast<std::size_t>(shown)), count, ok);
    return ok;
}

Settled TrafficTap::settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) {
    const Settled how = inner_->settle(wait, dropped);
    // A settle that ends quiet with nothing dropped and nothing owed goes unreported.
    if (!dropped.empty() || !how.quiet() || wait.owedBytes > 0) {
        observer_.dropped(dropped, wait, how);
    }
    return how;
}

void TrafficTap::close() {
    inner_->close();
    // Repeated closes, or one after a failed open, reach the driver but not the observer.
    if (open_) {
        open_ = false;
        observer_.portClosed();
    }
}

}  // namespace nocta
