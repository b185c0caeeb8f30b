// The settings reply decoder takes any bytes: a reply is decoded exactly when it is whole and
// marked, and every value lands inside the range of the control that shows it.
#include "fuzz_check.h"
#include "protocol/settings_reply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto settings = nocta::decodeSettingsReply(std::span(data, size));
    FUZZ_CHECK(settings.has_value() == (size >= 9 && data[0] == 0xFF));
    if (settings) {
        FUZZ_CHECK(settings->exposure >= 0 && settings->exposure <= 15);
        FUZZ_CHECK(settings->sharpness >= 0 && settings->sharpness <= 8);
        FUZZ_CHECK(settings->gain >= 9 && settings->gain <= 255);
        FUZZ_CHECK(settings->fields.position >= 0 &&
                   settings->fields.position <= (settings->fields.automatic ? 8 : 12));
        FUZZ_CHECK(settings->pixels.position >= 0 && settings->pixels.position <= 7);
        FUZZ_CHECK(settings->lines.position >= 0 && settings->lines.position <= 3);
    }
    return 0;
}
