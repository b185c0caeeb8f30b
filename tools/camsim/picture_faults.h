// What can be wrong with the camera's picture, for the picture checks: a lens covered, the
// light gone, a glare, a lens out of focus, a camera knocked aside, a picture that no longer
// changes; and the sensor's noise that makes a live camera's frames differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nocta::camsim {

struct FaultPlan;

enum class PictureFault { none, covered, dark, bright, blurred, moved, frozen };

// The word of --picture and of picture=WORD, and back; nothing for another word.
const char* pictureFaultWord(PictureFault fault);
std::optional<PictureFault> pictureFaultNamed(std::string_view word);

// The sensor noise --noise and noise=N take at most, in grey levels.
inline constexpr int kMaxNoise = 64;

// Takes picture=WORD and noise=N into the plan. Nothing when `name` is neither, else whether
// the argument was right (the plan is changed only then).
std::optional<bool> addPictureFault(FaultPlan& plan, std::string_view name, bool hasArg,
                                    std::string_view arg);

// The lines of --help for these faults.
const char* pictureFaultHelp();

}  // namespace nocta::camsim
