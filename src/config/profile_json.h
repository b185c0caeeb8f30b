#pragma once

#include "protocol/settings_profile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <variant>

namespace nocta {

// The JSON profile file: {"format": "nocta-profile", "version": 1, "note": "...",
// "leftOut": [...], "settings": {...}}.

// The version of the file format this program writes and the newest it reads.
inline constexpr int kProfileVersion = 1;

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
// A settings object alone, as a file's "settings" holds it (the line service's requests): the
// problem's key names the setting without "settings.".
std::variant<SettingsProfile, ProfileProblem> parseProfileSettings(const QJsonObject& settings);
// The profile's settings as that object: the values as a file writes them.
QJsonObject profileSettingsJson(const SettingsProfile& profile);

// The problem in one sentence naming the key: English for the tool and the service, the panel's
// language in the panel.
QString describeProblem(const ProfileProblem& problem);

// Why a profile file could not be loaded: it is not there, it cannot be read (`text` says why:
// a directory, too large, no permission), or it was read and refused (`text` is the problem as
// describeProblem() words it).
struct ProfileFileProblem {
    enum class Kind { Missing, Unreadable, Refused };
    Kind kind = Kind::Missing;
    QString text;
};

// A profile file read whole (as every settings file: a regular file of at most 1 MiB) and
// parsed: its settings, or why not.
std::variant<SettingsProfile, ProfileFileProblem> loadProfileFile(const QString& path);

}  // namespace nocta
