/*
 * Turns a camera readback into profile entries and inserts each under its name into a JSON object.
 */
#include "config/settings_json.h"

#include "protocol/settings_profile.h"

namespace nocta {

QJsonObject settingsJson(const CameraSettings& s) {
    QJsonObject out;
    for (const auto& [name, value] : profileEntries(profileFromReadback(s))) {
        out.insert(name, value);
    }
    return out;
}

}  // namespace nocta
