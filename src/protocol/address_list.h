#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace nocta {

// Bus addresses from `from` to `to`: all of them unless told fewer.
struct AddressRange {
    int from = 0;
    int to = 255;
    bool operator==(const AddressRange&) const = default;
};

// One bus address or a range of them, "5" or "5-9", within 0..255.
std::optional<AddressRange> readAddressRange(const QString& text);

// Addresses written as numbers and ranges, "3,5-9", in the order given, each once; nothing when
// the text is not such a list or a number is not 0..255.
std::optional<std::vector<std::uint8_t>> readAddressList(const QString& text);

}  // namespace nocta
