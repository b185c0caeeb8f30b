/*
 * Turns a decoded settings reply into named numbers. It walks the settings table in order, skips
 * what the reply has no value for, and lets the setting's kind decide whether samples come out
 * under the plain name, the "_auto" name, both or neither.
 */
#include "service/setting_samples.h"

#include "protocol/settings_table.h"

#include <algorithm>

namespace nocta {

std::vector<SettingSample> settingSamples(const CameraSettings& settings) {
    std::vector<SettingSample> out;
    for (const SettingInfo& info : settingTable()) {
        const auto v = replyValue(info, settings);
        if (!v) {
            continue;
        }
        const QString name = info.name;
        const auto automatic = [&out, &name](bool on) {
            out.push_back({name + QStringLiteral("_auto"), on ? 1.0 : 0.0});
        };
        switch (info.kind) {
            case SettingKind::Slider:
                out.push_back({name, static_cast<double>(v->position)});
                // The lowest position doubles as automatic here: with a low end of 0, position 0
                // gives "_auto" 1 and position 1 gives 0. The position itself is a sample in both
                // cases.
                if (info.lowIsAuto) {
                    automatic(v->position <= info.range.low);
                }
                break;
            case SettingKind::NightStage:
                out.push_back({name, static_cast<double>(v->position)});
                automatic(v->automatic);
                break;
            case SettingKind::Switch:
                out.push_back({name, static_cast<double>(v->position)});
                break;
            case SettingKind::Choice: {
                // For a choice the position is an index into the words, so replyValue has to give
                // one within the list.
                const SettingWord& w = info.words[static_cast<std::size_t>(v->position)];
                const QLatin1String word(w.word);
                const bool hasAuto = std::any_of(
                    info.words.begin(), info.words.end(),
                    [](const SettingWord& x) { return QLatin1String(x.word) == "auto"; });
                if (hasAuto) {
                    automatic(word == QLatin1String("auto"));
                }
                // A word with neither a number nor an on/off meaning gives no plain sample. An
                // "auto" word without a number therefore yields only "_auto" 1, and the plain name
                // is missing from the result.
                if (w.number) {
                    out.push_back({name, *w.number});
                } else if (word == QLatin1String("on") || word == QLatin1String("off")) {
                    out.push_back({name, word == QLatin1String("on") ? 1.0 : 0.0});
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace nocta
