/*
 * Turns a profile into camera commands and JSON values, and compares it with what the camera
 * reports. The walks go over the settings table instead of naming fields, so each setting present
 * yields one entry or one write, in table order. For a comparison the readback is first made into
 * a profile, then both sides take the same JSON form, so that values written alike count as equal.
 */
#include "protocol/settings_profile.h"

#include "protocol/settings_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace nocta {

std::vector<std::pair<QString, QJsonValue>> profileEntries(const SettingsProfile& p) {
    std::vector<std::pair<QString, QJsonValue>> out;
    for (const SettingInfo& info : settingTable()) {
        if (const auto v = profileValue(info, p)) {
            out.emplace_back(info.name, settingJson(info, *v));
        }
    }
    return out;
}

QString profileValueText(const QJsonValue& v) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // QJsonObject keeps its keys sorted, so toJson would put "auto" before "value"; an object
        // with exactly these two keys is therefore put together by hand. A stage at 3 without
        // automatic reads {"value": 3, "auto": false}.
        if (o.size() == 2 && o.contains(QStringLiteral("value")) &&
            o.contains(QStringLiteral("auto"))) {
            return QStringLiteral("{\"value\": %1, \"auto\": %2}")
                .arg(profileValueText(o.value(QStringLiteral("value"))),
                     profileValueText(o.value(QStringLiteral("auto"))));
        }
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    if (v.isArray()) {
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    }
    if (v.isUndefined()) {
        return QStringLiteral("nothing");
    }
    // A lone value through an array, so that strings are escaped and numbers kept short.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // Cuts the array's brackets off again: [0.7] becomes 0.7, and ["auto"] becomes "auto" with its
    // quotes.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

SettingsProfile profileFromReadback(const CameraSettings& s) {
    SettingsProfile p;
    for (const SettingInfo& info : settingTable()) {
        if (const auto v = replyValue(info, s)) {
            setProfileValue(info, p, *v);
        }
    }
    return p;
}

std::vector<PendingWrite> profileCommands(const SettingsProfile& p) {
    std::vector<PendingWrite> out;
    for (const SettingInfo& info : settingTable()) {
        if (const auto v = profileValue(info, p)) {
            out.push_back(settingCommand(info, *v));
        }
    }
    return out;
}

std::vector<SettingDifference> readbackDifferences(const SettingsProfile& profile,
                                                   const CameraSettings& readback) {
    const auto found = profileEntries(profileFromReadback(readback));
    std::vector<SettingDifference> out;
    for (const auto& [name, wanted] : profileEntries(profile)) {
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&name](const auto& e) { return e.first == name; });
        // A setting the reply does not carry, such as black level, has no entry in found and is
        // passed over; unconfirmedSettings names it instead.
        if (it != found.end() && it->second != wanted) {
            out.push_back({name, profileValueText(wanted), profileValueText(it->second)});
        }
    }
    return out;
}

QStringList unconfirmedSettings(const SettingsProfile& profile) {
    QStringList out;
    for (const SettingInfo& info : settingTable()) {
        if (!reported(info) && profileValue(info, profile)) {
            out << info.name;
        }
    }
    return out;
}

}  // namespace nocta
