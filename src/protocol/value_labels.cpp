/*
 * Gives the texts shown beside a setting's position and packs a night stage into its command
 * parameter. Exposure and sharpness look their text up and return an empty one outside the table,
 * while gain and the night stages compute theirs.
 */
#include "protocol/value_labels.h"

#include "protocol/settings_reply.h"

#include <array>

namespace nocta::labels {

namespace {
const QString kAuto = QStringLiteral("Авто");
const QString kOff = QStringLiteral("OFF");
}  // namespace

QString exposure(int position) {
    static const std::array<QString, 16> kTexts{
        kAuto,    kOff,     "10 Mc",  "5 Mc",  "1 Mc",  "500 Mkc", "250 Mkc", "125 Mkc",
        "62 Mkc", "32 Mkc", "16 Mkc", "8 Mkc", "4 Mkc", "2 Mkc",   "1 Mkc",   "0,5 Mkc",
    };
    if (position < 0 || position >= static_cast<int>(kTexts.size())) {
        return {};
    }
    return kTexts[static_cast<std::size_t>(position)];
}

QString gain(int position) {
    if (position <= 9) {
        return kAuto;
    }
    // Integer arithmetic keeps the text exact: position x 0.0940626 dB, cut to one decimal.
    const std::int32_t v = position * 940626;
    return QStringLiteral("+%1,%2dB").arg(v / 10000000).arg((v % 10000000) / 1000000);
}

QString gamma(Gamma g) {
    switch (g) {
        case Gamma::g07:
            return QStringLiteral("0,7");
        case Gamma::g1:
            return QStringLiteral("1");
        case Gamma::g045:
            break;
    }
    return QStringLiteral("0,45");
}

QString sharpness(int position) {
    static const std::array<QString, 9> kTexts{"+0%",  "+12%", "+25%", "+37%", "+50%",
                                               "+62%", "+75%", "+87%", "+100%"};
    if (position < 0 || position >= static_cast<int>(kTexts.size())) {
        return {};
    }
    return kTexts[static_cast<std::size_t>(position)];
}

QString nightFields(int position) {
    // Each step doubles: 3 gives "x 8" and 12 gives "x 4096".
    return position == 0 ? kOff : QStringLiteral("x %1").arg(1 << position);
}

QString nightStage(int position) {
    // Here the steps are linear, so 3 gives "x 4".
    return position == 0 ? kOff : QStringLiteral("x %1").arg(position + 1);
}

std::uint8_t nightParam(int position, bool automatic) {
    // The mask keeps the position out of bit 7, which belongs to the automatic flag: 8 with
    // automatic gives 0x88.
    return static_cast<std::uint8_t>((position & 0x7F) | (automatic ? 0x80 : 0));
}

}  // namespace nocta::labels
