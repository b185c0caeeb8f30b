#pragma once

#include "link/port_names.h"

#include <QString>

#include <vector>

namespace nocta {

// What the file system says about a device path, at the moment of asking.
struct DeviceFacts {
    bool exists = false;
    bool accessible = false;  // readable and writable by this process
    QString group;            // the device file's group, empty when unknown
};

DeviceFacts probeDevice(const QString& path);

// The reason an open of `path` failed, in the operator's terms: no such device, permission
// denied (with the group to join), in use by another program, or the system's own text.
QString describeOpenFailure(const QString& path, const DeviceFacts& facts,
                            const QString& systemText);

// A serial device of this machine, as the operator may name it in [Ports].
struct SerialDevice {
    QString path;         // /dev/serial/by-id/usb-FTDI_..., /dev/ttyUSB0
    QString target;       // a by-id name: the device it leads to; else empty
    QString description;  // what the system says the device is, when it says
};

// The serial devices under `devRoot` (/dev): the stable serial/by-id names first, then the
// ttyUSB, ttyACM and ttyS devices that exist (a ttyS only when the system knows a port there, as
// most machines have ttyS0..31 whether or not a UART stands behind them), each in number order.
std::vector<SerialDevice> listSerialDevices(const QString& devRoot = QStringLiteral("/dev"));

// For the port box's tooltip: the device each COM name stands for and whether it exists now,
// then the serial devices of this machine (by-id names where they exist), so the operator knows
// what to put in [Ports].
QString portsOverview(const PortNames& names, int comCount = 8);

}  // namespace nocta
