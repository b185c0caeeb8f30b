#pragma once

#include "protocol/settings_reply.h"

#include <QString>

#include <array>

// The words a profile file gives the camera's settings, shared by the file's codec and by what
// the tool says of a readback that differs.
namespace nocta::profile_keys {

// Every setting's name, in the panel's order.
inline const QString exposure = QStringLiteral("exposure");
inline const QString gain = QStringLiteral("gain");
inline const QString blackLevel = QStringLiteral("blackLevel");
inline const QString gamma = QStringLiteral("gamma");
inline const QString sharpness = QStringLiteral("sharpness");
inline const QString videoTest = QStringLiteral("videoTest");
inline const QString contrast = QStringLiteral("contrast");
inline const QString blc = QStringLiteral("blc");
inline const QString interlacing = QStringLiteral("interlacing");
inline const QString titles = QStringLiteral("titles");
inline const QString nightFields = QStringLiteral("nightFields");
inline const QString nightPixels = QStringLiteral("nightPixels");
inline const QString nightLines = QStringLiteral("nightLines");
inline const std::array<QString, 13> all{
    exposure, gain,        blackLevel, gamma,       sharpness,   videoTest, contrast,
    blc,      interlacing, titles,     nightFields, nightPixels, nightLines};

// Automatic gain's word, and a night stage's two fields.
inline const QString autoWord = QStringLiteral("auto");
inline const QString value = QStringLiteral("value");

struct GammaValue {
    Gamma gamma;
    double value;
};
inline constexpr std::array<GammaValue, 3> gammaValues{{
    {Gamma::g045, 0.45},
    {Gamma::g07, 0.7},
    {Gamma::g1, 1.0},
}};

struct TitlesWord {
    Titles titles;
    const char* text;
};
inline constexpr std::array<TitlesWord, 3> titlesWords{{
    {Titles::Auto, "auto"},
    {Titles::On, "on"},
    {Titles::Off, "off"},
}};

}  // namespace nocta::profile_keys
