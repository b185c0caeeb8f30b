#pragma once

#include "picture/picture_check.h"

#include <QJsonObject>

namespace nocta {

// The report as one JSON object, for the tool's --json and the service's API:
//   {"width": 752, "rows": 288,
//    "mean": 45.1, "contrast": 25.3, "nearBlack": 0.028, "nearWhite": 0, "focus": 4.41,
//    "similarity": 0.998, "focusRatio": 1.01, "change": 3.2,   (null when not compared)
//    "problems": ["flat"],
//    "notJudged": [{"problem": "moved", "reason": "other-settings",
//                   "text": "the camera's settings are not the baseline's: exposure 5 ..."}],
//    "settings": {...}, "baselineSettings": {...},             (null when not known)
//    "settingDifferences": [{"setting": "exposure", "baseline": "3", "frame": "5"}]}
// Figures are rounded to 4 decimals; settings are written as a profile file writes them, and
// their differences in the same notation as text.
QJsonObject pictureReportJson(const PictureReport& report);

}  // namespace nocta
