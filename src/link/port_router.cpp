#include "link/port_router.h"

#include "link/network_port.h"

namespace nocta {

PortRouter::PortRouter(PortNameSource names)
    : names_(std::move(names)), serial_([this] { return current_; }) {}

bool PortRouter::open(const QString& name) {
    // One look at the map per open, shared with the serial driver, so both see the same entry.
    current_ = names_ ? names_() : PortNames{};
    const QString device = current_.devicePath(name);
    active_->close();
    if (isNetworkPortName(device)) {
        active_ = &network_;
        return network_.open(device);
    }
    active_ = &serial_;
    return serial_.open(name);
}

}  // namespace nocta
