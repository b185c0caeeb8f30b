/*
 * Turns the words and numbers of picture faults into fields of a FaultPlan, and faults back into
 * words. One table serves both directions: it is indexed by the enum's value to find a word and
 * searched in order to find a fault. addPictureFault parses one name and argument with its help
 * and writes to the plan last, once the argument has passed.
 */
#include "camsim/picture_faults.h"

#include <array>
#include <charconv>

#include "camsim/fault_plan.h"

namespace nocta::camsim {

namespace {

struct Named {
    PictureFault fault;
    const char* word;
};

// The rows must keep the order of PictureFault, because pictureFaultWord uses the enum's value as
// the index: dark has the value 2 and so takes the third row. A new fault needs its row at the
// same place and a larger array size.
constexpr std::array<Named, 7> kWords{{
    {PictureFault::none, "none"},
    {PictureFault::covered, "covered"},
    {PictureFault::dark, "dark"},
    {PictureFault::bright, "bright"},
    {PictureFault::blurred, "blurred"},
    {PictureFault::moved, "moved"},
    {PictureFault::frozen, "frozen"},
}};

}  // namespace

const char* pictureFaultWord(PictureFault fault) {
    return kWords[static_cast<std::size_t>(fault)].word;
}

std::optional<PictureFault> pictureFaultNamed(std::string_view word) {
    for (const Named& n : kWords) {
        if (word == n.word) {
            return n.fault;
        }
    }
    return std::nullopt;
}

std::optional<bool> addPictureFault(FaultPlan& plan, std::string_view name, bool hasArg,
                                    std::string_view arg) {
    if (name == "picture") {
        const auto fault = hasArg ? pictureFaultNamed(arg) : std::nullopt;
        if (!fault) {
            return false;
        }
        plan.picture = *fault;
        return true;
    }
    if (name == "noise") {
        int level = 0;
        const auto* end = arg.data() + arg.size();
        const auto [ptr, ec] = std::from_chars(arg.data(), end, level);
        // from_chars stops at the first character that is no digit, so "12x" parses as 12 and is
        // refused because ptr is not at the end. "-1" parses too and is refused by the range, as
        // 65 is.
        if (!hasArg || arg.empty() || ec != std::errc{} || ptr != end || level < 0 ||
            level > kMaxNoise) {
            return false;
        }
        plan.noise = level;
        return true;
    }
    return std::nullopt;
}

// The figures are written out by hand: 64 repeats kMaxNoise, and the light, blur and shift repeat
// the constants in test_chart.cpp, so a change there has to be made here too.
const char* pictureFaultHelp() {
    return "  picture=WORD           the picture as a camera in trouble sees it (also\n"
           "                         --picture WORD):\n"
           "                           covered  an even grey: a lens covered or sprayed\n"
           "                           dark     the scene without its light (x 0.08): an\n"
           "                                    illuminator that failed\n"
           "                           bright   a glare: most of the picture white\n"
           "                           blurred  the lens out of focus (a blur of 3 pixels)\n"
           "                           moved    the camera knocked aside: the view shifted\n"
           "                                    40 pixels right and 16 down\n"
           "                           frozen   every download the same as the first one\n"
           "                                    after the fault, noise and all\n"
           "                           none     the test chart again\n"
           "  noise=N                sensor noise of N grey levels (0..64; also --noise N),\n"
           "                         new in each download, so frames differ as a live\n"
           "                         camera's do; more gain and more night fields make it\n"
           "                         stronger; 0 (the default) keeps frames byte-exact\n";
}

}  // namespace nocta::camsim
