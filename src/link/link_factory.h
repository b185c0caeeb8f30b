#pragma once

#include "link/port_names.h"
#include "link/serial_link.h"
#include "link/traffic_tap.h"

#include <memory>

namespace nocta {

// A link on the machine's real ports, local or on a serial server, named through `ports` (asked
// at every open), that logs its failures to the nocta.link category. Not open yet. With an
// observer, every call at the port is reported to it as well.
std::unique_ptr<TSerialLink> createSerialLink(PortNameSource ports,
                                              TrafficObserver* observer = nullptr);

}  // namespace nocta
