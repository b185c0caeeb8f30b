#pragma once

#include "link/port_driver.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace nocta {

// Told of every call that reaches the port, after it returns, with what actually went over the
// line. Runs inside the link's calls: it must be quick and must not call back into the link.
class TrafficObserver {
public:
    virtual ~TrafficObserver() = default;
    // `failure` is the driver's reason when the open failed.
    virtual void portOpened(const QString& name, bool ok, const QString& failure) = 0;
    virtual void lineSettings(std::int32_t baudRate, bool ok) = 0;
    virtual void purged() = 0;
    // The bytes the port took; `asked` more were meant to go when the write fell short.
    virtual void wrote(std::span<const std::uint8_t> bytes, int asked, bool ok) = 0;
    virtual void read(std::span<const std::uint8_t> bytes, int asked, bool ok) = 0;
    // Bytes that came while the line was waited on, as `wait` asked, and were dropped; `how`
    // says how the wait ended and how long it took.
    virtual void dropped(std::span<const std::uint8_t> bytes, const SettleWait& wait,
                         const Settled& how) = 0;
    virtual void portClosed() = 0;
};

// A port driver that hands every call on to the real one unchanged and reports it to an
// observer afterwards, so the line sees the same bytes at the same moments with or without it.
class TrafficTap final : public PortDriver {
public:
    // The observer must outlive the tap.
    TrafficTap(std::unique_ptr<PortDriver> inner, TrafficObserver& observer)
        : inner_(std::move(inner)), observer_(observer) {}

    bool open(const QString& name) override;
    bool getState() override { return inner_->getState(); }
    bool setState(std::int32_t baudRate, std::uint8_t parity) override;
    void setDtr(bool on) override { inner_->setDtr(on); }
    void setRts(bool on) override { inner_->setRts(on); }
    bool setTimeouts(const CommTimeouts& timeouts) override {
        return inner_->setTimeouts(timeouts);
    }
    void purge() override;
    bool write(const std::uint8_t* data, int count, int& written) override;
    void drain() override { inner_->drain(); }
    bool read(std::uint8_t* data, int count, int& got) override;
    void close() override;
    bool deviceLost() const override { return inner_->deviceLost(); }
    void setOnLost(std::function<void()> lost) override { inner_->setOnLost(std::move(lost)); }
    QString lostReason() const override { return inner_->lostReason(); }
    QString openFailure() const override { return inner_->openFailure(); }
    bool speedFixed() const override { return inner_->speedFixed(); }
    int readGapMs() const override { return inner_->readGapMs(); }
    // What the line brought while it settled is shown as noise; a wait for the rest of a reply
    // is shown however it ended.
    Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) override;
    qint64 msSinceLastByte() const override { return inner_->msSinceLastByte(); }
    void setReadIdle(std::function<bool()> idle) override { inner_->setReadIdle(std::move(idle)); }

private:
    std::unique_ptr<PortDriver> inner_;
    TrafficObserver& observer_;
    bool open_ = false;
};

}  // namespace nocta
