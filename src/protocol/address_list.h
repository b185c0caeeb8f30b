#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace nocta {

// One bus address or a range of them, "5" or "5-9", within 0..255: its first and last.
std::optional<std::pair<int, int>> readAddressRange(const QString& text);

// Addresses written as numbers and ranges, "3,5-9", in the order given, each once; nothing when
// the text is not such a list or a number is not 0..255.
std::optional<std::vector<std::uint8_t>> readAddressList(const QString& text);

}  // namespace nocta
