#include "protocol/settings_profile.h"

#include "protocol/command_codes.h"
#include "protocol/profile_keys.h"
#include "protocol/value_labels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace nocta {

namespace key = profile_keys;

namespace {

// Those the camera's settings reply does not hold.
bool reported(const QString& name) {
    return name != key::blackLevel && name != key::videoTest && name != key::interlacing;
}

QJsonValue nightJson(const NightStage& stage) {
    return QJsonObject{{key::value, stage.position}, {key::autoWord, stage.automatic}};
}

}  // namespace

std::vector<std::pair<QString, QJsonValue>> profileEntries(const SettingsProfile& p) {
    std::vector<std::pair<QString, QJsonValue>> out;
    const auto add = [&out](const QString& name, const auto& value, auto toJson) {
        if (value) {
            out.emplace_back(name, toJson(*value));
        }
    };
    const auto number = [](int v) { return QJsonValue(v); };
    const auto flag = [](bool v) { return QJsonValue(v); };
    add(key::exposure, p.exposure, number);
    add(key::gain, p.gain,
        [](int v) { return v == cmd::gainRange.low ? QJsonValue(key::autoWord) : QJsonValue(v); });
    add(key::blackLevel, p.blackLevel, number);
    add(key::gamma, p.gamma, [](Gamma g) {
        for (const auto& [gamma, value] : key::gammaValues) {
            if (gamma == g) {
                return QJsonValue(value);
            }
        }
        return QJsonValue();
    });
    add(key::sharpness, p.sharpness, number);
    add(key::videoTest, p.videoTest, flag);
    add(key::contrast, p.contrast, flag);
    add(key::blc, p.blc, flag);
    add(key::interlacing, p.interlacing, flag);
    add(key::titles, p.titles, [](Titles t) {
        for (const auto& [titles, text] : key::titlesWords) {
            if (titles == t) {
                return QJsonValue(QString::fromLatin1(text));
            }
        }
        return QJsonValue();
    });
    add(key::nightFields, p.nightFields, nightJson);
    add(key::nightPixels, p.nightPixels, nightJson);
    add(key::nightLines, p.nightLines, nightJson);
    return out;
}

QString profileValueText(const QJsonValue& v) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.size() == 2 && o.contains(key::value) && o.contains(key::autoWord)) {
            return QStringLiteral("{\"value\": %1, \"auto\": %2}")
                .arg(profileValueText(o.value(key::value)),
                     profileValueText(o.value(key::autoWord)));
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
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

SettingsProfile profileFromReadback(const CameraSettings& s) {
    SettingsProfile p;
    p.exposure = s.exposure;
    p.gain = s.gain;
    p.gamma = s.gamma;
    p.sharpness = s.sharpness;
    p.contrast = s.contrast;
    p.blc = s.blc;
    p.titles = s.titles;
    p.nightFields = s.fields;
    p.nightPixels = s.pixels;
    p.nightLines = s.lines;
    return p;
}

std::vector<PendingWrite> profileCommands(const SettingsProfile& p) {
    std::vector<PendingWrite> out;
    const auto set = [&out](std::uint8_t code, int param) {
        out.push_back({code, static_cast<std::uint8_t>(param)});
    };
    const auto codeOnly = [&out](std::uint8_t code) { out.push_back({code, std::nullopt}); };
    if (p.exposure) {
        set(cmd::cmdExposure, *p.exposure);
    }
    if (p.gain) {
        set(cmd::cmdGain, *p.gain <= cmd::gainRange.low ? 0 : *p.gain);
    }
    if (p.blackLevel) {
        set(cmd::cmdBlackLevel, *p.blackLevel);
    }
    if (p.gamma) {
        set(*p.gamma == Gamma::g07  ? cmd::cmdGamma07
            : *p.gamma == Gamma::g1 ? cmd::cmdGamma1
                                    : cmd::cmdGamma045,
            1);
    }
    if (p.sharpness) {
        set(cmd::cmdSharpness, *p.sharpness);
    }
    if (p.videoTest) {
        codeOnly(*p.videoTest ? cmd::cmdVideoTestOn : cmd::cmdVideoTestOff);
    }
    if (p.contrast) {
        codeOnly(*p.contrast ? cmd::cmdContrastOn : cmd::cmdContrastOff);
    }
    if (p.blc) {
        set(*p.blc ? cmd::cmdBlcOn : cmd::cmdBlcOff, 1);
    }
    if (p.interlacing) {
        codeOnly(*p.interlacing ? cmd::cmdInterlaceOn : cmd::cmdInterlaceOff);
    }
    if (p.titles) {
        codeOnly(*p.titles == Titles::On    ? cmd::cmdTitlesOn
                 : *p.titles == Titles::Off ? cmd::cmdTitlesOff
                                            : cmd::cmdTitlesAuto);
    }
    const auto night = [&set](std::uint8_t code, const std::optional<NightStage>& stage) {
        if (stage) {
            set(code, labels::nightParam(stage->position, stage->automatic));
        }
    };
    night(cmd::cmdNightFields, p.nightFields);
    night(cmd::cmdNightPixels, p.nightPixels);
    night(cmd::cmdNightLines, p.nightLines);
    return out;
}

std::vector<SettingDifference> readbackDifferences(const SettingsProfile& profile,
                                                   const CameraSettings& readback) {
    const auto found = profileEntries(profileFromReadback(readback));
    std::vector<SettingDifference> out;
    for (const auto& [name, wanted] : profileEntries(profile)) {
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&name](const auto& e) { return e.first == name; });
        if (it != found.end() && it->second != wanted) {
            out.push_back({name, profileValueText(wanted), profileValueText(it->second)});
        }
    }
    return out;
}

QStringList unconfirmedSettings(const SettingsProfile& profile) {
    QStringList out;
    for (const auto& entry : profileEntries(profile)) {
        if (!reported(entry.first)) {
            out << entry.first;
        }
    }
    return out;
}

}  // namespace nocta
