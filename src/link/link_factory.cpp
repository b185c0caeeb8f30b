/*
 * Builds the link from the inside out: the router takes the port names, a tap wraps it when there
 * is an observer, and the link owns the outermost driver.
 */
#include "link/link_factory.h"

#include "link/link_logging.h"
#include "link/port_router.h"

namespace nocta {

std::unique_ptr<TSerialLink> createSerialLink(PortNameSource ports, TrafficObserver* observer) {
    std::unique_ptr<PortDriver> driver = std::make_unique<PortRouter>(std::move(ports));
    if (observer) {
        driver = std::make_unique<TrafficTap>(std::move(driver), *observer);
    }
    auto link = std::make_unique<TSerialLink>(std::move(driver));
    link->setOnError(linkErrorLogger());
    return link;
}

}  // namespace nocta
