#pragma once

#include "protocol/command_codes.h"
#include "protocol/settings_profile.h"
#include "protocol/settings_reply.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <variant>

// Every camera setting the panel can send, described once: its name, how it is sent, what it
// takes, how the settings reply reports it and how a file, the command line and a readback's
// text write it. Every consumer (the profile file, the tool's commands and inventories, the
// panel's controls, the line service) reads this table.
namespace nocta {

enum class Setting {
    exposure,
    gain,
    blackLevel,
    gamma,
    sharpness,
    videoTest,
    contrast,
    blc,
    interlacing,
    titles,
    nightFields,
    nightPixels,
    nightLines,
};

enum class SettingKind {
    Slider,      // a position in a range, one command with the position as its parameter
    Choice,      // one of several words, each its own command
    Switch,      // off or on: a choice of two words, off first
    NightStage,  // a position with an automatic bit, one command with both in its parameter
};

// A setting's value in one form for every kind: a slider's position, the index of a choice's
// word (0 is off for a switch), a night stage's position and automatic bit.
struct SettingValue {
    int position = 0;
    bool automatic = false;
    bool operator==(const SettingValue&) const = default;
};

// One word of a choice or a switch.
struct SettingWord {
    const char* word;     // in a file and on the command line
    const char* caption;  // in a readback's text, as the panel's button says it
    std::uint8_t code;
    std::optional<std::uint8_t> param;  // none: the code alone (the slot keeps its parameter)
    std::optional<double> number;       // a file writes the word as this number
};

using ProfileField =
    std::variant<std::optional<int> SettingsProfile::*, std::optional<bool> SettingsProfile::*,
                 std::optional<Gamma> SettingsProfile::*, std::optional<Titles> SettingsProfile::*,
                 std::optional<NightStage> SettingsProfile::*>;
using ReplyField =
    std::variant<std::monostate, int CameraSettings::*, bool CameraSettings::*,
                 Gamma CameraSettings::*, Titles CameraSettings::*, NightStage CameraSettings::*>;

// How the service's metrics show a setting: one family a setting, named after it, with its unit
// (nocta_camera_exposure_seconds); the value a position stands for in that unit, nothing while
// the camera chooses for itself. Without a value, the position itself.
struct SettingMetric {
    QLatin1String unit;                                      // empty: none
    std::optional<double> (*value)(int position) = nullptr;  // nullptr: the position
    bool autoAtLow = false;  // the range's low end means automatic (an _auto family beside)
};

struct SettingInfo {
    Setting setting;
    QLatin1String name;     // the key in JSON; the command line's word is it in kebab case
    QLatin1String alias;    // an older command-line word kept for scripts, or empty
    QLatin1String caption;  // a readback's text names it so
    SettingKind kind;
    std::uint8_t code = 0;  // a slider's or a night stage's command
    cmd::ParamRange range{0, 0};
    std::optional<cmd::ParamRange> autoRange;  // a night stage's positions while automatic
    bool lowIsAuto = false;  // the range's low end is automatic: sent as 0, written "auto"
    std::span<const SettingWord> words;
    ProfileField profile;
    ReplyField reply;                          // monostate: the settings reply does not carry it
    QString (*label)(int position) = nullptr;  // what the camera makes of a position
    SettingMetric metric;
};

// Every setting, in the panel's order: the order a profile is written and sent in.
std::span<const SettingInfo> settingTable();
const SettingInfo& settingInfo(Setting setting);
// The setting a command-line word, an alias or a name names; nullptr when none.
const SettingInfo* findSetting(QStringView name);
// The setting a file's key names: its name exactly as the table spells it; nullptr when none.
const SettingInfo* settingNamed(QStringView name);
// The command line's word: the name in kebab case ("blackLevel" is "black-level").
QString commandWord(const SettingInfo& info);
// Whether the settings reply carries the setting.
bool reported(const SettingInfo& info);

std::optional<SettingValue> profileValue(const SettingInfo& info, const SettingsProfile& p);
void setProfileValue(const SettingInfo& info, SettingsProfile& p, SettingValue v);
std::optional<SettingValue> replyValue(const SettingInfo& info, const CameraSettings& s);

// The positions a value may take: a night stage's shrink while it is automatic.
cmd::ParamRange positionRange(const SettingInfo& info, bool automatic);
// The command that sets the value, as the panel's control sends it.
PendingWrite settingCommand(const SettingInfo& info, SettingValue v);
// The other way: the setting a command sets and the value it carries; `info` is nullptr for a
// code no setting has.
struct CommandSetting {
    const SettingInfo* info = nullptr;
    SettingValue value;
};
CommandSetting commandSetting(std::uint8_t code, std::uint8_t param);
// The value as a file writes it: a number, a word, "auto" at an automatic low end, a night
// stage as {"value": N, "auto": B}.
QJsonValue settingJson(const SettingInfo& info, SettingValue v);
// The value as a readback's text shows it: the position or the word's caption, in the language of
// the labels (value_labels.h).
QString settingText(const SettingInfo& info, SettingValue v);
// The label beside the value (what the camera makes of it); empty when none.
QString settingLabel(const SettingInfo& info, SettingValue v);
// A choice's or a switch's words as the command line and a file give them.
QStringList settingWords(const SettingInfo& info);

}  // namespace nocta
