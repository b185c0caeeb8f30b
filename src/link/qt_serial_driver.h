#pragma once

#include "link/port_driver.h"
#include "link/port_names.h"
#include "link/timed_read.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <functional>
#include <memory>

class QLockFile;

namespace nocta {

// The real port, on QSerialPort, used with blocking calls only (no readyRead slot): the link's
// reads and writes own every byte. Reads follow the Win32 time-out rules of CommTimeouts.
class QtSerialDriver final : public PortDriver {
public:
    explicit QtSerialDriver(PortNameSource names = {});
    explicit QtSerialDriver(PortNames names) : QtSerialDriver(fixedPortNames(std::move(names))) {}
    ~QtSerialDriver() override;
    QtSerialDriver(const QtSerialDriver&) = delete;
    QtSerialDriver& operator=(const QtSerialDriver&) = delete;

    bool open(const QString& name) override;
    bool getState() override;
    bool setState(std::int32_t baudRate, std::uint8_t parity) override;
    void setDtr(bool on) override;
    void setRts(bool on) override;
    bool setTimeouts(const CommTimeouts& timeouts) override;
    void purge() override;
    bool write(const std::uint8_t* data, int count, int& written) override;
    void drain() override;
    bool read(std::uint8_t* data, int count, int& got) override;
    Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) override;
    qint64 msSinceLastByte() const override;
    void setReadIdle(std::function<bool()> idle) override { idle_ = std::move(idle); }
    void close() override;
    bool deviceLost() const override { return lost_; }
    void setOnLost(std::function<void()> lost) override { onLost_ = std::move(lost); }
    QString lostReason() const override { return lostReason_; }
    QString openFailure() const override { return openFailure_; }
    bool isOpen() const { return port_.isOpen(); }
    // Why the last open failed (NoError after a good one), for a caller that has to tell a
    // missing device from a busy or forbidden one.
    QSerialPort::SerialPortError openError() const { return openError_; }
    // Runs after every take of bytes during a read: lets a test hold the reader up there, as a
    // busy machine would, while the far end goes on sending.
    void setAfterTake(std::function<void()> hook) { afterTake_ = std::move(hook); }

private:
    // Where reads and settling take their bytes, noting when the last one came.
    ReadSource source();
    void noteFailure();
#ifndef Q_OS_WIN
    // A system call whose result the link does not use failed: log why (errno still holds it).
    void systemFailure(const char* call);
#endif
    void markLost();
    bool hungUp() const;
    void onError(QSerialPort::SerialPortError error);

    PortNameSource names_;
    QSerialPort port_;
    CommTimeouts timeouts_;
    bool lost_ = false;
    QSerialPort::SerialPortError openError_ = QSerialPort::NoError;
    QString openFailure_;
    std::function<void()> afterTake_;
    std::function<void()> onLost_;
    QString lostReason_;
    std::function<bool()> idle_;
    QElapsedTimer lastByte_;  // since the last byte taken from the port; invalid before any
    // While the port is open by a name that leads to the device through links: the lock another
    // program would hold under that name (the port itself is opened as the device).
    std::unique_ptr<QLockFile> spellingLock_;
};

}  // namespace nocta
