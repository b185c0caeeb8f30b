// The JSON profile file: every setting written and read back, and the file refused with the
// key named, escaped and cut as a terminal may show it.
#include "config/profile_json.h"
#include "config/settings_json.h"
#include "protocol/settings_table.h"
#include "support/full_profile.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace nocta {
namespace {

using test::fullProfile;

// Wraps bare members in a version 1 file and supplies both closing braces, so `"exposure": 5`
// becomes `"settings": {"exposure": 5}}` at the end. The argument goes in as raw text, neither
// escaped nor checked, which lets a case hand the parser duplicate keys, wrong types or odd
// escapes.
QByteArray withSettings(const QByteArray& settings) {
    return R"({"format": "nocta-profile", "version": 1, "settings": {)" + settings + "}}";
}

// Two round trips: a full profile through profileToJson and parseProfile, then a partial one made
// from a readback, whose file must also list the settings it lacks.
TEST(ProfileJson, FileKeepsEverySettingAndNamesWhatIsLeftOut) {
    const SettingsProfile full = fullProfile();
    // The quotes in the note would end its JSON string early if they were written unescaped, and
    // the parse would then fail.
    const auto back = parseProfile(profileToJson(full, QStringLiteral("a \"quoted\" note")));
    // Has to stop the test here: std::get on the next check throws if the variant holds a
    // ProfileProblem. The message's own std::get runs only on failure, when the problem is what
    // the variant holds.
    ASSERT_TRUE(std::holds_alternative<SettingsProfile>(back))
        << describeProblem(std::get<ProfileProblem>(back)).toStdString();
    EXPECT_EQ(std::get<SettingsProfile>(back), full);

    // What a readback gives leaves out what the reply does not hold, and the file says so.
    CameraSettings readback;
    readback.gain = 120;
    // The flag comes first and the value second, the reverse of the file's `value` then `auto`.
    // Twelve fields fit only with the flag off; the refusal cases below show 10 refused with it
    // on.
    readback.fields = {false, 12};
    const SettingsProfile reported = profileFromReadback(readback);
    const QByteArray json = profileToJson(reported);
    // Matches the text itself, so the order of the names and the spacing are pinned along with the
    // content.
    EXPECT_TRUE(json.contains(R"("leftOut": ["blackLevel", "videoTest", "interlacing"])"))
        << json.toStdString();
    EXPECT_TRUE(json.contains(R"("nightFields": {"value": 12, "auto": false})"))
        << json.toStdString();
    // The reader must accept the leftOut list and leave those three settings unset; filling them
    // with defaults would make the profiles differ.
    EXPECT_EQ(std::get<SettingsProfile>(parseProfile(json)), reported);
    // The full profile sets the three settings a readback does not hold, so they are named; the
    // reported one does not set them, so its list is empty.
    EXPECT_EQ(unconfirmedSettings(full), (QStringList{"blackLevel", "videoTest", "interlacing"}));
    EXPECT_TRUE(unconfirmedSettings(reported).isEmpty());
}

// Every value each setting can take goes into a file and comes back the same; the reader and
// the writer read one table, and this keeps them from drifting apart.
TEST(ProfileJson, EveryValueOfEverySettingSurvivesTheFile) {
    // Collects the values of one setting first, then sends each through a file of its own. A
    // setting added to the table is covered without a change here.
    for (const SettingInfo& info : settingTable()) {
        std::vector<SettingValue> values;
        for (const bool automatic : {false, true}) {
            // Only a night stage has an automatic flag, so other kinds run once, with the flag
            // off.
            if (automatic && info.kind != SettingKind::NightStage) {
                continue;
            }
            // A setting with words takes positions that index its word list: three words give 0 to
            // 2. Otherwise the range comes from positionRange, which is asked again for each flag
            // because a night stage's limits can depend on it.
            const auto range = info.words.empty()
                                   ? positionRange(info, automatic)
                                   : cmd::ParamRange{0, static_cast<int>(info.words.size()) - 1};
            // Both ends belong to the range, so the limits themselves are tried.
            for (int p = range.low; p <= range.high; ++p) {
                values.push_back({p, automatic});
            }
        }
        for (const SettingValue v : values) {
            // A fresh profile each time holds a single setting, so a failure points to one name
            // and one value.
            SettingsProfile one;
            setProfileValue(info, one, v);
            const auto back = parseProfile(profileToJson(one));
            ASSERT_TRUE(std::holds_alternative<SettingsProfile>(back))
                << info.name.data() << " " << v.position;
            // Compares the flag as well as the position, so an automatic stage that came back as
            // manual would fail.
            EXPECT_EQ(profileValue(info, std::get<SettingsProfile>(back)), v)
                << info.name.data() << " " << v.position << (v.automatic ? " auto" : "");
        }
    }
}

// A readback's JSON is a profile's settings: copied into a file, it sets the same camera.
TEST(ProfileJson, AReadbackInJsonIsAProfilesSettings) {
    CameraSettings s;
    // Gain 9 is written as the word "auto", not as a number, and reading that word must lead back
    // to the same profile as the readback itself.
    s.gain = 9;
    s.fields = {true, 8};
    const QJsonObject json = settingsJson(s);
    EXPECT_EQ(json.value("gain"), QJsonValue("auto"));
    // The settings are already a whole object with its own braces, so withSettings, which adds a
    // pair, would not do here.
    const auto back = parseProfile(R"({"format": "nocta-profile", "version": 1, "settings": )" +
                                   QJsonDocument(json).toJson(QJsonDocument::Compact) + "}");
    ASSERT_TRUE(std::holds_alternative<SettingsProfile>(back))
        << describeProblem(std::get<ProfileProblem>(back)).toStdString();
    EXPECT_EQ(std::get<SettingsProfile>(back), profileFromReadback(s));
}

// Runs a table of bad files through parseProfile and checks the kind of problem, the exact path of
// the key and that the message quotes it.
TEST(ProfileJson, RefusesAFileNamingTheKey) {
    using Kind = ProfileProblem::Kind;
    struct Case {
        const char* name;
        QByteArray file;
        Kind kind;
        // The path as shown to the user: parts joined by dots, list entries by index as in
        // `leftOut[1]`, control characters and quotes as escapes. Empty where the text is not JSON
        // and there is no key to name.
        QString key;
    };
    const Case cases[] = {
        {"not JSON", "exposure=5\n", Kind::NotJson, {}},
        {"cut short", withSettings(R"("exposure": 5)").chopped(1), Kind::NotJson, {}},
        {"a list, not an object", "[1, 2]", Kind::NotJson, {}},
        {"unknown key at the top", R"({"format": "nocta-profile", "version": 1,
            "settings": {}, "colour": 1})",
         Kind::UnknownKey, "colour"},
        {"unknown setting", withSettings(R"("exposure": 5, "brightness": 3)"), Kind::UnknownKey,
         "settings.brightness"},
        {"unknown key in a night stage",
         withSettings(R"("nightLines": {"value": 1, "auto": true, "speed": 2})"), Kind::UnknownKey,
         "settings.nightLines.speed"},
        {"a setting twice", withSettings(R"("exposure": 5, "exposure": 6)"), Kind::DuplicateKey,
         "settings.exposure"},
        {"one key in two spellings", withSettings(R"("gain": 20, "g\u0061in": 30)"),
         Kind::DuplicateKey, "settings.gain"},
        {"the format twice", R"({"format": "nocta-profile", "format": "nocta-profile",
            "version": 1, "settings": {}})",
         Kind::DuplicateKey, "format"},
        {"a night stage's flag twice",
         withSettings(R"("nightLines": {"value": 1, "auto": true, "auto": false})"),
         Kind::DuplicateKey, "settings.nightLines.auto"},
        {"terminal controls in a key", withSettings(R"("\u001b[2J\u0007": 1)"), Kind::UnknownKey,
         R"(settings.\u001b[2J\u0007)"},
        {"a NUL in a key", withSettings(R"("a\u0000b": 1)"), Kind::UnknownKey,
         R"(settings.a\u0000b)"},
        // Keys only as the table names them: the command line's words and aliases are no keys.
        {"the command line's old word", withSettings(R"("interlace": true)"), Kind::UnknownKey,
         "settings.interlace"},
        {"the command line's word", withSettings(R"("black-level": 40)"), Kind::UnknownKey,
         "settings.black-level"},
        {"a name in another case", withSettings(R"("BlackLevel": 40)"), Kind::UnknownKey,
         "settings.BlackLevel"},
        {"left out names an alias", R"({"format": "nocta-profile", "version": 1,
            "leftOut": ["interlace"], "settings": {}})",
         Kind::OutOfRange, "leftOut[0]"},
        // A quote in a key would end it early in the message.
        {"a quote in a key", withSettings(R"("a\"b": 1)"), Kind::UnknownKey, R"(settings.a\"b)"},
        {"a quote in a key given twice", withSettings(R"("a\"b": 1, "a\"b": 2)"),
         Kind::DuplicateKey, R"(settings.a\"b)"},
        {"a quote in a night stage's key",
         withSettings(R"("nightLines": {"value": 1, "auto": true, "x\"": 2})"), Kind::UnknownKey,
         R"(settings.nightLines.x\")"},
        {"no version", R"({"format": "nocta-profile", "settings": {}})", Kind::MissingKey,
         "version"},
        {"night stage without its flag", withSettings(R"("nightPixels": {"value": 1})"),
         Kind::MissingKey, "settings.nightPixels.auto"},
        {"another format", R"({"format": "other", "version": 1, "settings": {}})", Kind::OutOfRange,
         "format"},
        {"newer version", R"({"format": "nocta-profile", "version": 2, "settings": {}})",
         Kind::OutOfRange, "version"},
        {"number as text", withSettings(R"("exposure": "5")"), Kind::WrongType,
         "settings.exposure"},
        {"fraction", withSettings(R"("sharpness": 2.5)"), Kind::WrongType, "settings.sharpness"},
        {"switch as a number", withSettings(R"("contrast": 1)"), Kind::WrongType,
         "settings.contrast"},
        {"settings not an object", R"({"format": "nocta-profile", "version": 1,
            "settings": 5})",
         Kind::WrongType, "settings"},
        {"exposure above 15", withSettings(R"("exposure": 16)"), Kind::OutOfRange,
         "settings.exposure"},
        {"black level 0", withSettings(R"("blackLevel": 0)"), Kind::OutOfRange,
         "settings.blackLevel"},
        {"gain below the slider", withSettings(R"("gain": 8)"), Kind::OutOfRange, "settings.gain"},
        {"gain as another word", withSettings(R"("gain": "manual")"), Kind::OutOfRange,
         "settings.gain"},
        {"gamma the panel does not offer", withSettings(R"("gamma": 0.5)"), Kind::OutOfRange,
         "settings.gamma"},
        {"titles in capitals", withSettings(R"("titles": "ON")"), Kind::OutOfRange,
         "settings.titles"},
        {"automatic fields above 8", withSettings(R"("nightFields": {"value": 10, "auto": true})"),
         Kind::OutOfRange, "settings.nightFields.value"},
        {"lines above 3", withSettings(R"("nightLines": {"value": 4, "auto": false})"),
         Kind::OutOfRange, "settings.nightLines.value"},
        {"left out names no setting", R"({"format": "nocta-profile", "version": 1,
            "leftOut": ["gain", "zoom"], "settings": {}})",
         Kind::OutOfRange, "leftOut[1]"},
    };
    for (const Case& c : cases) {
        const auto result = parseProfile(c.file);
        ASSERT_TRUE(std::holds_alternative<ProfileProblem>(result)) << c.name;
        const ProfileProblem& p = std::get<ProfileProblem>(result);
        EXPECT_EQ(p.kind, c.kind) << c.name << ": " << describeProblem(p).toStdString();
        EXPECT_EQ(p.key, c.key) << c.name;
        // The not-JSON cases have no key, and their message need not contain an empty pair of
        // quotes.
        if (!c.key.isEmpty()) {
            EXPECT_TRUE(describeProblem(p).contains("\"" + c.key + "\"")) << c.name;
        }
    }
    // A runaway key is cut in the message, not printed whole.
    const auto huge = parseProfile(withSettings("\"" + QByteArray(900 * 1024, 'k') + "\": 1"));
    ASSERT_TRUE(std::holds_alternative<ProfileProblem>(huge));
    const QString cut = std::get<ProfileProblem>(huge).key;
    // The key in the file is 921,600 characters long; the bound leaves room for the exact cut to
    // change.
    EXPECT_LT(cut.size(), 100);
    // The start of the path has to survive the cut, so the user still sees where the key stands,
    // and the dots show that more followed.
    EXPECT_TRUE(cut.startsWith("settings.kkk") && cut.endsWith("...")) << cut.toStdString();
    // The sentence says what was found and what the key takes.
    EXPECT_EQ(
        describeProblem(std::get<ProfileProblem>(parseProfile(withSettings(R"("gain": 300)")))),
        R"(key "settings.gain": 300 is out of range; it takes 9..255 or "auto")");
    // The upper end of automatic fields and "auto" gain are taken.
    EXPECT_TRUE(std::holds_alternative<SettingsProfile>(parseProfile(
        withSettings(R"("gain": "auto", "nightFields": {"value": 8, "auto": true})"))));
}

}  // namespace
}  // namespace nocta
