#include "link/link_factory.h"

#include "link/link_logging.h"
#include "link/qt_serial_driver.h"

namespace nocta {

std::unique_ptr<TSerialLink> createSerialLink(const PortNames& ports) {
    auto link = std::make_unique<TSerialLink>(std::make_unique<QtSerialDriver>(ports));
    link->setOnError(linkErrorLogger());
    return link;
}

}  // namespace nocta
