#pragma once

#include <QString>

#include <cstdint>

// What the camera makes of a control's value, as the label beside the control shows it.
namespace nocta {
enum class Gamma;
}

namespace nocta::labels {

QString exposure(int position);     // "Авто", "OFF", "10 Mc" .. "0,5 Mkc"
QString gain(int position);         // "Авто" at 9, else "+9,4dB" (cut, not rounded)
QString sharpness(int position);    // "+0%" .. "+100%"
QString nightFields(int position);  // "OFF", else "x " and 2 to the power of the position
QString nightStage(int position);
QString gamma(Gamma g);  // the gamma button's caption: "0,45", "0,7", "1"   // pixels and lines:
                         // "OFF", else "x " and position + 1

// Night-mode parameter byte: the position in bits 0-6, bit 7 while automatic.
std::uint8_t nightParam(int position, bool automatic);

}  // namespace nocta::labels
