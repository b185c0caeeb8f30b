/*
 * Turns a settings profile into JSON text and back, and words what is wrong with a refused file.
 * On the way in, loadProfileFile() gets the bytes, and parseProfile() checks the syntax, looks for
 * duplicate keys in the raw text and hands the object to a Reader, which walks it against
 * settingTable() and fills a SettingsProfile. The Reader's methods return false as soon as
 * something does not fit and leave the details in its `problem`, which describeProblem() later
 * makes a sentence. On the way out, profileToJson() builds the text by hand from the same table.
 */
#include "config/profile_json.h"

#include "config/json_format.h"
#include "config/profile_file.h"
#include "protocol/command_codes.h"
#include "protocol/settings_table.h"
#include "texts/message_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace nocta {

namespace {

// In English for the tool and the service, in the panel's language in the panel.
QString said(const char* source) {
    // The source text reaches this call as a variable, so the callers wrap their literals in
    // QT_TRANSLATE_NOOP for the translation tools to find them. Placeholders are filled in after
    // the lookup.
    return messageText("nocta::ProfileProblem", source);
}

// Written by profileToJson() and demanded by Reader::file(); changing it makes existing profiles
// unreadable.
const QString kFormat = QStringLiteral("nocta-profile");
// A night stage's two fields; "auto" is also automatic gain's word.
const QString kValue = QStringLiteral("value");
const QString kAuto = QStringLiteral("auto");

// Used for messages and also for the file that profileToJson() writes, so the result must be a
// valid JSON string with its quotes.
QString quoted(const QString& text) {
    return profileValueText(QJsonValue(text));
}

QString rangeText(cmd::ParamRange r) {
    return r.low == r.high ? QString::number(r.low)
                           : QStringLiteral("%1..%2").arg(r.low).arg(r.high);
}

// Longest key path a message shows; a longer one (a runaway key of a broken file) is cut.
constexpr qsizetype kMaxKeyText = 80;

// A key path as a message shows it: what a terminal would act on (ESC, BEL), a NUL that would end
// the message and the quote that ends the key are escaped as JSON writes them; cut when long.
QString keyText(const QString& key) {
    QString out;
    for (const QChar c : key) {
        if (out.size() >= kMaxKeyText) {
            return out + QStringLiteral("...");
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F ||
                   (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// The first key that an object of `json` holds twice, with the objects around it; QJsonDocument
// keeps only the last of them without a word. `json` is known to parse.
std::optional<QString> duplicateKey(const QByteArray& json) {
    // One object or array that is still open. `path` is fixed when it opens; `keys`, `expectKey`
    // and `lastKey` serve objects, `index` serves arrays. `expectKey` is what tells a key from a
    // string value: it is true after the opening brace or a comma and false once the key is read.
    struct Level {
        bool object = false;
        QString path;
        QSet<QString> keys;
        bool expectKey = false;
        QString lastKey;
        int index = 0;
    };
    std::vector<Level> levels;
    // The path of the element being read in the innermost open level, such as settings.gain for a
    // key or leftOut[2] for an array item; empty at the root.
    const auto childPath = [&levels]() -> QString {
        if (levels.empty()) {
            return {};
        }
        const Level& up = levels.back();
        if (!up.object) {
            return QStringLiteral("%1[%2]").arg(up.path).arg(up.index);
        }
        return up.path.isEmpty() ? up.lastKey : up.path + QLatin1Char('.') + up.lastKey;
    };
    // Scanning bytes is enough for UTF-8, since no byte of a multi-byte character equals a quote,
    // bracket or comma. Colons, numbers, literals and spaces fall through untouched.
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype begin = i;
            // Runs to the closing quote, so that brackets and commas inside a string do not count
            // as structure. A backslash skips the byte after it, which keeps \" from ending the
            // string.
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                i += json[i] == '\\' ? 1 : 0;
            }
            if (levels.empty() || !levels.back().object || !levels.back().expectKey) {
                continue;  // a string value
            }
            // The key as the parser reads it, escapes and all ("a" and "\u0061" are one key).
            const QByteArray token = json.mid(begin, i - begin + 1);
            // The token keeps its quotes and is wrapped in an array because a QJsonDocument has an
            // array or an object at its root, not a bare string.
            const QString key = QJsonDocument::fromJson("[" + token + "]").array().at(0).toString();
            Level& level = levels.back();
            level.expectKey = false;
            // Set before the duplicate test, because childPath() builds the reported path from it.
            level.lastKey = key;
            if (level.keys.contains(key)) {
                return childPath();
            }
            level.keys.insert(key);
        } else if (c == '{' || c == '[') {
            Level level;
            // Must come before the push: childPath() looks at the last level, which is still the
            // enclosing one here.
            level.path = childPath();
            level.object = c == '{';
            level.expectKey = level.object;
            levels.push_back(std::move(level));
        } else if (c == '}' || c == ']') {
            if (!levels.empty()) {
                levels.pop_back();
            }
        } else if (c == ',' && !levels.empty()) {
            // After a comma an object expects a key again, while an array moves on to its next
            // item: in [10, 20] the value 20 is read with index 1.
            Level& level = levels.back();
            level.expectKey = level.object;
            level.index += level.object ? 0 : 1;
        }
    }
    return std::nullopt;
}

// Reads one file, keeping the first problem it meets.
class Reader {
public:
    // Filled by refuse(). The parse functions dereference it without a test after a false result,
    // so a new check must fail through refuse() and not with a bare false.
    std::optional<ProfileProblem> problem;

    // Returns false so that a check can end with `return refuse(...)`. A second call would replace
    // the first problem, so callers must pass the false straight up.
    bool refuse(ProfileProblem::Kind kind, const QString& key, const QJsonValue& found = {},
                QStringList allowed = {}) {
        ProfileProblem p;
        p.kind = kind;
        p.key = keyText(key);
        if (!found.isUndefined()) {
            p.found = profileValueText(found);
            // 40 characters are kept as they are; 41 or more become the first 37 and three dots,
            // 40 again.
            if (p.found.size() > 40) {
                p.found = p.found.left(37) + QStringLiteral("...");
            }
        }
        p.allowed = std::move(allowed);
        problem = std::move(p);
        return false;
    }

    // Every key of `o` must be one of `known`.
    template <std::size_t N>
    bool onlyKnownKeys(const QJsonObject& o, const QString& where,
                       const std::array<QString, N>& known) {
        // QJsonObject lists its keys sorted, so of several unknown keys the alphabetically first
        // is reported, not the first in the file. `where` brings its own trailing dot.
        for (const QString& key : o.keys()) {
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                return refuse(ProfileProblem::Kind::UnknownKey, where + key);
            }
        }
        return true;
    }

    bool integer(const QJsonValue& v, const QString& key, cmd::ParamRange range, int& out,
                 QStringList allowed = {}) {
        if (allowed.isEmpty()) {
            allowed << rangeText(range);
        }
        const double d = v.toDouble();
        // JSON has one number type, so 5 and 5.0 both pass as 5, while 5.5 is a wrong type. The
        // 1e9 bound must precede the casts below, since converting a double that does not fit an
        // int is undefined; 2e9 is thus reported as a wrong type, not as out of range.
        if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 1e9) {
            return refuse(ProfileProblem::Kind::WrongType, key, v, allowed);
        }
        if (!range.contains(static_cast<int>(d))) {
            return refuse(ProfileProblem::Kind::OutOfRange, key, v, allowed);
        }
        out = static_cast<int>(d);
        return true;
    }

    // Nothing is converted: 0, 1 and "true" in quotes are refused.
    bool flag(const QJsonValue& v, const QString& key, bool& out) {
        if (!v.isBool()) {
            return refuse(ProfileProblem::Kind::WrongType, key, v, {"true", "false"});
        }
        out = v.toBool();
        return true;
    }

    // A slider whose low end is automatic takes "auto" for it as well.
    bool slider(const SettingInfo& info, const QJsonValue& v, const QString& key, int& out) {
        if (!info.lowIsAuto) {
            return integer(v, key, info.range, out);
        }
        const QStringList allowed{rangeText(info.range), quoted(kAuto)};
        if (v.isString()) {
            // A string is a permitted type here, so another word is out of range rather than of a
            // wrong type. The comparison is exact: "Auto" is refused.
            if (v.toString() != kAuto) {
                return refuse(ProfileProblem::Kind::OutOfRange, key, v, allowed);
            }
            // Automatic has no mark of its own for a slider; it is the low end of the range. With
            // a range of 0..10, "auto" and 0 both give position 0.
            out = info.range.low;
            return true;
        }
        return integer(v, key, info.range, out, allowed);
    }

    // One of a choice's words, or the number a file writes for it.
    bool choice(const SettingInfo& info, const QJsonValue& v, const QString& key, int& out) {
        // The first word decides for the whole choice. The table must therefore give each choice
        // at least one word, and a number either to all of its words or to none, because the
        // number is dereferenced below without a test.
        const bool numbers = info.words.front().number.has_value();
        QStringList allowed;
        for (const SettingWord& w : info.words) {
            allowed << (numbers ? profileValueText(*w.number)
                                : quoted(QString::fromLatin1(w.word)));
        }
        if (numbers ? !v.isDouble() : !v.isString()) {
            return refuse(ProfileProblem::Kind::WrongType, key, v, allowed);
        }
        for (std::size_t i = 0; i < info.words.size(); ++i) {
            const SettingWord& w = info.words[i];
            // Numbers are compared with a tolerance, as a decimal fraction need not be exact in a
            // double. Words must match in letter case too.
            if (numbers ? std::abs(v.toDouble() - *w.number) < 1e-9
                        : v.toString() == QLatin1String(w.word)) {
                // The position is the word's place in the table, not its number: a match on the
                // third word gives 2. Reordering the words changes what a stored position means.
                out = static_cast<int>(i);
                return true;
            }
        }
        return refuse(ProfileProblem::Kind::OutOfRange, key, v, allowed);
    }

    // {"value": N, "auto": true|false}; the range may shrink while automatic.
    bool night(const SettingInfo& info, const QJsonValue& v, const QString& key,
               SettingValue& out) {
        if (!v.isObject()) {
            return refuse(ProfileProblem::Kind::WrongType, key, v,
                          {QStringLiteral("{\"value\": %1, \"auto\": true or false}")
                               .arg(rangeText(info.range))});
        }
        const QJsonObject o = v.toObject();
        const QString where = key + QLatin1Char('.');
        if (!onlyKnownKeys(o, where, std::array<QString, 2>{kValue, kAuto})) {
            return false;
        }
        // Neither part has a default, so an object with only one of them is refused, with a key
        // such as name.auto.
        for (const QString& part : {kValue, kAuto}) {
            if (!o.contains(part)) {
                return refuse(ProfileProblem::Kind::MissingKey, where + part);
            }
        }
        // The flag has to be read first, because positionRange() picks the permitted range by
        // out.automatic; && guarantees that order and skips the number when the flag is wrong.
        return flag(o.value(kAuto), where + kAuto, out.automatic) &&
               integer(o.value(kValue), where + kValue, positionRange(info, out.automatic),
                       out.position);
    }

    // Picks the check by the setting's kind and brings each to a position: a switch becomes 1 or
    // 0, a choice the index of its word. Only a night stage sets out.automatic; the others leave
    // it as SettingValue starts it.
    bool value(const SettingInfo& info, const QJsonValue& v, const QString& key,
               SettingValue& out) {
        switch (info.kind) {
            case SettingKind::Slider:
                return slider(info, v, key, out.position);
            case SettingKind::Switch: {
                bool on = false;
                if (!flag(v, key, on)) {
                    return false;
                }
                out.position = on ? 1 : 0;
                return true;
            }
            case SettingKind::Choice:
                return choice(info, v, key, out.position);
            case SettingKind::NightStage:
                return night(info, v, key, out);
        }
        return false;
    }

    // The settings object; `where` names it in a problem's key ("settings.", or nothing for an
    // object of settings alone).
    bool settings(const QJsonObject& s, SettingsProfile& p,
                  const QString& where = QStringLiteral("settings.")) {
        // Unknown names are looked for before any value is read, so a misspelt setting is reported
        // even when another one holds a bad value.
        for (const QString& key : s.keys()) {
            if (!settingNamed(key)) {
                return refuse(ProfileProblem::Kind::UnknownKey, where + key);
            }
        }
        // Goes by the table, not by the file, so with several bad values the first in table order
        // is reported. A setting the file lacks is skipped and stays unset in the profile. On
        // failure `p` may already hold some values; callers return the problem and drop it.
        for (const SettingInfo& info : settingTable()) {
            if (!s.contains(info.name)) {
                continue;
            }
            SettingValue v;
            if (!value(info, s.value(info.name), where + info.name, v)) {
                return false;
            }
            setProfileValue(info, p, v);
        }
        return true;
    }

    // The names of the settings left out: informative only, but they must name settings.
    bool leftOut(const QJsonValue& v) {
        const QString key = QStringLiteral("leftOut");
        QStringList names;
        for (const SettingInfo& info : settingTable()) {
            names << quoted(info.name);
        }
        if (!v.isArray()) {
            return refuse(ProfileProblem::Kind::WrongType, key, v,
                          {QStringLiteral("[%1, ...]").arg(quoted(settingTable().front().name))});
        }
        const QJsonArray a = v.toArray();
        // The names are checked but stored nowhere, nor compared with the settings object. A bad
        // item is reported with its place, such as leftOut[2], and the list of valid names.
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString item = QStringLiteral("%1[%2]").arg(key).arg(i);
            if (!a[i].isString()) {
                return refuse(ProfileProblem::Kind::WrongType, item, a[i], names);
            }
            if (!settingNamed(a[i].toString())) {
                return refuse(ProfileProblem::Kind::OutOfRange, item, a[i], names);
            }
        }
        return true;
    }

    bool file(const QJsonObject& top, SettingsProfile& p) {
        // The checks below use these entries by index: 2 is the note, 3 leftOut, 4 settings. Keep
        // the order when adding a key.
        const std::array<QString, 5> known{QStringLiteral("format"), QStringLiteral("version"),
                                           QStringLiteral("note"), QStringLiteral("leftOut"),
                                           QStringLiteral("settings")};
        if (!onlyKnownKeys(top, QString(), known)) {
            return false;
        }
        // The format and version first, checked as for every JSON file of the program.
        if (const auto wrong = checkFormat(top, kFormat, kProfileVersion, true)) {
            // Each kind of format problem has its counterpart here, so that describeProblem()
            // words it like the others.
            const ProfileProblem::Kind kind =
                wrong->kind == FormatProblem::Kind::Missing     ? ProfileProblem::Kind::MissingKey
                : wrong->kind == FormatProblem::Kind::WrongType ? ProfileProblem::Kind::WrongType
                                                                : ProfileProblem::Kind::OutOfRange;
            return refuse(kind, wrong->key, wrong->found, wrong->allowed);
        }
        if (!top.contains(known[4])) {
            return refuse(ProfileProblem::Kind::MissingKey, known[4]);
        }
        if (top.contains(known[2]) && !top.value(known[2]).isString()) {
            return refuse(ProfileProblem::Kind::WrongType, known[2], top.value(known[2]),
                          {QStringLiteral("\"...\"")});
        }
        if (top.contains(known[3]) && !leftOut(top.value(known[3]))) {
            return false;
        }
        const QJsonValue settingsValue = top.value(known[4]);
        if (!settingsValue.isObject()) {
            return refuse(ProfileProblem::Kind::WrongType, known[4], settingsValue,
                          {QStringLiteral("{...}")});
        }
        return settings(settingsValue.toObject(), p);
    }
};

}  // namespace

// Writing the text by hand fixes the order of the keys; a QJsonObject would sort them and put the
// version after the settings. What is written here must pass Reader::file(), so a new top-level
// key has to be added there too.
QByteArray profileToJson(const SettingsProfile& profile, const QString& note) {
    const auto present = profileEntries(profile);
    QStringList leftOut;
    for (const SettingInfo& info : settingTable()) {
        // Lists the settings that have no value in the profile; when all have one, the leftOut
        // line is not written.
        if (!profileValue(info, profile)) {
            leftOut << quoted(info.name);
        }
    }
    QString text = QStringLiteral("{\n    \"format\": %1,\n    \"version\": %2,\n")
                       .arg(quoted(kFormat))
                       .arg(kProfileVersion);
    if (!note.isEmpty()) {
        text += QStringLiteral("    \"note\": %1,\n").arg(quoted(note));
    }
    if (!leftOut.isEmpty()) {
        text += QStringLiteral("    \"leftOut\": [%1],\n").arg(leftOut.join(QStringLiteral(", ")));
    }
    text += QStringLiteral("    \"settings\": {");
    for (std::size_t i = 0; i < present.size(); ++i) {
        // The comma goes before each entry but the first, so none trails. The three texts are
        // passed in one arg() call, which does not look for placeholders inside inserted text;
        // chained calls would alter a value containing %3.
        text += QStringLiteral("%1\n        %2: %3")
                    .arg(i == 0 ? QString() : QStringLiteral(","), quoted(present[i].first),
                         profileValueText(present[i].second));
    }
    // Without entries the brace closes on the same line, as "settings": {}.
    text += present.empty() ? QStringLiteral("}\n}\n") : QStringLiteral("\n    }\n}\n");
    return text.toUtf8();
}

std::variant<SettingsProfile, ProfileProblem> parseProfileSettings(const QJsonObject& settings) {
    Reader reader;
    SettingsProfile profile;
    // The empty prefix makes a problem name the bare setting, without "settings." before it.
    // Duplicate keys cannot be detected here, as a QJsonObject holds each key once.
    if (!reader.settings(settings, profile, QString())) {
        return *reader.problem;
    }
    return profile;
}

// Goes through the text of profileToJson(), so that the object and the file cannot differ in how
// they write a value.
QJsonObject profileSettingsJson(const SettingsProfile& profile) {
    return QJsonDocument::fromJson(profileToJson(profile))
        .object()
        .value(QStringLiteral("settings"))
        .toObject();
}

std::variant<SettingsProfile, ProfileProblem> parseProfile(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON with another root, such as [1], is refused here too, with its own wording. This
    // test must stay ahead of duplicateKey(), whose scan relies on text that parses.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        ProfileProblem p;
        p.detail = error.error != QJsonParseError::NoError
                       ? said(QT_TRANSLATE_NOOP("nocta::ProfileProblem", "%1, байт %2"))
                             .arg(error.errorString())
                             .arg(error.offset)
                       : said(QT_TRANSLATE_NOOP("nocta::ProfileProblem", "нет объекта JSON"));
        return p;
    }
    Reader reader;
    if (const auto twice = duplicateKey(json)) {
        // The Reader is used for its refuse(), which escapes and shortens the key; the false it
        // returns is not needed.
        reader.refuse(ProfileProblem::Kind::DuplicateKey, *twice);
        return *reader.problem;
    }
    SettingsProfile profile;
    if (!reader.file(doc.object(), profile)) {
        return *reader.problem;
    }
    return profile;
}

QString describeProblem(const ProfileProblem& problem) {
    // Two alternatives, 1..5 and "auto", read as 1..5 или "auto" before translation.
    const QString allowed =
        problem.allowed.join(said(QT_TRANSLATE_NOOP("nocta::ProfileProblem", " или ")));
    switch (problem.kind) {
        case ProfileProblem::Kind::NotJson:
            return said(QT_TRANSLATE_NOOP("nocta::ProfileProblem", "файл не в формате JSON (%1)"))
                .arg(problem.detail);
        case ProfileProblem::Kind::UnknownKey:
            return said(QT_TRANSLATE_NOOP("nocta::ProfileProblem", "неизвестный ключ «%1»"))
                .arg(problem.key);
        case ProfileProblem::Kind::DuplicateKey:
            return said(QT_TRANSLATE_NOOP("nocta::ProfileProblem", "ключ «%1» указан дважды"))
                .arg(problem.key);
        case ProfileProblem::Kind::MissingKey:
            return said(QT_TRANSLATE_NOOP("nocta::ProfileProblem", "нет ключа «%1»"))
                .arg(problem.key);
        // Key and value come from the file and may contain a percent sign, so all three texts go
        // into one arg() call, where inserted text is not searched for placeholders.
        case ProfileProblem::Kind::WrongType:
            return said(QT_TRANSLATE_NOOP("nocta::ProfileProblem",
                                          "ключ «%1»: значение %2 не того типа, допустимо %3"))
                .arg(problem.key, problem.found, allowed);
        case ProfileProblem::Kind::OutOfRange:
            return said(QT_TRANSLATE_NOOP("nocta::ProfileProblem",
                                          "ключ «%1»: значение %2 вне допустимого, допустимо %3"))
                .arg(problem.key, problem.found, allowed);
    }
    return {};
}

// Keeps three failures apart by kind: no file, a file that could not be read, and one that was
// read but whose content was refused. The last carries the sentence from describeProblem().
std::variant<SettingsProfile, ProfileFileProblem> loadProfileFile(const QString& path) {
    QByteArray bytes;
    QString error;
    switch (readProfileFile(path, bytes, error)) {
        case FileRead::Missing:
            return ProfileFileProblem{ProfileFileProblem::Kind::Missing,
                                      QStringLiteral("no such file")};
        case FileRead::Failed:
            return ProfileFileProblem{ProfileFileProblem::Kind::Unreadable, error};
        case FileRead::Read:
            break;
    }
    auto parsed = parseProfile(bytes);
    if (const auto* problem = std::get_if<ProfileProblem>(&parsed)) {
        return ProfileFileProblem{ProfileFileProblem::Kind::Refused, describeProblem(*problem)};
    }
    // The problem case has returned above, so the variant holds a profile here and std::get cannot
    // throw.
    return std::get<SettingsProfile>(std::move(parsed));
}

}  // namespace nocta
