/*
 * Wraps another port driver, hands every call on to it unchanged, and logs the bytes it accepts
 * with the time of the write call. The log is a vector owned by the caller, so a test can still
 * read it after giving the driver away to a link. Nothing locks that vector: read it on the thread
 * that writes, or once writing has stopped.
 */
#pragma once

// The real port driver with a record of when each write went out, taken on the panel's side:
// the gaps the panel guarantees are measured where they are made, not where a busy camera thread
// happens to notice them.
#include "link/port_driver.h"

#include <chrono>
#include <memory>
#include <vector>

namespace nocta::test {

// Bytes sent by one write call share the same time, so a gap can be measured only between separate
// calls.
struct TimedWrite {
    std::uint8_t byte;
    std::chrono::steady_clock::time_point at;
};

class TimedDriver final : public PortDriver {
public:
    // Takes ownership of inner but only refers to writes, which must outlive this driver.
    TimedDriver(std::unique_ptr<PortDriver> inner, std::vector<TimedWrite>& writes)
        : inner_(std::move(inner)), writes_(writes) {}

    bool open(const QString& name) override { return inner_->open(name); }
    bool getState() override { return inner_->getState(); }
    bool setState(std::int32_t baud, std::uint8_t parity) override {
        return inner_->setState(baud, parity);
    }
    void setDtr(bool on) override { inner_->setDtr(on); }
    void setRts(bool on) override { inner_->setRts(on); }
    bool setTimeouts(const CommTimeouts& t) override { return inner_->setTimeouts(t); }
    void purge() override { inner_->purge(); }
    bool write(const std::uint8_t* data, int count, int& written) override {
        // Taken before the inner call, so time spent inside the write does not delay the stamp;
        // the steady clock keeps gaps right if the system time is changed.
        const auto at = std::chrono::steady_clock::now();
        const bool ok = inner_->write(data, count, written);
        // Counts to written, not count: if the inner driver takes 2 of 3 bytes, only those 2 are
        // logged, even when it reports failure.
        for (int i = 0; i < written; ++i) {
            writes_.push_back({data[i], at});
        }
        return ok;
    }
    void drain() override { inner_->drain(); }
    bool read(std::uint8_t* data, int count, int& got) override {
        return inner_->read(data, count, got);
    }
    void close() override { inner_->close(); }
    bool deviceLost() const override { return inner_->deviceLost(); }
    void setOnLost(std::function<void()> lost) override { inner_->setOnLost(std::move(lost)); }
    QString lostReason() const override { return inner_->lostReason(); }
    QString openFailure() const override { return inner_->openFailure(); }
    bool speedFixed() const override { return inner_->speedFixed(); }
    int readGapMs() const override { return inner_->readGapMs(); }
    Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) override {
        return inner_->settle(wait, dropped);
    }
    qint64 msSinceLastByte() const override { return inner_->msSinceLastByte(); }
    void setReadIdle(std::function<bool()> idle) override { inner_->setReadIdle(std::move(idle)); }

private:
    std::unique_ptr<PortDriver> inner_;
    std::vector<TimedWrite>& writes_;
};

}  // namespace nocta::test
