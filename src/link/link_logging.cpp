/*
 * Defines the link's log category and a handler that logs the sender's port before the text.
 */
#include "link/link_logging.h"

namespace nocta {

Q_LOGGING_CATEGORY(lcLink, "nocta.link", QtInfoMsg)

TSerialLink::ErrorHandler linkErrorLogger() {
    return [](TSerialLink& sender, const QString& msg) {
        qCDebug(lcLink).noquote() << sender.port() << msg;
    };
}

}  // namespace nocta
