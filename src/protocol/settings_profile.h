#pragma once

#include "protocol/settings_reply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace nocta {

// A camera's settings as a profile file keeps them: every setting the panel can send, each by
// its name. Any may be absent; an absent setting is not sent and keeps the camera's value.
struct SettingsProfile {
    std::optional<int> exposure;
    std::optional<int> gain;  // the slider's position: its low end, 9, is automatic gain
    std::optional<int> blackLevel;
    std::optional<Gamma> gamma;
    std::optional<int> sharpness;
    std::optional<bool> videoTest;
    std::optional<bool> contrast;
    std::optional<bool> blc;
    std::optional<bool> interlacing;
    std::optional<Titles> titles;
    std::optional<NightStage> nightFields;
    std::optional<NightStage> nightPixels;
    std::optional<NightStage> nightLines;
    bool operator==(const SettingsProfile&) const = default;
};

// The version of the file format this program writes and the newest it reads.
inline constexpr int kProfileVersion = 1;

// The settings a readback reports; black level, video test and interlacing are not in the
// camera's reply and stay absent.
SettingsProfile profileFromReadback(const CameraSettings& s);

// The profile file: format name, version, an optional note, the names of the settings left out
// (absent) and the settings in the panel's order.
QByteArray profileToJson(const SettingsProfile& profile, const QString& note = {});

// Why a profile file was refused. `key` names the key with the objects around it
// ("settings.nightFields.value"), fit for a terminal: control characters, quotes and backslashes
// escaped as JSON writes them, and a long key cut with "..."; `found` is the refused value as the
// file has it; `allowed` lists what the key takes, in the file's own notation ("0..15", "\"auto\"",
// "true").
struct ProfileProblem {
    enum class Kind { NotJson, UnknownKey, DuplicateKey, MissingKey, WrongType, OutOfRange };
    Kind kind = Kind::NotJson;
    QString key;
    QString found;
    QStringList allowed;
    QString detail;  // NotJson: the parser's message
};

// The file's settings, or the first problem found; nothing is taken from a refused file.
std::variant<SettingsProfile, ProfileProblem> parseProfile(const QByteArray& json);

// The problem in one English sentence, naming the key.
QString describeProblem(const ProfileProblem& problem);

// One write of the pending command slot: a code with its parameter, or a code alone (the slot
// keeps the parameter the previous write left, as the panel's code-only controls do).
struct PendingWrite {
    std::uint8_t code = 0;
    std::optional<std::uint8_t> param;
    bool operator==(const PendingWrite&) const = default;
};

// The commands that set the profile's settings, one per setting present, in the panel's order.
std::vector<PendingWrite> profileCommands(const SettingsProfile& profile);

// A setting the camera reports otherwise than the profile wants, both in the file's notation.
struct SettingDifference {
    QString name;
    QString wanted;
    QString found;
    bool operator==(const SettingDifference&) const = default;
};

// The profile's settings that a readback reports otherwise.
std::vector<SettingDifference> readbackDifferences(const SettingsProfile& profile,
                                                   const CameraSettings& readback);

// The names of the profile's settings that a readback cannot confirm (not in the reply).
QStringList unconfirmedSettings(const SettingsProfile& profile);

}  // namespace nocta
