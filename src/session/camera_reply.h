#pragma once

#include "session/line_session.h"

namespace nocta {

// Whether the readback just made on `session` got a camera's reply: a settings reply that decodes
// and holds only values a camera sends (the bytes are those still in the receive buffer). The
// speed probe and a profile's readback judge by this alone.
bool isCameraReply(const LineSession& session, const ReadbackResult& reply);

}  // namespace nocta
