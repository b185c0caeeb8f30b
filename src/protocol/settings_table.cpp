/*
 * Holds one table with a row per camera setting and answers from it what a setting is called,
 * which positions it takes, which command sets it and how it is written in JSON or text. The rows
 * are built once and shared, and a reverse table from command code to setting is built from them.
 * Values travel as a position with an automatic flag between the typed fields of a profile or
 * readback, the command bytes and the text. For choices and switches the position is an index into
 * the row's words, so the order of words and enums must be kept in step.
 */
#include "protocol/settings_table.h"

#include "protocol/value_labels.h"

#include <QJsonObject>

#include <array>
#include <type_traits>

namespace nocta {

namespace {

using namespace cmd;

// The captions are the panel's buttons'; in English they take a decimal point.
constexpr std::array<SettingWord, 3> kGamma{{
    {"0,45", QT_TRANSLATE_NOOP("nocta::ValueLabels", "0,45"), cmdGamma045, 1, 0.45},
    {"0,7", QT_TRANSLATE_NOOP("nocta::ValueLabels", "0,7"), cmdGamma07, 1, 0.7},
    {"1", "1", cmdGamma1, 1, 1.0},
}};
// Kept in the order of enum Titles, whose value becomes the index here: Titles::Off is 2 and picks
// "off". No parameter is given, so the command is a code alone.
constexpr std::array<SettingWord, 3> kTitles{{
    {"auto", "Auto", cmdTitlesAuto, std::nullopt, std::nullopt},
    {"on", "ON", cmdTitlesOn, std::nullopt, std::nullopt},
    {"off", "OFF", cmdTitlesOff, std::nullopt, std::nullopt},
}};
// A switch has "off" first because false becomes position 0 and true position 1; swapping the two
// would send the opposite command.
constexpr std::array<SettingWord, 2> kVideoTest{{
    {"off", "off", cmdVideoTestOff, std::nullopt, std::nullopt},
    {"on", "on", cmdVideoTestOn, std::nullopt, std::nullopt},
}};
constexpr std::array<SettingWord, 2> kContrast{{
    {"off", "off", cmdContrastOff, std::nullopt, std::nullopt},
    {"on", "on", cmdContrastOn, std::nullopt, std::nullopt},
}};
// Unlike the other switches, both words carry a parameter, so the write does not reuse the one
// left in the pending slot.
constexpr std::array<SettingWord, 2> kBlc{{
    {"off", "off", cmdBlcOff, 1, std::nullopt},
    {"on", "on", cmdBlcOn, 1, std::nullopt},
}};
constexpr std::array<SettingWord, 2> kInterlacing{{
    {"off", "off", cmdInterlaceOff, std::nullopt, std::nullopt},
    {"on", "on", cmdInterlaceOn, std::nullopt, std::nullopt},
}};

QString number(int position) {
    return QString::number(position);
}

SettingInfo base(Setting s, const char* name, const char* caption, SettingKind kind,
                 ProfileField profile, ReplyField reply) {
    SettingInfo i{};
    i.setting = s;
    i.name = QLatin1String(name);
    i.caption = QLatin1String(caption);
    i.kind = kind;
    i.profile = profile;
    i.reply = reply;
    return i;
}

// A slider or a night stage: one command carrying the position.
SettingInfo positions(Setting s, const char* name, const char* caption, SettingKind kind,
                      std::uint8_t code, ParamRange range, ProfileField profile, ReplyField reply,
                      QString (*label)(int)) {
    SettingInfo i = base(s, name, caption, kind, profile, reply);
    i.code = code;
    i.range = range;
    i.label = label;
    return i;
}

// A choice or a switch: a command per word.
SettingInfo words(Setting s, const char* name, const char* caption, SettingKind kind,
                  std::span<const SettingWord> words, ProfileField profile, ReplyField reply) {
    SettingInfo i = base(s, name, caption, kind, profile, reply);
    // Only a view is kept, so the word arrays must outlive the table; the constexpr arrays above
    // last for the whole program.
    i.words = words;
    return i;
}

// Rows that need more than the common arguments are built and adjusted first, then placed in the
// returned array. Its order matters: settingInfo indexes it by the Setting value, so a new or
// moved row needs the matching place in that enum.
auto makeTable() {
    using P = SettingsProfile;
    using C = CameraSettings;
    using K = SettingKind;
    const K slider = K::Slider;
    const K night = K::NightStage;
    SettingInfo gain = positions(Setting::gain, "gain", "gain", slider, cmdGain, gainRange,
                                 &P::gain, &C::gain, labels::gain);
    // Makes the low end, 9, mean automatic gain; settingCommand, settingJson and commandSetting
    // all act on this flag.
    gain.lowIsAuto = true;
    gain.metric = {QLatin1String("decibels"), labels::gainDecibels, true};
    SettingInfo exposure = positions(Setting::exposure, "exposure", "exposure", slider, cmdExposure,
                                     exposureRange, &P::exposure, &C::exposure, labels::exposure);
    exposure.metric = {QLatin1String("seconds"), labels::exposureSeconds, true};
    SettingInfo sharpness =
        positions(Setting::sharpness, "sharpness", "sharpness", slider, cmdSharpness,
                  sharpnessRange, &P::sharpness, &C::sharpness, labels::sharpness);
    sharpness.metric = {QLatin1String("ratio"), labels::sharpnessRatio, false};
    SettingInfo pixels =
        positions(Setting::nightPixels, "nightPixels", "night pixels", night, cmdNightPixels,
                  nightPixelsRange, &P::nightPixels, &C::pixels, labels::nightStage);
    pixels.metric = {QLatin1String(), labels::nightStageCount, false};
    SettingInfo lines =
        positions(Setting::nightLines, "nightLines", "night lines", night, cmdNightLines,
                  nightLinesRange, &P::nightLines, &C::lines, labels::nightStage);
    lines.metric = {QLatin1String(), labels::nightStageCount, false};
    SettingInfo interlacing = words(Setting::interlacing, "interlacing", "interlacing", K::Switch,
                                    kInterlacing, &P::interlacing, {});
    interlacing.alias = QLatin1String("interlace");
    SettingInfo fields =
        positions(Setting::nightFields, "nightFields", "night fields", night, cmdNightFields,
                  nightFieldsRange, &P::nightFields, &C::fields, labels::nightFields);
    // With the automatic flag on, positions stop at 8 instead of 12; positionRange picks between
    // the two.
    fields.autoRange = nightFieldsAutoRange;
    fields.metric = {QLatin1String(), labels::nightFieldsCount, false};
    return std::array{
        exposure,
        gain,
        positions(Setting::blackLevel, "blackLevel", "black level", slider, cmdBlackLevel,
                  blackLevelRange, &P::blackLevel, {}, number),
        words(Setting::gamma, "gamma", "gamma", K::Choice, kGamma, &P::gamma, &C::gamma),
        sharpness,
        words(Setting::videoTest, "videoTest", "video test", K::Switch, kVideoTest, &P::videoTest,
              {}),
        words(Setting::contrast, "contrast", "contrast", K::Switch, kContrast, &P::contrast,
              &C::contrast),
        words(Setting::blc, "blc", "BLC", K::Switch, kBlc, &P::blc, &C::blc),
        interlacing,
        words(Setting::titles, "titles", "titles", K::Choice, kTitles, &P::titles, &C::titles),
        fields,
        pixels,
        lines,
    };
}

// One typed field as a value, and back: an enum's order is its words' order.
template <typename T>
SettingValue toValue(const T& v) {
    if constexpr (std::is_same_v<T, NightStage>) {
        return {v.position, v.automatic};
    } else {
        return {static_cast<int>(v), false};
    }
}

template <typename T>
T fromValue(SettingValue v) {
    if constexpr (std::is_same_v<T, NightStage>) {
        // NightStage has the flag first and SettingValue the position first, so the order is
        // turned round here.
        return NightStage{v.automatic, v.position};
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.position != 0;
    } else {
        return static_cast<T>(v.position);
    }
}

}  // namespace

std::span<const SettingInfo> settingTable() {
    // Built on the first call and never rebuilt, so the pointers and references to rows that the
    // lookups below hand out stay valid.
    static const auto table = makeTable();
    return table;
}

const SettingInfo& settingInfo(Setting setting) {
    return settingTable()[static_cast<std::size_t>(setting)];
}

// Puts a dash before each capital and lowers it: "nightFields" becomes "night-fields".
QString commandWord(const SettingInfo& info) {
    QString out;
    for (const QChar c : info.name) {
        if (c.isUpper()) {
            out += QLatin1Char('-');
        }
        out += c.toLower();
    }
    return out;
}

// Accepts the name, its dashed form or the alias, compared with case: "interlacing" and
// "interlace" find the same row, "Gamma" finds none.
const SettingInfo* findSetting(QStringView name) {
    for (const SettingInfo& info : settingTable()) {
        // Without the emptiness test, an empty name would match the first row that has no alias.
        if (name == info.name || name == commandWord(info) ||
            (!info.alias.isEmpty() && name == info.alias)) {
            return &info;
        }
    }
    return nullptr;
}

// Stricter than findSetting: only the exact name counts, so "night-fields" and "interlace" give
// nullptr.
const SettingInfo* settingNamed(QStringView name) {
    for (const SettingInfo& info : settingTable()) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

bool reported(const SettingInfo& info) {
    return !std::holds_alternative<std::monostate>(info.reply);
}

// The visitor gets the member pointer the row holds, so one body serves every field type. An
// absent setting gives nothing, which keeps it distinct from one set to position 0.
std::optional<SettingValue> profileValue(const SettingInfo& info, const SettingsProfile& p) {
    return std::visit(
        [&p](auto field) -> std::optional<SettingValue> {
            const auto& v = p.*field;
            return v ? std::optional(toValue(*v)) : std::nullopt;
        },
        info.profile);
}

void setProfileValue(const SettingInfo& info, SettingsProfile& p, SettingValue v) {
    std::visit(
        [&p, v](auto field) {
            using T = typename std::remove_reference_t<decltype(p.*field)>::value_type;
            // T is the type inside the optional, and assigning makes the setting present. The
            // range is not checked here.
            p.*field = fromValue<T>(v);
        },
        info.profile);
}

std::optional<SettingValue> replyValue(const SettingInfo& info, const CameraSettings& s) {
    return std::visit(
        [&s](auto field) -> std::optional<SettingValue> {
            if constexpr (std::is_same_v<decltype(field), std::monostate>) {
                return std::nullopt;
            } else {
                return toValue(s.*field);
            }
        },
        info.reply);
}

cmd::ParamRange positionRange(const SettingInfo& info, bool automatic) {
    return automatic && info.autoRange ? *info.autoRange : info.range;
}

// For a slider or night stage the code is fixed and the parameter carries the position: gain 10 is
// 178 with 10, while gain 9 is 178 with 0. For words the position picks the code and must be a
// valid index: gamma position 1 is 138 with 1.
PendingWrite settingCommand(const SettingInfo& info, SettingValue v) {
    switch (info.kind) {
        case SettingKind::Slider: {
            const bool automatic = info.lowIsAuto && v.position <= info.range.low;
            return {info.code, static_cast<std::uint8_t>(automatic ? 0 : v.position)};
        }
        case SettingKind::NightStage:
            return {info.code, labels::nightParam(v.position, v.automatic)};
        case SettingKind::Choice:
        case SettingKind::Switch:
            break;
    }
    const SettingWord& w = info.words[static_cast<std::size_t>(v.position)];
    return {w.code, w.param};
}

// Automatic gain becomes the word "auto" instead of 9, and a choice becomes its number when it has
// one: gamma position 0 gives 0.45, titles position 1 gives "on".
QJsonValue settingJson(const SettingInfo& info, SettingValue v) {
    switch (info.kind) {
        case SettingKind::Slider:
            if (info.lowIsAuto && v.position <= info.range.low) {
                return QStringLiteral("auto");
            }
            return v.position;
        case SettingKind::NightStage:
            return QJsonObject{{QStringLiteral("value"), v.position},
                               {QStringLiteral("auto"), v.automatic}};
        case SettingKind::Switch:
            return v.position != 0;
        case SettingKind::Choice:
            break;
    }
    const SettingWord& w = info.words[static_cast<std::size_t>(v.position)];
    return w.number ? QJsonValue(*w.number) : QJsonValue(QString::fromLatin1(w.word));
}

QString settingText(const SettingInfo& info, SettingValue v) {
    // Rows without words are the sliders and night stages; a night stage's automatic flag does not
    // show in this text.
    if (info.words.empty()) {
        return QString::number(v.position);
    }
    return labels::caption(info.words[static_cast<std::size_t>(v.position)].caption);
}

QString settingLabel(const SettingInfo& info, SettingValue v) {
    return info.label ? info.label(v.position) : QString();
}

QStringList settingWords(const SettingInfo& info) {
    QStringList out;
    for (const SettingWord& w : info.words) {
        out << QString::fromLatin1(w.word);
    }
    return out;
}

namespace {

// Which setting each command code sets, and for a word's code which word: built once from the
// settings table.
struct CodeSetting {
    const SettingInfo* info = nullptr;
    int word = -1;  // -1: the parameter carries the position
};

// The index is the command code, so 256 entries cover every byte and a lookup needs no bounds
// check. Codes that set nothing keep a null info.
const std::array<CodeSetting, 256>& codeSettings() {
    static const std::array<CodeSetting, 256> table = [] {
        std::array<CodeSetting, 256> t{};
        for (const SettingInfo& info : settingTable()) {
            if (info.kind == SettingKind::Slider || info.kind == SettingKind::NightStage) {
                t[info.code] = {&info, -1};
                continue;
            }
            for (std::size_t w = 0; w < info.words.size(); ++w) {
                t[info.words[w].code] = {&info, static_cast<int>(w)};
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

// The reverse of settingCommand: 178 with 0 gives gain at 9, and 146 with 0x85 gives night pixels
// at 5, automatic. For a word's code the parameter is ignored. A code that sets nothing returns a
// null info, to be tested before the value is used.
CommandSetting commandSetting(std::uint8_t code, std::uint8_t param) {
    const CodeSetting& entry = codeSettings()[code];
    CommandSetting out{entry.info, {}};
    if (entry.info == nullptr) {
        return out;
    }
    if (entry.word >= 0) {
        out.value.position = entry.word;
    } else if (entry.info->kind == SettingKind::NightStage) {
        out.value.position = param & 0x7F;
        out.value.automatic = (param & 0x80) != 0;
    } else if (entry.info->lowIsAuto && param == 0) {
        out.value.position = entry.info->range.low;
    } else {
        out.value.position = param;
    }
    return out;
}

}  // namespace nocta
