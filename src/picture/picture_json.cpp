/*
 * Writes a finished report as a JSON object and judges nothing itself. Figures go through one
 * rounding helper, absent values become null and empty lists become empty arrays, so every key is
 * present whatever the check could compare.
 */
#include "picture/picture_json.h"

#include <QJsonArray>

#include <cmath>

namespace nocta {

namespace {

// Scales, rounds and scales back: 0.99876 becomes 9987.6, then 9988, then 0.9988. A figure below
// 0.00005 in size is written as 0.
QJsonValue figure(double v) {
    return std::round(v * 1e4) / 1e4;
}

// Null and 0 must stay apart: a change of 0 means identical pixels, null that nothing was
// compared.
QJsonValue figure(const std::optional<double>& v) {
    return v ? figure(*v) : QJsonValue(QJsonValue::Null);
}

// Unknown settings give null, while a known profile without entries gives an empty object.
QJsonValue settingsJson(const std::optional<SettingsProfile>& settings) {
    if (!settings) {
        return QJsonValue::Null;
    }
    QJsonObject out;
    for (const auto& [name, value] : profileEntries(*settings)) {
        out.insert(name, value);
    }
    return out;
}

}  // namespace

QJsonObject pictureReportJson(const PictureReport& report) {
    const PictureMeasures& m = report.measures;
    QJsonArray problems;
    for (const Problem p : report.problems) {
        problems.append(QString(problemWord(p)));
    }
    QJsonArray notJudged;
    for (const NotJudged& n : report.notJudged) {
        notJudged.append(QJsonObject{{QStringLiteral("problem"), QString(problemWord(n.problem))},
                                     {QStringLiteral("reason"), QString(notJudgedWord(n.reason))},
                                     {QStringLiteral("text"), notJudgedText(n)}});
    }
    QJsonArray differences;
    for (const SettingDifference& d : report.settingDifferences) {
        differences.append(QJsonObject{{QStringLiteral("setting"), d.name},
                                       {QStringLiteral("baseline"), d.wanted},
                                       {QStringLiteral("frame"), d.found}});
    }
    // When nothing was measured, width and rows are 0, and the zeros in mean, contrast and focus
    // are then defaults, not measurements.
    return QJsonObject{
        {QStringLiteral("width"), m.area.width()},
        {QStringLiteral("rows"), m.area.height()},
        {QStringLiteral("mean"), figure(m.mean)},
        {QStringLiteral("contrast"), figure(m.contrast)},
        {QStringLiteral("nearBlack"), figure(m.nearBlack)},
        {QStringLiteral("nearWhite"), figure(m.nearWhite)},
        {QStringLiteral("focus"), figure(m.focus)},
        {QStringLiteral("similarity"), figure(report.similarity)},
        {QStringLiteral("focusRatio"), figure(report.focusRatio)},
        {QStringLiteral("change"), figure(report.change)},
        {QStringLiteral("problems"), problems},
        {QStringLiteral("notJudged"), notJudged},
        {QStringLiteral("settings"), settingsJson(report.settings)},
        {QStringLiteral("baselineSettings"), settingsJson(report.baselineSettings)},
        {QStringLiteral("settingDifferences"), differences},
    };
}

}  // namespace nocta
