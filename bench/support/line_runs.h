#pragma once

// What the line benches time on one way to the camera (a pty, a serial server, a share port):
// a frame over a fresh session, and readbacks on one open port. The device stands behind COM1,
// as the panel names its port.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nocta::bench {

// One frame, in seconds, and the blocks asked for again; nothing when it did not come whole
// (said on stderr with `who`, and in `why` when given).
std::optional<std::pair<double, int>> timeFrame(const QString& device, int baud, const char* who,
                                                std::string* why = nullptr);

// `n` readbacks on one open port, each in milliseconds; `before` runs ahead of each one.
std::vector<double> timeReadbacks(const QString& device, int baud, int n,
                                  const std::function<void()>& before = {});

}  // namespace nocta::bench
