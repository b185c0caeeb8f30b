#pragma once

#include <QString>

#include <functional>
#include <map>

namespace nocta {

// Turns the port names the operator picks ("COM1".."COM8") into the device to open. On
// Windows a name is opened as it is unless [Ports] maps it to a serial server on the network;
// elsewhere the optional [Ports] section of Nocta.ini maps a name to a device path
// (COM1=/dev/ttyUSB0) or a serial server (COM3=rfc2217://camserver:4001), "COMn" falls back to
// /dev/ttyS<n-1>, a bare name that exists in the working directory is that path ("./name"), and
// any other name is used as it is.
class PortNames {
public:
    PortNames() = default;
    explicit PortNames(std::map<QString, QString> paths) : paths_(std::move(paths)) {}

    QString devicePath(const QString& name) const;
    const std::map<QString, QString>& paths() const { return paths_; }

private:
    std::map<QString, QString> paths_;  // exact, case-sensitive names
};

// Where the port map comes from. It is asked again at every open attempt, so an edit of the
// file takes effect at the next attempt, and the open and what the panel shows always agree.
using PortNameSource = std::function<PortNames()>;

// A source that always gives the same map.
inline PortNameSource fixedPortNames(PortNames names) {
    return [names = std::move(names)] { return names; };
}

}  // namespace nocta
