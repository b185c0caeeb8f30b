#pragma once

#include "protocol/settings_reply.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace nocta {

// A camera's settings as a profile keeps them: every setting the panel can send, each by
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

// The settings a readback reports; black level, video test and interlacing are not in the
// camera's reply and stay absent.
SettingsProfile profileFromReadback(const CameraSettings& s);

// The profile's settings that are present, each by its name (the settings table) with its value as
// a profile file writes it, in the panel's order.
std::vector<std::pair<QString, QJsonValue>> profileEntries(const SettingsProfile& profile);

// One value as a profile file writes it: a night stage with its value first, strings escaped.
QString profileValueText(const QJsonValue& value);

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
