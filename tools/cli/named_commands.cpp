/*
 * Turns the words after "send", or a named command given without it, into the code and parameter
 * bytes of one camera command. Numbers are tried first as a raw pair; after that the name is
 * looked up as gain, then in the slider, night and choice tables, each with its own way of
 * checking the value. Nothing is sent from here: the result is a pair, or nothing together with an
 * error text for the user. A new name added to a table is known to both isNamedCommand and
 * parseCommand, while gain is written into each by hand.
 */
#include "named_commands.h"

#include "cli_options.h"
#include "protocol/command_codes.h"
#include "protocol/value_labels.h"

#include <array>
#include <utility>

namespace nocta::cli {

namespace {

using namespace nocta::cmd;

// A slider: the code and the range of its position.
struct Slider {
    const char* name;
    std::uint8_t code;
    int low;
    int high;
};
// Both limits are inclusive and must stay within 0..255, because parseCommand casts the accepted
// value to a byte without another check. The help text at the end repeats these ranges by hand, so
// a changed limit has to be changed there too.
constexpr std::array<Slider, 4> kSliders{{
    {"exposure", cmdExposure, 0, 15},
    {"sharpness", cmdSharpness, 0, 8},
    {"black-level", cmdBlackLevel, 1, 255},
    {"set-address", cmdSetAddress, 0, 255},
}};

// A switch or a choice: one code per word, and the parameter the panel sends with it.
struct Choice {
    const char* name;
    const char* word;
    std::uint8_t code;
    std::uint8_t param;
};
// Rows with the same name belong to one command, and their order is the order of the words in the
// error message: "gamma needs 0,45 or 0,7 or 1". An empty word marks a command that takes no
// value. The words for gamma are written with a comma, since parseCommand turns points into commas
// before it compares.
constexpr std::array<Choice, 19> kChoices{{
    {"gamma", "0,45", cmdGamma045, 1},
    {"gamma", "0,7", cmdGamma07, 1},
    {"gamma", "1", cmdGamma1, 1},
    {"titles", "auto", cmdTitlesAuto, 0},
    {"titles", "on", cmdTitlesOn, 0},
    {"titles", "off", cmdTitlesOff, 0},
    {"contrast", "on", cmdContrastOn, 0},
    {"contrast", "off", cmdContrastOff, 0},
    {"blc", "on", cmdBlcOn, 1},
    {"blc", "off", cmdBlcOff, 1},
    {"video-test", "on", cmdVideoTestOn, 0},
    {"video-test", "off", cmdVideoTestOff, 0},
    {"interlace", "on", cmdInterlaceOn, 0},
    {"interlace", "off", cmdInterlaceOff, 0},
    {"address-mode", "on", cmdAddressModeOn, 1},
    {"address-mode", "off", cmdAddressModeOff, 1},
    {"freeze", "", cmdFreeze, 1},
    {"live", "", cmdLive, 1},
    {"find", "", cmdFindAddress, 1},
}};

// The night stages: position in bits 0-6, bit 7 while automatic (whose range may be smaller).
struct Night {
    const char* name;
    std::uint8_t code;
    // The largest position without "auto"; highAuto is the largest with it.
    int high;
    int highAuto;
};
// Only night-fields has two different limits: "night-fields 10" is accepted, "night-fields 10
// auto" is refused because the limit is 8 then.
constexpr std::array<Night, 3> kNight{{
    {"night-fields", cmdNightFields, 12, 8},
    {"night-pixels", cmdNightPixels, 7, 7},
    {"night-lines", cmdNightLines, 3, 3},
}};

// A whole number written in decimal or as 0x hexadecimal, whatever its size.
std::optional<qlonglong> readWhole(const QString& text) {
    bool ok = false;
    // The base is always given, so a leading zero does not mean octal: "010" is ten. "0xFF" loses
    // its prefix and "FF" is read as 255. A number too large for 64 bits fails the conversion and
    // counts as no number.
    const qlonglong v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                            ? text.mid(2).toLongLong(&ok, 16)
                            : text.toLongLong(&ok, 10);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

// Returns nothing both for text that is no number and for a number outside 0..255. Callers that
// want to tell the two apart ask readWhole first.
std::optional<int> readByte(const QString& text) {
    const auto v = readWhole(text);
    return v && *v >= 0 && *v <= 255 ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

// The words after the command's name, joined by single spaces; for a name that stands alone this
// is an empty string, which is what matches the empty word of "freeze".
QString wordsAfter(const QStringList& words) {
    return words.mid(1).join(QLatin1Char(' '));
}

}  // namespace

// Looks at the name only, not at its value, so "exposure 99" is still a named command here and
// gets its error from parseCommand.
bool isNamedCommand(const QString& name) {
    const QByteArray n = name.toLatin1();
    for (const auto& s : kSliders) {
        if (n == s.name) {
            return true;
        }
    }
    for (const auto& c : kChoices) {
        if (n == c.name) {
            return true;
        }
    }
    for (const auto& g : kNight) {
        if (n == g.name) {
            return true;
        }
    }
    // Gain has no row in the tables because its value has a special case, so it is named here.
    return n == "gain";
}

std::optional<CommandPair> parseCommand(const QStringList& words, QString& error) {
    if (words.isEmpty()) {
        error = QStringLiteral("send needs CODE PARAM or a named command");
        return std::nullopt;
    }
    const QString& name = words.front();
    const QByteArray n = name.toLatin1();
    // Sets the error and returns the empty result in one step. Both markers are filled in a single
    // arg call, so a marker typed by the user inside the name is not replaced in turn.
    const auto bad = [&](const QString& wanted) {
        error = QStringLiteral("%1 needs %2").arg(name, wanted);
        return std::nullopt;
    };
    // Any whole number counts as an attempt at a CODE, even one out of range: "300 1" gets the
    // message about 0..255 and not "unknown command 300".
    if (readWhole(name)) {
        const auto code = readByte(name);
        if (!code) {
            error =
                QStringLiteral("CODE must be 0..255 (decimal or 0x hexadecimal), not %1").arg(name);
            return std::nullopt;
        }
        // Singles out a PARAM that is a number but too large or negative, so that the message can
        // name it. A missing, extra or non-numeric word falls to the general message below.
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
        // Only this pair is refused: the same code with another parameter, or 0 with another code,
        // goes through.
        if (*code == cmdIdle && *param == 0) {
            error = QStringLiteral("255 0 is the idle pair, which is never sent");
            return std::nullopt;
        }
        return CommandPair{static_cast<std::uint8_t>(*code), static_cast<std::uint8_t>(*param)};
    }
    if (n == "gain") {
        // The slider's minimum 9 is automatic gain, sent as 0.
        if (words.size() == 2 && words[1] == QLatin1String("auto")) {
            return CommandPair{cmdGain, 0};
        }
        // "gain 9" and "gain auto" both give parameter 0, while "gain 10" gives 10. Values 1 to 8
        // are refused, so none of them reaches the camera by this name.
        const auto v = words.size() == 2 ? readNumber(words[1], 9, 255) : std::nullopt;
        if (!v) {
            return bad(QStringLiteral("auto or a number from 9 (auto) to 255"));
        }
        return CommandPair{cmdGain, static_cast<std::uint8_t>(*v == 9 ? 0 : *v)};
    }
    for (const auto& s : kSliders) {
        if (n == s.name) {
            // Exactly one value is taken: "exposure" and "exposure 5 6" get the same message as
            // "exposure 16".
            const auto v = words.size() == 2 ? readNumber(words[1], s.low, s.high) : std::nullopt;
            if (!v) {
                return bad(QStringLiteral("a number from %1 to %2").arg(s.low).arg(s.high));
            }
            return CommandPair{s.code, static_cast<std::uint8_t>(*v)};
        }
    }
    for (const auto& g : kNight) {
        if (n == g.name) {
            // Only the exact third word "auto" counts. With any other third word neither condition
            // below holds, so the value is not read and the command is refused.
            const bool automatic = words.size() == 3 && words[2] == QLatin1String("auto");
            const int high = automatic ? g.highAuto : g.high;
            const auto v =
                (words.size() == 2 || automatic) ? readNumber(words[1], 0, high) : std::nullopt;
            if (!v) {
                return bad(QStringLiteral("a number from 0 to %1, then \"auto\" if automatic "
                                          "(up to %2 then)")
                               .arg(g.high)
                               .arg(g.highAuto));
            }
            // The position is already checked against the limit of its mode, so the parameter is
            // built from a value in range.
            return CommandPair{g.code, labels::nightParam(*v, automatic)};
        }
    }
    // Tells a known name with a wrong value from an unknown name once the loop is over; wanted
    // gathers the words that would have been right.
    bool known = false;
    QStringList wanted;
    for (const auto& c : kChoices) {
        if (n != c.name) {
            continue;
        }
        known = true;
        const QString word = QString::fromUtf8(c.word);
        wanted << word;
        // The gamma captions have a decimal comma; a decimal point is taken as well.
        QString given = wordsAfter(words);
        given.replace(QLatin1Char('.'), QLatin1Char(','));
        // "gamma 0.7" has become "0,7" by now and matches. All the words after the name are
        // compared together, so "titles on off" matches nothing.
        if (given == word) {
            return CommandPair{c.code, c.param};
        }
    }
    if (known) {
        // A known name has put at least one word in the list, so front() has something to return.
        // "freeze now" ends in "freeze needs no value", "blc" alone in "blc needs on or off".
        return wanted.front().isEmpty() ? bad(QStringLiteral("no value"))
                                        : bad(wanted.join(QStringLiteral(" or ")));
    }
    error = QStringLiteral("unknown command %1").arg(name);
    return std::nullopt;
}

const char* namedCommandsHelp() {
    return "  exposure N          0..15\n"
           "  gain N|auto         9 (automatic) .. 255\n"
           "  black-level N       1..255\n"
           "  sharpness N         0..8\n"
           "  gamma 0,45|0,7|1    (0.45 and 0.7 are taken too)\n"
           "  titles auto|on|off\n"
           "  contrast on|off\n"
           "  blc on|off\n"
           "  video-test on|off\n"
           "  interlace on|off\n"
           "  night-fields N [auto]   0..12, or 0..8 with auto\n"
           "  night-pixels N [auto]   0..7\n"
           "  night-lines N [auto]    0..3\n"
           "  freeze, live        freeze the picture, or let it run again\n"
           "  find                the camera at --address makes itself known\n"
           "  set-address N       give the camera at --address the new address N\n"
           "  address-mode on|off the cameras' addressed mode (on goes out unaddressed, off\n"
           "                      always with the prefix of --address)\n";
}

}  // namespace nocta::cli
