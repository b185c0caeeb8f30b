/*
 * Renders camera settings as aligned lines, as one line or as compact JSON. Both text forms walk
 * settingTable in its order and leave out a setting for which replyValue has no value, while the
 * JSON comes from settingsJson.
 */
#include "settings_text.h"

#include "config/settings_json.h"
#include "protocol/settings_table.h"

#include <QJsonDocument>

namespace nocta::cli {

QString settingsText(const CameraSettings& s) {
    QString out;
    for (const SettingInfo& info : settingTable()) {
        const auto v = replyValue(info, s);
        if (!v) {
            continue;
        }
        // Values start at column 14, labels at 20 and "auto" at 28. leftJustified pads but does
        // not cut, so a longer text pushes the rest to the right.
        QString line = QString(info.caption).leftJustified(14) + settingText(info, *v);
        QString label = settingLabel(info, *v);
        if (v->automatic) {
            label = label.leftJustified(8) + QStringLiteral("auto");
        }
        if (!label.isEmpty()) {
            line = line.leftJustified(20) + label;
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString settingsLine(const CameraSettings& s) {
    QStringList parts;
    for (const SettingInfo& info : settingTable()) {
        if (const auto v = replyValue(info, s)) {
            parts << QStringLiteral("%1 %2%3").arg(
                info.caption, settingText(info, *v),
                v->automatic ? QStringLiteral(" auto") : QString());
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString readbackJson(const CameraSettings& s, std::optional<std::uint8_t> address) {
    QJsonObject o = settingsJson(s);
    // Tests for presence, not for the value, so address 0 is written too.
    if (address) {
        o.insert(QStringLiteral("address"), *address);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace nocta::cli
