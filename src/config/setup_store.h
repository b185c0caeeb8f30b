#pragma once

#include "link/port_names.h"
#include "protocol/address_list.h"

#include <QString>

#include <cstdint>

namespace nocta {

// The configuration record: the values as the file holds them, before the window checks them
// against its lists.
struct TSetup {
    QString Port;
    QString Speed;
    std::int32_t RS485 = 0;
};

// The addresses the panel's bus scan asks: all of them unless the operator chose fewer ([Setup]
// ScanFrom and ScanTo).
using ScanAddresses = AddressRange;

// The configuration file as the main window uses it. Reading follows the Win32 profile rules:
// key names in any letter case, the first of duplicated keys, a missing key reads as an empty
// value, and a missing file gives the defaults.
class SetupStore {
public:
    virtual ~SetupStore() = default;
    // Reads the record. False when a file is there but cannot be read: `setup` then holds the
    // defaults, `error` says why, and the store will not write over that file.
    virtual bool load(TSetup& setup, QString& error) = 0;
    // The optional [Ports] section that maps port names to devices.
    virtual PortNames portNames() const = 0;
    // Writes the three keys and keeps everything else in the file. On failure says why.
    virtual bool save(const TSetup& setup, QString& error) = 0;
    // Writes the device of one port name into [Ports] and keeps everything else in the file:
    // the operator's choice of device, which the next open attempt reads. On failure says why.
    virtual bool savePortDevice(const QString& portName, const QString& device, QString& error) = 0;
    // Writes [Setup] Language (the panel's language from the next start) and keeps everything
    // else in the file. On failure says why.
    virtual bool saveLanguage(const QString& language, QString& error) = 0;
    // The bus scan's addresses as the file holds them now; all of them when it holds none, or
    // none that make a range of 0 to 255.
    virtual ScanAddresses scanAddresses() const = 0;
    // Writes [Setup] ScanFrom and ScanTo and keeps everything else in the file. On failure says
    // why.
    virtual bool saveScanAddresses(ScanAddresses addresses, QString& error) = 0;
};

}  // namespace nocta
