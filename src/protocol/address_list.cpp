/*
 * Turns text such as "3,1-4" into bus addresses: the list is cut at commas, each item is read as a
 * range, and one bad item refuses the whole text.
 */
#include "protocol/address_list.h"

#include "protocol/named_commands.h"

#include <QStringList>

namespace nocta {

std::optional<AddressRange> readAddressRange(const QString& text) {
    const QStringList ends = text.split(QLatin1Char('-'));
    const auto first = readNumber(ends.value(0).trimmed(), 0, 255);
    // A lone number is a range of one: "5" gives 5 to 5.
    const auto last = ends.size() == 2 ? readNumber(ends[1].trimmed(), 0, 255) : first;
    if (ends.size() > 2 || !first || !last || *first > *last) {
        return std::nullopt;
    }
    return AddressRange{*first, *last};
}

std::optional<std::vector<std::uint8_t>> readAddressList(const QString& text) {
    std::vector<std::uint8_t> out;
    std::vector<bool> seen(256, false);
    for (const QString& item : text.split(QLatin1Char(','))) {
        const auto range = readAddressRange(item);
        if (!range) {
            return std::nullopt;
        }
        // An int counter, since a byte could never pass 255 and the loop would not end.
        for (int a = range->from; a <= range->to; ++a) {
            if (!seen[static_cast<std::size_t>(a)]) {
                seen[static_cast<std::size_t>(a)] = true;
                out.push_back(static_cast<std::uint8_t>(a));
            }
        }
    }
    return out;
}

}  // namespace nocta
