/*
 * Turns the settings table into metric families and one camera's settings into samples of them.
 * settingFamilies gives the names and help texts, settingSeries the values, and both take their
 * names from valueFamily and base, so that a sample can be matched to its family by name. What a
 * setting yields depends on its kind: a switch gives 0 or 1, a choice a number or one series a
 * state, a slider or night stage a value and, where it can be automatic, an _auto series.
 */
#include "service/setting_metrics.h"

#include "protocol/settings_table.h"

#include <algorithm>

namespace nocta {

namespace {

// "nightFields" is "night_fields".
std::string snake(QLatin1String name) {
    // Each ASCII capital gets its own underscore, so a run of them is split: "autoIRCut" becomes
    // "auto_i_r_cut".
    std::string out;
    for (const char c : std::string(name.data(), name.size())) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

std::string base(const SettingInfo& info) {
    return "nocta_camera_" + snake(info.name);
}

// True only when every word has a number; a single word without one makes the whole choice a set
// of states.
bool hasNumbers(const SettingInfo& info) {
    return std::all_of(info.words.begin(), info.words.end(),
                       [](const SettingWord& w) { return w.number.has_value(); });
}

// A night stage always has an automatic state, a slider only when the table marks its low end as
// automatic.
bool hasAuto(const SettingInfo& info) {
    return info.kind == SettingKind::NightStage ||
           (info.kind == SettingKind::Slider && (info.lowIsAuto || info.metric.autoAtLow));
}

// The family of the setting's value.
std::string valueFamily(const SettingInfo& info) {
    // The unit goes at the end of the name: a slider "fooBar" with the unit "seconds" would be
    // nocta_camera_foo_bar_seconds. Changing a name here renames it for both functions below.
    switch (info.kind) {
        case SettingKind::Switch:
            return base(info) + "_enabled";
        case SettingKind::Choice:
            return base(info);
        case SettingKind::Slider:
        case SettingKind::NightStage:
            break;
    }
    const std::string unit(info.metric.unit.data(), info.metric.unit.size());
    return unit.empty() ? base(info) : base(info) + "_" + unit;
}

std::string caption(const SettingInfo& info) {
    return std::string(info.caption.data(), info.caption.size());
}

}  // namespace

std::vector<SettingFamily> settingFamilies() {
    std::vector<SettingFamily> out;
    for (const SettingInfo& info : settingTable()) {
        // A setting skipped here must have no value in settingSeries either, since the collector
        // looks up each sample's family by name.
        if (!reported(info)) {
            continue;
        }
        std::string help;
        switch (info.kind) {
            case SettingKind::Switch:
                help = "1 while the camera's " + caption(info) + " is on";
                break;
            case SettingKind::Choice:
                help = hasNumbers(info) ? "The camera's " + caption(info)
                                        : "1 for the camera's " + caption(info) + " state";
                break;
            case SettingKind::Slider:
            case SettingKind::NightStage: {
                const std::string unit(info.metric.unit.data(), info.metric.unit.size());
                help = "The camera's " + caption(info) +
                       (unit.empty() ? std::string() : ", in " + unit) +
                       (hasAuto(info) ? ", while it is not automatic" : "");
                break;
            }
        }
        out.push_back({valueFamily(info), help});
        if (hasAuto(info)) {
            out.push_back({base(info) + "_auto",
                           "1 while the camera chooses its " + caption(info) + " itself"});
        }
    }
    return out;
}

std::vector<SettingSeries> settingSeries(const CameraSettings& settings) {
    std::vector<SettingSeries> out;
    for (const SettingInfo& info : settingTable()) {
        // No value for this setting means no sample, rather than a made-up 0.
        const auto v = replyValue(info, settings);
        if (!v) {
            continue;
        }
        const std::string family = valueFamily(info);
        switch (info.kind) {
            case SettingKind::Switch:
                out.push_back({family, v->position != 0 ? 1.0 : 0.0, {}});
                break;
            case SettingKind::Choice:
                // The position is the index of the chosen word. Reading its number without a check
                // relies on hasNumbers having found one on every word.
                if (hasNumbers(info)) {
                    out.push_back(
                        {family, *info.words[static_cast<std::size_t>(v->position)].number, {}});
                } else {
                    // One series for each word, with 1 at the current position: three words and
                    // position 1 give 0, 1, 0.
                    for (std::size_t i = 0; i < info.words.size(); ++i) {
                        out.push_back({family, static_cast<int>(i) == v->position ? 1.0 : 0.0,
                                       info.words[i].word});
                    }
                }
                break;
            case SettingKind::Slider:
            case SettingKind::NightStage: {
                // A night stage carries its own flag, while a slider is automatic at or below the
                // low end of its range: with a low of 0, position 0 is automatic and 1 is not.
                const bool automatic = info.kind == SettingKind::NightStage
                                           ? v->automatic
                                           : hasAuto(info) && v->position <= info.range.low;
                // Without a conversion function the bare position is the value. The function may
                // also return nothing, and then no value is written.
                const std::optional<double> value = info.metric.value
                                                        ? info.metric.value(v->position)
                                                        : std::optional<double>(v->position);
                // An automatic slider gives no value, because its position then stands for the
                // mode and not for a quantity; the _auto series below still tells its state.
                if (value && (info.kind == SettingKind::NightStage || !automatic)) {
                    out.push_back({family, *value, {}});
                }
                if (hasAuto(info)) {
                    out.push_back({base(info) + "_auto", automatic ? 1.0 : 0.0, {}});
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace nocta
