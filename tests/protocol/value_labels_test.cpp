/*
 * Checks the wording of setting labels at chosen positions in both languages, and the byte that
 * carries a night setting. A table pairs each position with its Russian and English text, and one
 * loop runs it once per language. The language is a switch shared by all label functions, so a
 * guard object sets it for one pass and puts English back at the end. Some labels come straight
 * from the label functions, while gamma and titles go through the settings table.
 */
#include "protocol/value_labels.h"

#include "protocol/settings_table.h"
#include "texts/message_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace nocta {
namespace {

// The labels as the Russian panel shows them (no translator: the specified texts) or as the tool
// and the English panel show them, for as long as it lives.
class Language {
public:
    // The choice applies to every label asked for afterwards, not only to calls made through this
    // object.
    explicit Language(bool russian) { messagesInPanelLanguage(russian); }
    // Goes back to English whatever the language was before, so these objects are meant to follow
    // one another and not to nest.
    ~Language() { messagesInPanelLanguage(false); }
    // A copy would switch the language back when it was destroyed, while the first object was
    // still in use.
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;
};

struct LabelCase {
    const char* what;
    // Wrapped in a function object so that label functions and choices from the settings table fit
    // in one list.
    std::function<QString(int)> label;
    int position;
    const char* russian;
    const char* english;
};

// The automatic flag is false, as gamma and titles are chosen by position alone.
QString choice(Setting s, int word) {
    return settingText(settingInfo(s), {word, false});
}

TEST(ValueLabels, EveryLabelInRussianAsSpecifiedAndInEnglish) {
    const auto exposure = [](int p) { return labels::exposure(p); };
    const auto gain = [](int p) { return labels::gain(p); };
    const auto sharpness = [](int p) { return labels::sharpness(p); };
    const auto gamma = [](int p) { return choice(Setting::gamma, p); };
    const auto titles = [](int p) { return choice(Setting::titles, p); };
    const auto fields = [](int p) { return labels::nightFields(p); };
    const auto stage = [](int p) { return labels::nightStage(p); };
    // Sharpness goes up by 12.5% a position and is cut to whole percent: position 3 is 37.5 and
    // shows +37%. Night fields double at each position, so 8 gives x 256 and 12 gives x 4096,
    // while pixels and lines add one, so 7 gives x 8. Exposure 16 lies past the last position and
    // gives an empty label.
    const LabelCase cases[] = {
        {"exposure", exposure, 0, "Авто", "auto"},
        {"exposure", exposure, 1, "OFF", "OFF"},
        {"exposure", exposure, 2, "10 Mc", "10 ms"},
        {"exposure", exposure, 3, "5 Mc", "5 ms"},
        {"exposure", exposure, 4, "1 Mc", "1 ms"},
        {"exposure", exposure, 5, "500 Mkc", "500 us"},
        {"exposure", exposure, 6, "250 Mkc", "250 us"},
        {"exposure", exposure, 7, "125 Mkc", "125 us"},
        {"exposure", exposure, 8, "62 Mkc", "62 us"},
        {"exposure", exposure, 9, "32 Mkc", "32 us"},
        {"exposure", exposure, 10, "16 Mkc", "16 us"},
        {"exposure", exposure, 11, "8 Mkc", "8 us"},
        {"exposure", exposure, 12, "4 Mkc", "4 us"},
        {"exposure", exposure, 13, "2 Mkc", "2 us"},
        {"exposure", exposure, 14, "1 Mkc", "1 us"},
        {"exposure", exposure, 15, "0,5 Mkc", "0.5 us"},
        {"exposure", exposure, 16, "", ""},
        // Cut, not rounded.
        {"gain", gain, 9, "Авто", "auto"},
        {"gain", gain, 10, "+0,9dB", "+0.9dB"},
        {"gain", gain, 11, "+1,0dB", "+1.0dB"},
        {"gain", gain, 100, "+9,4dB", "+9.4dB"},
        {"gain", gain, 106, "+9,9dB", "+9.9dB"},
        {"gain", gain, 107, "+10,0dB", "+10.0dB"},
        {"gain", gain, 254, "+23,8dB", "+23.8dB"},
        {"gain", gain, 255, "+23,9dB", "+23.9dB"},
        {"gamma", gamma, 0, "0,45", "0.45"},
        {"gamma", gamma, 1, "0,7", "0.7"},
        {"gamma", gamma, 2, "1", "1"},
        {"titles", titles, 0, "Auto", "Auto"},
        {"titles", titles, 1, "ON", "ON"},
        {"titles", titles, 2, "OFF", "OFF"},
        {"sharpness", sharpness, 0, "+0%", "+0%"},
        {"sharpness", sharpness, 1, "+12%", "+12%"},
        {"sharpness", sharpness, 2, "+25%", "+25%"},
        {"sharpness", sharpness, 3, "+37%", "+37%"},
        {"sharpness", sharpness, 4, "+50%", "+50%"},
        {"sharpness", sharpness, 5, "+62%", "+62%"},
        {"sharpness", sharpness, 6, "+75%", "+75%"},
        {"sharpness", sharpness, 7, "+87%", "+87%"},
        {"sharpness", sharpness, 8, "+100%", "+100%"},
        {"night fields", fields, 0, "OFF", "OFF"},
        {"night fields", fields, 1, "x 2", "x 2"},
        {"night fields", fields, 8, "x 256", "x 256"},
        {"night fields", fields, 12, "x 4096", "x 4096"},
        {"night pixels and lines", stage, 0, "OFF", "OFF"},
        {"night pixels and lines", stage, 1, "x 2", "x 2"},
        {"night pixels and lines", stage, 7, "x 8", "x 8"},
    };
    for (const bool russian : {true, false}) {
        // Lives for one pass of the loop, so it must be made before the first label is asked for,
        // and the switch is undone before the next pass sets it again.
        const Language language(russian);
        for (const LabelCase& c : cases) {
            EXPECT_EQ(c.label(c.position), QString::fromUtf8(russian ? c.russian : c.english))
                << c.what << " " << c.position << (russian ? " in Russian" : " in English");
        }
    }
}

TEST(ValueLabels, NightParamCarriesTheAutomaticFlagInBit7) {
    // The flag adds 128 to the position: 8 becomes 136, and position 0 becomes 128 and so still
    // differs from a plain 0. Without the flag the position goes out unchanged.
    EXPECT_EQ(labels::nightParam(8, true), 136);
    EXPECT_EQ(labels::nightParam(5, true), 133);
    EXPECT_EQ(labels::nightParam(0, true), 128);
    EXPECT_EQ(labels::nightParam(3, false), 3);
}

}  // namespace
}  // namespace nocta
