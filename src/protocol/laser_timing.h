#pragma once

#include <QString>

#include <cstdint>

// The laser illuminator's times as the camera counts them: one fine step is 35.24 ns, one medium
// step 255 fine steps, one coarse step 255 medium steps. Components are whole nanoseconds in
// 32 bits (the fraction cut); their sum is 64-bit.
namespace nocta::laser {

std::int32_t coarseNs(int position);  // position x 2291481
std::int32_t mediumNs(int position);  // position x 898620 div 100
std::int32_t fineNs(int position);    // position x 3524 div 100

QString pulseText(int position);   // "256*35нс=9021нс": position + 1 fine steps
QString coarseText(int position);  // "8 *255*255*35нс"
QString mediumText(int position);  // "255 *255*35нс"
QString fineText(int position);    // "1 *35нс"

// "Задержка = 20мс 632мкс 315нс": milliseconds within the second, microseconds within the
// millisecond, the nanoseconds left.
QString delayText(std::int64_t totalNs);

}  // namespace nocta::laser
