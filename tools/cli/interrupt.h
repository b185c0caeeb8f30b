#pragma once

namespace nocta::cli {

// Ctrl+C (SIGINT) and SIGTERM only set a flag; the long commands look at it between their steps
// and end cleanly, so a frame file or a scan's findings are never lost halfway.
void catchInterrupts();
bool interrupted();

}  // namespace nocta::cli
