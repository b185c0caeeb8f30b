#pragma once

#include "link/network_driver.h"
#include "link/port_driver.h"
#include "link/port_names.h"
#include "link/qt_serial_driver.h"

namespace nocta {

// The machine's ports, local and on the network. Each open looks the name up afresh and opens
// a serial device on the local driver or a network port ("rfc2217://", "tcp://") on the network
// driver; every other call goes to the one that was opened. A name may thus stand for a device
// today and for a serial server after an edit of [Ports].
class PortRouter final : public PortDriver {
public:
    explicit PortRouter(PortNameSource names = {});
    explicit PortRouter(PortNames names) : PortRouter(fixedPortNames(std::move(names))) {}

    bool open(const QString& name) override;
    bool getState() override { return active_->getState(); }
    bool setState(std::int32_t baudRate, std::uint8_t parity) override {
        return active_->setState(baudRate, parity);
    }
    void setDtr(bool on) override { active_->setDtr(on); }
    void setRts(bool on) override { active_->setRts(on); }
    bool setTimeouts(const CommTimeouts& timeouts) override {
        return active_->setTimeouts(timeouts);
    }
    void purge() override { active_->purge(); }
    bool write(const std::uint8_t* data, int count, int& written) override {
        return active_->write(data, count, written);
    }
    void drain() override { active_->drain(); }
    bool read(std::uint8_t* data, int count, int& got) override {
        return active_->read(data, count, got);
    }
    void close() override { active_->close(); }
    bool deviceLost() const override { return active_->deviceLost(); }
    // Both drivers report: a loss on the one not in use is no loss of the port (deviceLost asks
    // the active one).
    void setOnLost(std::function<void()> lost) override {
        serial_.setOnLost(lost);
        network_.setOnLost(std::move(lost));
    }
    QString lostReason() const override { return active_->lostReason(); }
    QString openFailure() const override { return active_->openFailure(); }
    bool speedFixed() const override { return active_->speedFixed(); }
    int readGapMs() const override { return active_->readGapMs(); }
    Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) override {
        return active_->settle(wait, dropped);
    }
    qint64 msSinceLastByte() const override { return active_->msSinceLastByte(); }
    void setReadIdle(std::function<bool()> idle) override { active_->setReadIdle(std::move(idle)); }

    // Which driver the last open went to, and each driver, for a caller that sorts failures.
    bool onNetwork() const { return active_ == &network_; }
    const QtSerialDriver& serial() const { return serial_; }
    const NetworkPortDriver& network() const { return network_; }

private:
    PortNameSource names_;
    PortNames current_;  // the map of the open under way, which the serial driver looks in
    QtSerialDriver serial_;
    NetworkPortDriver network_;
    PortDriver* active_ = &serial_;
};

}  // namespace nocta
