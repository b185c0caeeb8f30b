/*
 * Describes each picture threshold in one table row and derives from it the settings key, the
 * command-line option and the reading of values. readThresholds starts from the defaults, applies
 * the given pairs in order and returns either the full set or the first problem met. Whether the
 * dark and bright means cross is tested once all pairs are in.
 */
#include "picture/picture_thresholds.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace nocta {

namespace {

using T = PictureThresholds;
// Has to stand before kThresholds, which copies its values during initialization.
const PictureThresholds kDefaults;

// The limits are inclusive. Contrast stops at 128 because grey levels from 0 to 255 cannot deviate
// by more than 127.5, and similarity starts at -1 as a correlation does. readThresholds takes
// bright-mean by its index 2, so that row must keep its place.
const std::array<ThresholdInfo, 8> kThresholds{{
    {QLatin1String("dark-mean"), &T::darkMean, kDefaults.darkMean, 0, 255,
     "dark when the mean grey level is below this"},
    {QLatin1String("dark-share"), &T::darkShare, kDefaults.darkShare, 0, 1,
     "dark when more than this share of the pixels is near black (0..15)"},
    {QLatin1String("bright-mean"), &T::brightMean, kDefaults.brightMean, 0, 255,
     "bright when the mean grey level is above this"},
    {QLatin1String("bright-share"), &T::brightShare, kDefaults.brightShare, 0, 1,
     "bright when more than this share of the pixels is near white (240..255)"},
    {QLatin1String("flat-contrast"), &T::flatContrast, kDefaults.flatContrast, 0, 128,
     "flat when the contrast (standard deviation of the grey levels) is below this"},
    {QLatin1String("blurred-ratio"), &T::blurredRatio, kDefaults.blurredRatio, 0, 1,
     "blurred when the focus, per unit of contrast, is below this share of the baseline's"},
    {QLatin1String("moved-similarity"), &T::movedSimilarity, kDefaults.movedSimilarity, -1, 1,
     "moved when the similarity with the baseline is below this"},
    {QLatin1String("frozen-change"), &T::frozenChange, kDefaults.frozenChange, 0, 255,
     "frozen when the mean change of the grey levels since the previous check is below this"},
}};

QString number(double v) {
    return QString::number(v, 'g', 6);
}

}  // namespace

std::span<const ThresholdInfo> thresholdTable() {
    return kThresholds;
}

// Each part between hyphens gets a capital: "dark-mean" becomes "PictureDarkMean".
QString thresholdKey(const ThresholdInfo& info) {
    QString key = QStringLiteral("Picture");
    bool upper = true;
    for (const QChar c : QString(info.name)) {
        if (c == QLatin1Char('-')) {
            upper = true;
            continue;
        }
        key += upper ? c.toUpper() : c;
        upper = false;
    }
    return key;
}

QString thresholdOption(const ThresholdInfo& info) {
    return QStringLiteral("--") + info.name;
}

// Accepts three spellings, but only the key in any case: "picturedarkmean" is found, "Dark-Mean"
// is not. The result points into the static table; null means no match.
const ThresholdInfo* findThreshold(QStringView name) {
    for (const ThresholdInfo& info : kThresholds) {
        if (name.compare(thresholdKey(info), Qt::CaseInsensitive) == 0 ||
            name == QStringView(QString(info.name)) || name == thresholdOption(info)) {
            return &info;
        }
    }
    return nullptr;
}

std::variant<PictureThresholds, ThresholdProblem> readThresholds(
    std::span<const std::pair<QString, QString>> settings) {
    PictureThresholds out;
    // The key that last set the dark or the bright mean, which must not cross: the message
    // names it.
    QString crossingKey = thresholdKey(kThresholds[2]);
    for (const auto& [key, value] : settings) {
        const ThresholdInfo* info = findThreshold(key);
        if (info == nullptr) {
            return ThresholdProblem{key, QStringLiteral("not a picture threshold")};
        }
        // A decimal point, whatever the machine's language: the same file reads alike anywhere.
        bool ok = false;
        const double v = QLocale::c().toDouble(value.trimmed(), &ok);
        // The finite test is needed for NaN, which would pass both range comparisons.
        if (!ok || !std::isfinite(v) || v < info->low || v > info->high) {
            return ThresholdProblem{key, QStringLiteral("\"%1\" is not a number from %2 to %3")
                                             .arg(value, number(info->low), number(info->high))};
        }
        // A key given twice keeps its last value.
        out.*(info->field) = v;
        if (info->field == &T::darkMean || info->field == &T::brightMean) {
            crossingKey = key;
        }
    }
    // Testing after the loop makes the order of the pairs irrelevant: a dark mean of 200 may come
    // before the bright mean of 220 that makes room for it. Equal means are refused.
    if (out.darkMean >= out.brightMean) {
        return ThresholdProblem{
            crossingKey, QStringLiteral("the bright mean (%1) must be above the dark mean (%2)")
                             .arg(number(out.brightMean), number(out.darkMean))};
    }
    return out;
}

}  // namespace nocta
