#pragma once

#include "texts/message_text.h"

namespace nocta {

// Why a network port failed: English for the tool and the service, the panel's language in the
// panel. Each text is marked QT_TRANSLATE_NOOP("nocta::NetworkPort", ...) where it is written.
inline QString portText(const char* source) {
    return messageText("nocta::NetworkPort", source);
}

}  // namespace nocta
