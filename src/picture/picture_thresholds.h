#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <span>
#include <utility>
#include <variant>

namespace nocta {

// Where each problem begins. The defaults keep a camera with sensor noise free of problems: the
// virtual camera's test chart (mean 45 to 130 by exposure, contrast 25 to 72, focus 4 to 13)
// with noise up to 4 grey levels raises none, while each of its picture faults moves the figure
// that names it several times past its threshold.
struct PictureThresholds {
    double darkMean = 20;          // dark: the mean below this,
    double darkShare = 0.9;        // or more than this share near black
    double brightMean = 200;       // bright: the mean above this,
    double brightShare = 0.25;     // or more than this share near white
    double flatContrast = 8;       // flat: the contrast below this
    double blurredRatio = 0.6;     // blurred: the focus ratio with the baseline below this
    double movedSimilarity = 0.7;  // moved: the similarity with the baseline below this
    double frozenChange = 0.05;    // frozen: the change since the previous check below this
    bool operator==(const PictureThresholds&) const = default;
};

// One threshold as a setting.
struct ThresholdInfo {
    // The tool's option without its dashes ("dark-mean"); the service's key in noctad.ini is
    // "Picture" and the name in camel case ("PictureDarkMean").
    QLatin1String name;
    double PictureThresholds::*field;
    double byDefault;
    double low;
    double high;
    const char* meaning;  // English, for --help and the documentation
};

// Every threshold, in the order of the problems they belong to.
std::span<const ThresholdInfo> thresholdTable();
// "PictureDarkMean".
QString thresholdKey(const ThresholdInfo& info);
// "--dark-mean".
QString thresholdOption(const ThresholdInfo& info);
// The threshold a service key (in any case, as noctad.ini's keys) or a tool option (with or
// without its dashes) names; nullptr when none does.
const ThresholdInfo* findThreshold(QStringView name);

// Why a threshold was refused, naming its key as it was given.
struct ThresholdProblem {
    QString key;
    QString message;
    QString text() const { return key + QStringLiteral(": ") + message; }
};

// The defaults changed by each key and value, in order (a later one replaces an earlier one of
// the same threshold). A key no threshold has, a value that is not a number in the threshold's
// range, or thresholds that contradict each other (dark above bright) refuse them all.
std::variant<PictureThresholds, ThresholdProblem> readThresholds(
    std::span<const std::pair<QString, QString>> settings);

}  // namespace nocta
