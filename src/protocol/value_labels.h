#pragma once

#include <QString>

#include <optional>

#include <cstdint>

// What the camera makes of a control's value, as the label beside the control shows it. The
// texts are the panel's Russian ones, marked for translation: the panel shows them in its
// language, the tool and the service in English (see texts/message_text.h).
namespace nocta::labels {

QString exposure(int position);     // "Авто", "OFF", "10 Mc" .. "0,5 Mkc"
QString gain(int position);         // "Авто" at 9, else "+9,4dB" (cut, not rounded)
QString sharpness(int position);    // "+0%" .. "+100%"
QString nightFields(int position);  // "OFF", else "x " and 2 to the power of the position
QString nightStage(int position);   // pixels and lines: "OFF", else "x " and position + 1

// What the labels say as numbers, in their units, for the service's metrics: nothing where the
// camera chooses for itself (automatic).
std::optional<double> exposureSeconds(int position);  // OFF: the shutter open a whole field
std::optional<double> gainDecibels(int position);
std::optional<double> sharpnessRatio(int position);    // +0% .. +100%: 0 .. 1
std::optional<double> nightFieldsCount(int position);  // the fields summed: 1 when off
std::optional<double> nightStageCount(int position);   // the pixels or lines summed
// A choice's caption as the panel's button writes it ("0,45", "Auto"), in the same language.
QString caption(const char* text);

// Night-mode parameter byte: the position in bits 0-6, bit 7 while automatic.
std::uint8_t nightParam(int position, bool automatic);

}  // namespace nocta::labels
