// The one description of the camera settings: every consumer finds each setting where the
// table says, by one name, and no two settings can be mistaken for each other.
#include "protocol/settings_table.h"

#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace nocta {
namespace {

TEST(SettingsTable, EachSettingStandsAtItsOwnPlaceAndAnswersToItsNames) {
    QSet<QString> words;
    QSet<int> codes;
    for (const SettingInfo& info : settingTable()) {
        // Looked up by its enumerator: a table out of order would send one setting for another.
        EXPECT_EQ(&settingInfo(info.setting), &info) << info.name.data();
        // A setting answers to its name, to its command word and, if it has one, to its alias.
        // Settings without an alias give an empty word here, which is skipped.
        for (const QString& word : {QString(info.name), commandWord(info), QString(info.alias)}) {
            if (word.isEmpty()) {
                continue;
            }
            // Comparing addresses also finds a word claimed by two settings: the lookup can return
            // only one of them, so the other fails.
            EXPECT_EQ(findSetting(word), &info) << word.toStdString();
            words.insert(word);
        }
        // Codes are collected over the whole table, so a clash between two different settings is
        // found as well as one within a setting.
        const auto code = [&codes, &info](std::uint8_t c) {
            EXPECT_FALSE(codes.contains(c)) << info.name.data() << " shares code " << int(c);
            codes.insert(c);
        };
        // A setting without words is sent by its own code; one with words may have a code for
        // each, and then those are what must be unique.
        if (info.words.empty()) {
            code(info.code);
        }
        for (const SettingWord& w : info.words) {
            code(w.code);
        }
    }
    EXPECT_EQ(commandWord(settingInfo(Setting::blackLevel)), "black-level");
    EXPECT_EQ(findSetting(u"interlace"), &settingInfo(Setting::interlacing)) << "the old word";
    EXPECT_EQ(findSetting(u"zoom"), nullptr);
    // A file's key is the name alone: the command line's words are no keys.
    struct Key {
        const char* key;
        const SettingInfo* names;
    };
    // Matching is exact, with regard to case, so a near miss gives null and not the closest
    // setting.
    const Key keys[] = {
        {"blackLevel", &settingInfo(Setting::blackLevel)},
        {"interlacing", &settingInfo(Setting::interlacing)},
        {"black-level", nullptr},
        {"interlace", nullptr},
        {"BlackLevel", nullptr},
        {"night-fields", nullptr},
        {"", nullptr},
    };
    for (const Key& k : keys) {
        EXPECT_EQ(settingNamed(QString::fromLatin1(k.key)), k.names) << k.key;
    }
}

TEST(SettingsTable, ValuesAreSentWrittenAndShownAsThePanelDoes) {
    struct Case {
        Setting setting;
        SettingValue value;
        PendingWrite command;
        QJsonValue json;
        const char* text;
        const char* label;
    };
    // A command is a code and an optional parameter. Exposure 15 sends its one code with 15, while
    // titles choose by the code alone and have no parameter. For night fields the automatic flag
    // joins the position in one byte: 8 with 0x80 gives 0x88.
    const Case cases[] = {
        // The texts in the tool's English (the panel's Russian: value_labels_test).
        {Setting::gain, {9, false}, {178, 0}, QStringLiteral("auto"), "9", "auto"},
        {Setting::gain, {10, false}, {178, 10}, 10, "10", "+0.9dB"},
        {Setting::exposure, {15, false}, {192, 15}, 15, "15", "0.5 us"},
        {Setting::gamma, {1, false}, {138, 1}, 0.7, "0.7", ""},
        {Setting::titles, {2, false}, {210, std::nullopt}, QStringLiteral("off"), "OFF", ""},
        {Setting::contrast, {1, false}, {202, std::nullopt}, true, "on", ""},
        {Setting::blc, {0, false}, {130, 1}, false, "off", ""},
        {Setting::nightFields,
         {8, true},
         {144, 0x88},
         QJsonObject{{"value", 8}, {"auto", true}},
         "8",
         "x 256"},
    };
    // The same value goes through all four forms, so a change to one of them cannot slip past the
    // others.
    for (const Case& c : cases) {
        const SettingInfo& info = settingInfo(c.setting);
        SCOPED_TRACE(info.name.data());
        EXPECT_EQ(settingCommand(info, c.value), c.command);
        EXPECT_EQ(settingJson(info, c.value), c.json);
        EXPECT_EQ(settingText(info, c.value), QString::fromUtf8(c.text));
        EXPECT_EQ(settingLabel(info, c.value), QString::fromUtf8(c.label));
    }
}

TEST(SettingsTable, AReadbackGivesExactlyTheSettingsTheReplyCarries) {
    CameraSettings s;
    s.gain = 140;
    s.titles = Titles::Off;
    // The pixels of the reply arrive as the night pixels of the profile, with the automatic flag
    // and the position kept together.
    s.pixels = {true, 5};
    const SettingsProfile p = profileFromReadback(s);
    EXPECT_EQ(p.gain, 140);
    EXPECT_EQ(p.titles, Titles::Off);
    EXPECT_EQ(p.nightPixels, (NightStage{true, 5}));
    EXPECT_FALSE(p.blackLevel || p.videoTest || p.interlacing) << "not in the reply";
    for (const SettingInfo& info : settingTable()) {
        // Checked both ways: a setting the table calls reported must have a value, and one it does
        // not must have none, even where the reply left a default.
        EXPECT_EQ(profileValue(info, p).has_value(), reported(info)) << info.name.data();
    }
}

}  // namespace
}  // namespace nocta
