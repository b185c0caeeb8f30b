#pragma once

#include "link/serial_link.h"

#include <QLoggingCategory>

namespace nocta {

// The link's failure texts, off unless turned on (QT_LOGGING_RULES="nocta.link.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcLink)

// A handler for TSerialLink::setOnError that writes each text to lcLink.
TSerialLink::ErrorHandler linkErrorLogger();

}  // namespace nocta
