/*
 * Turns the words of a typed command into the code and parameter to send, and builds the help
 * text. parseCommand tries a pair of plain numbers first, then the settings table, then
 * set-address, then the fixed commands in kChoices. A refused command gives nullopt with the
 * reason in `error`; a good one leaves `error` as it was. Values of settings are turned into
 * positions, and settingCommand makes the pair from them.
 */
#include "protocol/named_commands.h"

#include "protocol/command_codes.h"
#include "protocol/settings_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nocta {

namespace {

using namespace nocta::cmd;

// The commands that are not camera settings: the address and the picture's freeze.
struct Slider {
    const char* name;
    std::uint8_t code;
    int low;
    int high;
};
constexpr Slider kSetAddress{"set-address", cmdSetAddress, 0, 255};

// Rows with the same name are the alternatives of one command; an empty word means the command
// takes no value.
struct Choice {
    const char* name;
    const char* word;
    std::uint8_t code;
    std::uint8_t param;
};
constexpr std::array<Choice, 5> kChoices{{
    {"address-mode", "on", cmdAddressModeOn, 1},
    {"address-mode", "off", cmdAddressModeOff, 1},
    {"freeze", "", cmdFreeze, 1},
    {"live", "", cmdLive, 1},
    {"find", "", cmdFindAddress, 1},
}};

// A whole number written in decimal or as 0x hexadecimal, whatever its size.
std::optional<qlonglong> readWhole(const QString& text) {
    // Text that is no number, or one too large for 64 bits, gives nullopt.
    bool ok = false;
    const qlonglong v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                            ? text.mid(2).toLongLong(&ok, 16)
                            : text.toLongLong(&ok, 10);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

// Gives nullopt both for text that is no number and for one outside 0..255; a caller that must
// tell them apart asks readWhole as well.
std::optional<int> readByte(const QString& text) {
    const auto v = readWhole(text);
    return v && *v >= 0 && *v <= 255 ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

// A command typed alone gives an empty string, which equals the empty word of a command without a
// value. Surplus words stay in the result and so spoil the match.
QString wordsAfter(const QStringList& words) {
    return words.mid(1).join(QLatin1Char(' '));
}

}  // namespace

// Both ends are included. Only decimal is read, so "0x10" is refused here although the CODE PARAM
// form takes it.
std::optional<int> readNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < low || v > high) {
        return std::nullopt;
    }
    return v;
}

// Judges the name alone; the values after it are checked in parseCommand.
bool isNamedCommand(const QString& name) {
    if (findSetting(name) || name == QLatin1String(kSetAddress.name)) {
        return true;
    }
    return std::any_of(kChoices.begin(), kChoices.end(),
                       [&name](const Choice& c) { return name == QLatin1String(c.name); });
}

namespace {

CommandPair pair(const PendingWrite& w) {
    // A code the panel sends alone goes with 0 here, as right after a settings readback.
    return {w.code, w.param.value_or(0)};
}

// "exposure 5", "gain auto", "night-fields 4 auto", "gamma 0,7", "blc on".
std::optional<CommandPair> parseSetting(const SettingInfo& info, const QStringList& words,
                                        QString& error) {
    // Sets the error and yields nullopt together, so a failing branch is a single return.
    const auto bad = [&](const QString& wanted) {
        error = QStringLiteral("%1 needs %2").arg(words.front(), wanted);
        return std::nullopt;
    };
    // The two number kinds return from inside the switch; the two word kinds leave it for the
    // shared lookup below.
    switch (info.kind) {
        case SettingKind::Slider: {
            const auto low = info.range.low;
            // "auto" stands for the low end of the range: where that is 9, "auto" and "9" lead to
            // the same pair.
            if (info.lowIsAuto && words.size() == 2 && words[1] == QLatin1String("auto")) {
                return pair(settingCommand(info, {low, false}));
            }
            const auto v =
                words.size() == 2 ? readNumber(words[1], low, info.range.high) : std::nullopt;
            if (!v) {
                return info.lowIsAuto ? bad(QStringLiteral("auto or a number from %1 (auto) to %2")
                                                .arg(low)
                                                .arg(info.range.high))
                                      : bad(QStringLiteral("a number from %1 to %2")
                                                .arg(low)
                                                .arg(info.range.high));
            }
            return pair(settingCommand(info, {*v, false}));
        }
        case SettingKind::NightStage: {
            const bool automatic = words.size() == 3 && words[2] == QLatin1String("auto");
            // The range depends on the third word, so it is settled before the number is read.
            // With 0..12 by hand and 0..8 in automatic, "10" passes and "10 auto" is refused.
            const auto range = positionRange(info, automatic);
            // words[1] is touched only when there are two or three words. A third word other than
            // "auto" ends in the error below.
            const auto v = (words.size() == 2 || automatic)
                               ? readNumber(words[1], range.low, range.high)
                               : std::nullopt;
            if (!v) {
                return bad(QStringLiteral("a number from 0 to %1, then \"auto\" if automatic "
                                          "(up to %2 then)")
                               .arg(info.range.high)
                               .arg(positionRange(info, true).high));
            }
            return pair(settingCommand(info, {*v, automatic}));
        }
        case SettingKind::Choice:
        case SettingKind::Switch:
            break;
    }
    // The gamma captions have a decimal comma; a decimal point is taken as well.
    QString given = words.mid(1).join(QLatin1Char(' '));
    // "0.7" becomes "0,7" before the comparison, which is exact.
    given.replace(QLatin1Char('.'), QLatin1Char(','));
    const QStringList allowed = settingWords(info);
    // The index of the word is itself the position given to settingCommand, so the order of
    // settingWords must follow the positions.
    const auto i = allowed.indexOf(given);
    if (i < 0) {
        return bad(allowed.join(QStringLiteral(" or ")));
    }
    return pair(settingCommand(info, {static_cast<int>(i), false}));
}

}  // namespace

std::optional<CommandPair> parseCommand(const QStringList& words, QString& error) {
    if (words.isEmpty()) {
        error = QStringLiteral("send needs CODE PARAM or a named command");
        return std::nullopt;
    }
    const QString& name = words.front();
    const QByteArray n = name.toLatin1();
    const auto bad = [&](const QString& wanted) {
        error = QStringLiteral("%1 needs %2").arg(name, wanted);
        return std::nullopt;
    };
    // readWhole rather than readByte, so that "300 1" is told its code is out of range instead of
    // being taken for an unknown name.
    if (readWhole(name)) {
        const auto code = readByte(name);
        if (!code) {
            error =
                QStringLiteral("CODE must be 0..255 (decimal or 0x hexadecimal), not %1").arg(name);
            return std::nullopt;
        }
        // Catches only a number out of range, such as "102 300". A missing or non-numeric
        // parameter, or surplus words, gets the general message below.
        if (words.size() == 2 && readWhole(words[1]) && !readByte(words[1])) {
            error = QStringLiteral("PARAM must be 0..255 (decimal or 0x hexadecimal), not %1")
                        .arg(words[1]);
            return std::nullopt;
        }
        const auto param = words.size() == 2 ? readByte(words[1]) : std::nullopt;
        if (!param) {
            error = QStringLiteral("send CODE PARAM needs two numbers from 0 to 255");
            return std::nullopt;
        }
        // Only this exact pair is refused; 255 with another parameter passes.
        if (*code == cmdIdle && *param == 0) {
            error = QStringLiteral("255 0 is the idle pair, which is never sent");
            return std::nullopt;
        }
        return CommandPair{static_cast<std::uint8_t>(*code), static_cast<std::uint8_t>(*param)};
    }
    if (const SettingInfo* info = findSetting(name)) {
        return parseSetting(*info, words, error);
    }
    // The limits 0 and 255 make the narrowing cast below lossless.
    if (n == kSetAddress.name) {
        const auto v = words.size() == 2 ? readNumber(words[1], kSetAddress.low, kSetAddress.high)
                                         : std::nullopt;
        if (!v) {
            return bad(QStringLiteral("a number from %1 to %2")
                           .arg(kSetAddress.low)
                           .arg(kSetAddress.high));
        }
        return CommandPair{kSetAddress.code, static_cast<std::uint8_t>(*v)};
    }
    // The words of the rows passed over are collected for the message: "address-mode maybe" ends
    // as "address-mode needs on or off", and "freeze now" as "freeze needs no value".
    bool known = false;
    QStringList wanted;
    for (const auto& c : kChoices) {
        if (n != c.name) {
            continue;
        }
        known = true;
        const QString word = QString::fromUtf8(c.word);
        wanted << word;
        if (wordsAfter(words) == word) {
            return CommandPair{c.code, c.param};
        }
    }
    if (known) {
        // A known name has added at least one word, so front() is valid here.
        return wanted.front().isEmpty() ? bad(QStringLiteral("no value"))
                                        : bad(wanted.join(QStringLiteral(" or ")));
    }
    error = QStringLiteral("unknown command %1").arg(name);
    return std::nullopt;
}

// The settings' lines come from the same table the parser uses, so a new setting shows up by
// itself.
QString namedCommandsHelp() {
    QString out;
    const auto line = [&out](const QString& usage, const QString& values) {
        // Usage under 20 characters is padded to 20, longer usage to 24. Without values no padding
        // is added, which avoids trailing blanks.
        out +=
            QStringLiteral("  ") +
            (values.isEmpty() ? usage : usage.leftJustified(usage.size() < 20 ? 20 : 24) + values) +
            QLatin1Char('\n');
    };
    for (const SettingInfo& info : settingTable()) {
        const QString word = commandWord(info);
        const QString range = QStringLiteral("%1..%2").arg(info.range.low).arg(info.range.high);
        switch (info.kind) {
            case SettingKind::Slider:
                if (info.lowIsAuto) {
                    line(word + QStringLiteral(" N|auto"), QStringLiteral("%1 (automatic) .. %2")
                                                               .arg(info.range.low)
                                                               .arg(info.range.high));
                } else {
                    line(word + QStringLiteral(" N"), range);
                }
                break;
            case SettingKind::NightStage: {
                const auto automatic = positionRange(info, true);
                // The range for automatic is mentioned only where it differs from the ordinary
                // one.
                line(word + QStringLiteral(" N [auto]"),
                     automatic == info.range ? range
                                             : range + QStringLiteral(", or %1..%2 with auto")
                                                           .arg(automatic.low)
                                                           .arg(automatic.high));
                break;
            }
            case SettingKind::Choice:
            case SettingKind::Switch:
                // The first word decides for the whole setting whether the decimal point note
                // appears; that note takes precedence over the alias.
                line(word + QLatin1Char(' ') + settingWords(info).join(QLatin1Char('|')),
                     info.words.front().number ? QStringLiteral("(a decimal point is taken too)")
                     : info.alias.isEmpty()    ? QString()
                                               : QStringLiteral("(also as %1)").arg(info.alias));
                break;
        }
    }
    // These lines are written by hand: a change to kChoices or kSetAddress must be repeated here.
    return out +
           "  freeze, live        freeze the picture, or let it run again\n"
           "  find                the camera at --address makes itself known\n"
           "  set-address N       give the camera at --address the new address N\n"
           "  address-mode on|off the cameras' addressed mode (on goes out unaddressed, off\n"
           "                      always with the prefix of --address)\n";
}

}  // namespace nocta
