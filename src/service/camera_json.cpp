/*
 * Gives a camera's settings in two forms: a JSON object for the API and a list of numbers for
 * metrics. Both walk the same profile entries made from the readback, so their setting names
 * agree.
 */
#include "service/camera_json.h"

#include "protocol/profile_keys.h"
#include "protocol/settings_profile.h"

namespace nocta {

namespace key = profile_keys;

QJsonObject cameraSettingsJson(const CameraSettings& settings) {
    QJsonObject out;
    for (const auto& [name, value] : profileEntries(profileFromReadback(settings))) {
        out.insert(name, value);
    }
    return out;
}

std::vector<SettingSample> settingSamples(const CameraSettings& settings) {
    std::vector<SettingSample> out;
    const auto autoName = [](const QString& name) { return name + QStringLiteral("_auto"); };
    for (const auto& [name, value] : profileEntries(profileFromReadback(settings))) {
        // A setting with a value and an automatic flag always gives both samples.
        if (value.isObject()) {
            const QJsonObject stage = value.toObject();
            out.push_back({name, stage.value(key::value).toDouble()});
            out.push_back({autoName(name), stage.value(key::autoWord).toBool() ? 1.0 : 0.0});
        } else if (value.isBool()) {
            out.push_back({name, value.toBool() ? 1.0 : 0.0});
        } else if (value.isDouble()) {
            out.push_back({name, value.toDouble()});
            // Gain is a number by hand and a word when automatic. A gain of 5 gives gain 5 and
            // gain_auto 0; an automatic one gives gain_auto 1 alone, as there is no number to
            // report.
            if (name == key::gain) {
                out.push_back({autoName(name), 0.0});
            }
        } else if (name == key::gain) {
            out.push_back({autoName(name), 1.0});
        } else if (name == key::titles) {
            // Titles: automatic, or on (1) / off (0) by hand.
            const QString word = value.toString();
            out.push_back({autoName(name), word == key::autoWord ? 1.0 : 0.0});
            if (word != key::autoWord) {
                out.push_back({name, word == QLatin1String("on") ? 1.0 : 0.0});
            }
        }
    }
    return out;
}

}  // namespace nocta
