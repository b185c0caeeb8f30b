#pragma once

#include "picture/picture_measures.h"
#include "picture/picture_problems.h"
#include "picture/picture_thresholds.h"
#include "protocol/settings_profile.h"
#include "protocol/settings_table.h"

#include <QImage>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace nocta {

// A frame with what was known when it was taken.
struct PictureFrame {
    QImage image;  // 8-bit grey (see picture_measures.h)
    int rows = 0;  // the rows that were taken, from the top; 0: all of the image's
    // The camera's settings read just before the frame; nothing when not known (a frame file).
    std::optional<SettingsProfile> settings;
};

// One check: the frame, and what it is compared with. Every part but the frame may be absent.
struct PictureCheck {
    PictureFrame frame;
    std::optional<PictureFrame> baseline;  // the camera's reference: the view as it should be
    std::optional<PictureFrame> previous;  // the frame of the camera's previous check
    PictureThresholds thresholds;
};

// Why a problem was not judged.
enum class NotJudgedReason {
    noBaseline,        // no baseline to compare with
    otherSettings,     // the camera's exposure, gain or night settings differ from the baseline's
    unknownSettings,   // the baseline's settings are recorded and the frame's are not known
    otherSize,         // the baseline or the previous frame is of another width or too short
    baselineUnusable,  // the baseline itself is dark, bright or flat
    noPrevious,        // no previous frame
    dark,              // the picture is dark (its structure and its sameness tell nothing)
    bright,
    flat,   // the picture is flat: no structure to compare
    moved,  // the view is not the baseline's: focus cannot be compared
};

struct NotJudged {
    Problem problem;
    NotJudgedReason reason;
    // What is different, for the settings: "exposure 5 (baseline 3)"; else empty.
    QString detail;
    bool operator==(const NotJudged&) const = default;
};

// The word of a reason in the JSON report ("other-settings").
QLatin1String notJudgedWord(NotJudgedReason reason);
// The reason in a sentence with its detail: English for the tool and the service, in the
// panel's language in the panel.
QString notJudgedText(const NotJudged& item);

struct PictureReport {
    PictureMeasures measures;  // of the rows taken
    // Against the baseline, while it applies (the same width, recorded at the same settings):
    std::optional<double> similarity;
    // The frame's focus per unit of contrast against the baseline's, over the rows both hold.
    std::optional<double> focusRatio;
    // Against the previous check's frame.
    std::optional<double> change;
    std::vector<Problem> problems;     // in the table's order
    std::vector<NotJudged> notJudged;  // the problems that could not be judged, in that order
    std::optional<SettingsProfile> settings;          // the frame's
    std::optional<SettingsProfile> baselineSettings;  // recorded with the baseline
    // The picture settings in which the frame differs from the baseline: wanted is the
    // baseline's value, found the frame's.
    std::vector<SettingDifference> settingDifferences;

    bool has(Problem problem) const;
    // The problems' words joined by ", "; empty without any.
    QString problemWords() const;
};

// The settings a picture depends on, which a comparison with the baseline needs unchanged:
// exposure, gain and the three night stages.
std::span<const Setting> pictureSettings();

// The picture settings whose values differ between a baseline's settings and a frame's: one the
// baseline recorded that the frame's lack counts too ("nothing" found).
std::vector<SettingDifference> pictureSettingDifferences(const SettingsProfile& baseline,
                                                         const SettingsProfile& frame);

// Measures the frame, compares it and names its problems.
//
// dark and bright are judged on the frame alone; flat too unless it is dark or bright (a picture
// at black or white has no contrast anyway). blurred and moved need a baseline that applies and
// is itself neither dark, bright nor flat, and a frame that is neither; blurred is not judged
// of a moved view either. frozen needs the previous frame and a frame that is neither dark nor
// bright: pixels held at black or white cannot show that a camera is live.
PictureReport judgePicture(const PictureCheck& check);

}  // namespace nocta
