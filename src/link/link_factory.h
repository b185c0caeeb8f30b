#pragma once

#include "link/port_names.h"
#include "link/serial_link.h"

#include <memory>

namespace nocta {

// A link on the machine's real serial ports, named through `ports`, that logs its failures to
// the nocta.link category. Not open yet.
std::unique_ptr<TSerialLink> createSerialLink(const PortNames& ports);

}  // namespace nocta
