#pragma once

#include <QString>

#include <map>

namespace nocta {

// Turns the port names the operator picks ("COM1".."COM8") into the device to open. On
// Windows a name is opened as it is; elsewhere the optional [Ports] section of Nocta.ini maps
// a name to a device path (COM1=/dev/ttyUSB0), "COMn" falls back to /dev/ttyS<n-1>, and any
// other name is used as it is.
class PortNames {
public:
    PortNames() = default;
    explicit PortNames(std::map<QString, QString> paths) : paths_(std::move(paths)) {}

    QString devicePath(const QString& name) const;
    const std::map<QString, QString>& paths() const { return paths_; }

private:
    std::map<QString, QString> paths_;  // exact, case-sensitive names
};

}  // namespace nocta
