#pragma once

#include "texts/message_text.h"

namespace nocta {

// Why a file was refused: English for the tool and the service, the panel's language in the
// panel. Each text is marked QT_TRANSLATE_NOOP("nocta::Files", ...) where it is written.
inline QString fileText(const char* source) {
    return messageText("nocta::Files", source);
}

}  // namespace nocta
