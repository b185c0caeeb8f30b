/*
 * Turns a control's position into the label shown beside it and into the number the metrics
 * report, by table lookup or a short formula. Labels and numbers each write out their own rule, so
 * a change to one of a pair has to be made in the other as well. Exposure and gain texts go
 * through text() for translation; the sharpness percentages and the night multipliers are built
 * without it.
 */
#include "protocol/value_labels.h"

#include "texts/message_text.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace nocta::labels {

namespace {

// Must equal the context literal in the QT_TRANSLATE_NOOP marks below: a lookup under another
// context would miss their translations.
constexpr const char* kContext = "nocta::ValueLabels";

QString text(const char* source) {
    return messageText(kContext, source);
}

// The unit texts "Mkc" and "Mc" are Latin letters in the Russian panel; the English one says "us"
// and "ms" and writes a decimal point.
constexpr std::array<const char*, 16> kExposure{
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "Авто"),
    "OFF",
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "10 Mc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "5 Mc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "1 Mc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "500 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "250 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "125 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "62 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "32 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "16 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "8 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "4 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "2 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "1 Mkc"),
    QT_TRANSLATE_NOOP("nocta::ValueLabels", "0,5 Mkc"),
};

const char* const kOff = "OFF";

}  // namespace

QString exposure(int position) {
    if (position < 0 || position >= static_cast<int>(kExposure.size())) {
        return {};
    }
    return text(kExposure[static_cast<std::size_t>(position)]);
}

// Runs parallel to kExposure, entry by entry. Position 0, the automatic one, gives nothing, so the
// 0 in the table is not returned.
std::optional<double> exposureSeconds(int position) {
    // The shutter's times the labels name; off, it is open for the whole field (1/50 s).
    static constexpr std::array<double, 16> kSeconds{
        0,     0.02,  10e-3, 5e-3, 1e-3, 500e-6, 250e-6, 125e-6,
        62e-6, 32e-6, 16e-6, 8e-6, 4e-6, 2e-6,   1e-6,   0.5e-6,
    };
    if (position <= 0 || position >= static_cast<int>(kSeconds.size())) {
        return std::nullopt;
    }
    return kSeconds[static_cast<std::size_t>(position)];
}

std::optional<double> gainDecibels(int position) {
    if (position <= 9) {
        return std::nullopt;
    }
    return position * 0.0940626;
}

// Eighths: position 3 gives 0.375, which the label cuts to +37%.
std::optional<double> sharpnessRatio(int position) {
    return position / 8.0;
}

// The clamp keeps the shift within a 32-bit int: position 3 gives 8, and 31 or more gives the
// value for 30.
std::optional<double> nightFieldsCount(int position) {
    return static_cast<double>(1 << std::clamp(position, 0, 30));
}

std::optional<double> nightStageCount(int position) {
    return position + 1.0;
}

// At position 100 the product is 94062600: the whole part is 9, the remainder 4062600 gives 4, and
// the text is +9,4dB. The product fits 32 bits up to position 2283.
QString gain(int position) {
    if (position <= 9) {
        return text(kExposure[0]);
    }
    // Integer arithmetic keeps the text exact: position x 0.0940626 dB, cut to one decimal.
    const std::int32_t v = position * 940626;
    return text(QT_TRANSLATE_NOOP("nocta::ValueLabels", "+%1,%2dB"))
        .arg(v / 10000000)
        .arg((v % 10000000) / 1000000);
}

QString caption(const char* source) {
    return text(source);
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
    return position == 0 ? QString::fromLatin1(kOff) : QStringLiteral("x %1").arg(1 << position);
}

QString nightStage(int position) {
    return position == 0 ? QString::fromLatin1(kOff) : QStringLiteral("x %1").arg(position + 1);
}

// Position 5 gives 0x05, or 0x85 while automatic. The mask keeps a position above 127 from setting
// bit 7.
std::uint8_t nightParam(int position, bool automatic) {
    return static_cast<std::uint8_t>((position & 0x7F) | (automatic ? 0x80 : 0));
}

}  // namespace nocta::labels
