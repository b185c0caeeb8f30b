#include "settings_text.h"

#include "protocol/value_labels.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace nocta::cli {

namespace {

// The caption of the panel's titles buttons.
double gammaValue(Gamma g) {
    switch (g) {
        case Gamma::g07:
            return 0.7;
        case Gamma::g1:
            return 1.0;
        case Gamma::g045:
            break;
    }
    return 0.45;
}

QString titlesText(Titles t) {
    switch (t) {
        case Titles::On:
            return QStringLiteral("ON");
        case Titles::Off:
            return QStringLiteral("OFF");
        case Titles::Auto:
            break;
    }
    return QStringLiteral("Auto");
}

QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString row(const QString& name, const QString& value, const QString& label = {}) {
    QString line = name.leftJustified(14) + value;
    if (!label.isEmpty()) {
        line = line.leftJustified(20) + label;
    }
    return line + QLatin1Char('\n');
}

QString nightRow(const QString& name, const NightStage& stage, const QString& label) {
    return row(name, QString::number(stage.position),
               stage.automatic ? label.leftJustified(8) + QStringLiteral("auto") : label);
}

QJsonObject nightJson(const NightStage& stage) {
    return {{QStringLiteral("value"), stage.position}, {QStringLiteral("auto"), stage.automatic}};
}

}  // namespace

QString settingsText(const CameraSettings& s) {
    return row(QStringLiteral("exposure"), QString::number(s.exposure),
               labels::exposure(s.exposure)) +
           row(QStringLiteral("gain"), QString::number(s.gain), labels::gain(s.gain)) +
           row(QStringLiteral("gamma"), labels::gamma(s.gamma)) +
           row(QStringLiteral("sharpness"), QString::number(s.sharpness),
               labels::sharpness(s.sharpness)) +
           row(QStringLiteral("titles"), titlesText(s.titles)) +
           row(QStringLiteral("contrast"), onOff(s.contrast)) +
           row(QStringLiteral("BLC"), onOff(s.blc)) +
           nightRow(QStringLiteral("night fields"), s.fields,
                    labels::nightFields(s.fields.position)) +
           nightRow(QStringLiteral("night pixels"), s.pixels,
                    labels::nightStage(s.pixels.position)) +
           nightRow(QStringLiteral("night lines"), s.lines, labels::nightStage(s.lines.position));
}

QString settingsLine(const CameraSettings& s) {
    const auto night = [](const NightStage& stage) {
        return QString::number(stage.position) +
               (stage.automatic ? QStringLiteral(" auto") : QString());
    };
    return QStringLiteral(
               "exposure %1, gain %2, gamma %3, sharpness %4, titles %5, contrast %6, "
               "BLC %7, night fields %8, pixels %9, lines %10")
        .arg(s.exposure)
        .arg(s.gain)
        .arg(labels::gamma(s.gamma))
        .arg(s.sharpness)
        .arg(titlesText(s.titles), onOff(s.contrast), onOff(s.blc), night(s.fields),
             night(s.pixels), night(s.lines));
}

QJsonObject settingsObject(const CameraSettings& s) {
    return {
        {QStringLiteral("exposure"), s.exposure},
        {QStringLiteral("gain"), s.gain},
        {QStringLiteral("gamma"), gammaValue(s.gamma)},
        {QStringLiteral("sharpness"), s.sharpness},
        {QStringLiteral("titles"), titlesText(s.titles).toLower()},
        {QStringLiteral("contrast"), s.contrast},
        {QStringLiteral("blc"), s.blc},
        {QStringLiteral("nightFields"), nightJson(s.fields)},
        {QStringLiteral("nightPixels"), nightJson(s.pixels)},
        {QStringLiteral("nightLines"), nightJson(s.lines)},
    };
}

QString settingsJson(const CameraSettings& s, std::optional<std::uint8_t> address) {
    QJsonObject o = settingsObject(s);
    if (address) {
        o.insert(QStringLiteral("address"), *address);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace nocta::cli
