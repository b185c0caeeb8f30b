/*
 * Turns one frame, with an optional baseline and previous frame, into a report of the problems
 * found and of those that could not be judged, each with its reason. judgePicture builds a
 * Judgement for a single run, which measures the frame, judges its grey levels and then makes the
 * two comparisons. The comparisons read the row count, levels and measures that run stored before
 * them, so they cannot go first. Comparison figures enter the report before the verdict, and may
 * stand there even when the problem was not judged.
 */
#include "picture/picture_check.h"

#include "texts/message_text.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <array>

namespace nocta {

namespace {

// Has to equal the context literal in the QT_TRANSLATE_NOOP marks, because Qt's translation tools
// file the strings under it.
constexpr const char* kContext = "nocta::Picture";

// The order here is also the order in which differences are listed in the report and its texts.
constexpr std::array kPictureSettings{Setting::exposure, Setting::gain, Setting::nightFields,
                                      Setting::nightPixels, Setting::nightLines};

struct ReasonInfo {
    NotJudgedReason reason;
    QLatin1String word;
    const char* text;  // Russian, marked for translation; %1 is the detail where there is one
};

// Indexed by the enum's value, so the rows must keep the order of NotJudgedReason: otherSize has
// value 3 and is the fourth row. The index is not checked; a new reason needs its row at the same
// place.
const std::array<ReasonInfo, 10> kReasons{{
    {NotJudgedReason::noBaseline, QLatin1String("no-baseline"),
     QT_TRANSLATE_NOOP("nocta::Picture", "нет эталона")},
    {NotJudgedReason::otherSettings, QLatin1String("other-settings"),
     QT_TRANSLATE_NOOP("nocta::Picture", "настройки камеры не те, что у эталона: %1")},
    {NotJudgedReason::unknownSettings, QLatin1String("unknown-settings"),
     QT_TRANSLATE_NOOP("nocta::Picture",
                       "настройки эталона записаны, а настройки камеры при кадре неизвестны")},
    {NotJudgedReason::otherSize, QLatin1String("other-size"),
     QT_TRANSLATE_NOOP("nocta::Picture", "другая ширина или слишком мало строк: %1")},
    {NotJudgedReason::baselineUnusable, QLatin1String("baseline-unusable"),
     QT_TRANSLATE_NOOP("nocta::Picture", "сам эталон негоден: %1")},
    {NotJudgedReason::noPrevious, QLatin1String("no-previous"),
     QT_TRANSLATE_NOOP("nocta::Picture", "нет кадра прошлой проверки")},
    {NotJudgedReason::dark, QLatin1String("dark"),
     QT_TRANSLATE_NOOP("nocta::Picture", "кадр тёмный")},
    {NotJudgedReason::bright, QLatin1String("bright"),
     QT_TRANSLATE_NOOP("nocta::Picture", "кадр засвечен")},
    {NotJudgedReason::flat, QLatin1String("flat"),
     QT_TRANSLATE_NOOP("nocta::Picture", "в кадре нет деталей")},
    {NotJudgedReason::moved, QLatin1String("moved"),
     QT_TRANSLATE_NOOP("nocta::Picture", "вид не тот, что у эталона")},
}};

const ReasonInfo& reasonInfo(NotJudgedReason reason) {
    return kReasons[static_cast<std::size_t>(reason)];
}

// The level problems a frame has on its own: dark, bright, flat.
struct Levels {
    bool dark = false;
    bool bright = false;
    bool flat = false;
    bool any() const { return dark || bright || flat; }
    // The first of them, as a reason a comparison was not judged.
    std::optional<NotJudgedReason> reason() const {
        // The order sets which reason is given when several hold: a frame both dark and bright is
        // reported as dark.
        if (dark) {
            return NotJudgedReason::dark;
        }
        if (bright) {
            return NotJudgedReason::bright;
        }
        if (flat) {
            return NotJudgedReason::flat;
        }
        return std::nullopt;
    }
};

// The comparisons are strict, so a figure equal to its threshold raises nothing. Dark and bright
// can hold together: with both share thresholds at 0.3, a frame 40% near black and 40% near white
// is both. Flat is considered only when neither holds.
Levels judgeLevels(const PictureMeasures& m, const PictureThresholds& t) {
    Levels out;
    out.dark = m.mean < t.darkMean || m.nearBlack > t.darkShare;
    out.bright = m.mean > t.brightMean || m.nearWhite > t.brightShare;
    out.flat = !out.dark && !out.bright && m.contrast < t.flatContrast;
    return out;
}

// The rows really held, not the stored number: for an image 288 high, rows of 0 or 400 give 288
// and rows of 100 give 100.
int rowsOf(const PictureFrame& f) {
    return topRows(f.image, f.rows).height();
}

QString differencesText(const std::vector<SettingDifference>& differences) {
    QStringList parts;
    for (const SettingDifference& d : differences) {
        // One arg call with all three strings fills the places in a single pass, so a percent sign
        // inside a value is not taken for a placeholder.
        parts << messageText(kContext, QT_TRANSLATE_NOOP("nocta::Picture", "%1 %2 (у эталона %3)"))
                     .arg(d.name, d.found, d.wanted);
    }
    return parts.join(QStringLiteral(", "));
}

QString sizeText(const PictureFrame& frame, const PictureFrame& other) {
    return messageText(kContext,
                       QT_TRANSLATE_NOOP("nocta::Picture", "кадр %1 × %2, сравниваемый %3 × %4"))
        .arg(frame.image.width())
        .arg(rowsOf(frame))
        .arg(other.image.width())
        .arg(rowsOf(other));
}

// The focus per unit of contrast: a sharpness that does not follow the light.
std::optional<double> relativeFocus(const PictureMeasures& m) {
    // An even picture has no contrast to divide by. Otherwise, a focus of 4 at contrast 20 and a
    // focus of 8 at contrast 40 both give 0.2, so a plain change of gain cancels out.
    if (m.contrast <= 0.0) {
        return std::nullopt;
    }
    return m.focus / m.contrast;
}

class Judgement {
public:
    // Only a reference is kept: the check must outlive this object.
    Judgement(const PictureCheck& check) : check_(check) {}
    PictureReport run();

private:
    void notJudged(Problem p, NotJudgedReason reason, const QString& detail = {}) {
        report_.notJudged.push_back({p, reason, detail});
    }
    void raise(Problem p) { report_.problems.push_back(p); }
    // Whether the baseline applies, saying why not for both of its problems otherwise.
    bool baselineApplies();
    void compareWithBaseline();
    void compareWithPrevious();

    const PictureCheck& check_;
    PictureReport report_;
    // Set by run before either comparison; levels_ covers all the rows taken, not just those
    // shared with another frame.
    Levels levels_;
    int rows_ = 0;
};

bool Judgement::baselineApplies() {
    // Records the same reason for blurred and moved and returns false, so that a caller can record
    // and leave in one statement.
    const auto skip = [this](NotJudgedReason reason, const QString& detail = {}) {
        notJudged(Problem::blurred, reason, detail);
        notJudged(Problem::moved, reason, detail);
        return false;
    };
    if (!check_.baseline) {
        return skip(NotJudgedReason::noBaseline);
    }
    const PictureFrame& baseline = *check_.baseline;
    // A baseline without recorded settings skips this test and is compared on size alone. Settings
    // go before size, so a frame that differs in both is reported for its settings.
    if (baseline.settings) {
        if (!check_.frame.settings) {
            return skip(NotJudgedReason::unknownSettings);
        }
        report_.settingDifferences =
            pictureSettingDifferences(*baseline.settings, *check_.frame.settings);
        if (!report_.settingDifferences.empty()) {
            return skip(NotJudgedReason::otherSettings,
                        differencesText(report_.settingDifferences));
        }
    }
    // Four rows are the least that pictureSimilarity can use, as it reduces pictures to blocks of
    // 4 x 4 pixels.
    const int common = std::min(rows_, rowsOf(baseline));
    if (!isGreyFrame(baseline.image) || baseline.image.width() != check_.frame.image.width() ||
        common < 4) {
        return skip(NotJudgedReason::otherSize, sizeText(check_.frame, baseline));
    }
    return true;
}

void Judgement::compareWithBaseline() {
    if (!baselineApplies()) {
        return;
    }
    const PictureFrame& baseline = *check_.baseline;
    // Both pictures are measured over the same rows. With 288 rows in the frame and 100 in the
    // baseline, the frame is measured again over its first 100; if the baseline has 288 or more,
    // the figures from run serve.
    const int common = std::min(rows_, rowsOf(baseline));
    const QRect area(0, 0, baseline.image.width(), common);
    const PictureMeasures base = measurePicture(baseline.image, area);
    // The frame's own figures over the rows the baseline holds too.
    const PictureMeasures mine =
        common == rows_ ? report_.measures : measurePicture(check_.frame.image, area);
    report_.similarity = pictureSimilarity(check_.frame.image, baseline.image, common);
    const auto focusBase = relativeFocus(base);
    const auto focusMine = relativeFocus(mine);
    // A baseline focus of zero would be a division by zero, so the ratio is then left empty.
    if (focusBase && focusMine && *focusBase > 0.0) {
        report_.focusRatio = *focusMine / *focusBase;
    }

    // The baseline is judged first, by the same thresholds as the frame. If both are dark, the
    // reason is therefore baselineUnusable with the detail "dark", not the frame's own darkness.
    const Levels baseLevels = judgeLevels(base, check_.thresholds);
    if (const auto why = baseLevels.reason()) {
        const QString detail = reasonInfo(*why).word;
        notJudged(Problem::blurred, NotJudgedReason::baselineUnusable, detail);
        notJudged(Problem::moved, NotJudgedReason::baselineUnusable, detail);
        return;
    }
    if (const auto why = levels_.reason()) {
        notJudged(Problem::blurred, *why);
        notJudged(Problem::moved, *why);
        return;
    }
    // No similarity counts as moved too: a picture can have enough contrast by pixel and still be
    // even once averaged into blocks. With a threshold of 0.6, a similarity of 0.4 raises moved
    // and leaves blurred unjudged, since the focus of two different views says nothing.
    const bool moved =
        !report_.similarity || *report_.similarity < check_.thresholds.movedSimilarity;
    if (moved) {
        notJudged(Problem::blurred, NotJudgedReason::moved);
    } else if (report_.focusRatio && *report_.focusRatio < check_.thresholds.blurredRatio) {
        raise(Problem::blurred);
    }
    if (moved) {
        raise(Problem::moved);
    }
}

void Judgement::compareWithPrevious() {
    if (!check_.previous) {
        notJudged(Problem::frozen, NotJudgedReason::noPrevious);
        return;
    }
    const PictureFrame& previous = *check_.previous;
    const int common = std::min(rows_, rowsOf(previous));
    // Empty when the widths differ, an image is not grey or there is no common row; each of these
    // is reported as otherSize.
    report_.change = pictureChange(check_.frame.image, previous.image, common);
    if (!report_.change) {
        notJudged(Problem::frozen, NotJudgedReason::otherSize, sizeText(check_.frame, previous));
        return;
    }
    // Flat does not stop this judgement, unlike the comparison with the baseline.
    if (levels_.dark || levels_.bright) {
        notJudged(Problem::frozen, levels_.dark ? NotJudgedReason::dark : NotJudgedReason::bright);
        return;
    }
    // The change is never negative, so a threshold of 0 keeps frozen from being raised.
    if (*report_.change < check_.thresholds.frozenChange) {
        raise(Problem::frozen);
    }
}

PictureReport Judgement::run() {
    const PictureFrame& frame = check_.frame;
    // Copied before anything can return early, so that even a report without measures shows the
    // settings.
    report_.settings = frame.settings;
    if (check_.baseline) {
        report_.baselineSettings = check_.baseline->settings;
    }
    rows_ = rowsOf(frame);
    report_.measures = measurePicture(frame.image, topRows(frame.image, frame.rows));
    // Both lists stay empty here, as for a frame without problems; only the empty area tells the
    // two apart.
    if (report_.measures.area.isEmpty()) {
        return report_;  // not a frame: nothing measured, nothing judged
    }
    levels_ = judgeLevels(report_.measures, check_.thresholds);
    if (levels_.dark) {
        raise(Problem::dark);
    }
    if (levels_.bright) {
        raise(Problem::bright);
    }
    if (levels_.flat) {
        raise(Problem::flat);
    } else if (levels_.dark || levels_.bright) {
        notJudged(Problem::flat, levels_.dark ? NotJudgedReason::dark : NotJudgedReason::bright);
    }
    compareWithBaseline();
    compareWithPrevious();
    // Both lists in the table's order, whatever order they were found in.
    std::sort(report_.problems.begin(), report_.problems.end());
    // NotJudged defines equality but no order, hence the comparison by problem.
    std::stable_sort(report_.notJudged.begin(), report_.notJudged.end(),
                     [](const NotJudged& a, const NotJudged& b) { return a.problem < b.problem; });
    return report_;
}

}  // namespace

QLatin1String notJudgedWord(NotJudgedReason reason) {
    return reasonInfo(reason).word;
}

QString notJudgedText(const NotJudged& item) {
    const QString text = messageText(kContext, reasonInfo(item.reason).text);
    // Reasons without a placeholder are returned as they are, because QString::arg warns when it
    // finds no place to fill.
    return text.contains(QLatin1String("%1")) ? text.arg(item.detail) : text;
}

// False means only that the problem was not raised; it may stand in notJudged instead.
bool PictureReport::has(Problem problem) const {
    return std::find(problems.begin(), problems.end(), problem) != problems.end();
}

QString PictureReport::problemWords() const {
    QStringList words;
    for (const Problem p : problems) {
        words << problemWord(p);
    }
    return words.join(QStringLiteral(", "));
}

std::span<const Setting> pictureSettings() {
    return kPictureSettings;
}

// The test runs one way: with exposure 3 alone in the baseline, a frame at exposure 5 and gain 2
// yields one difference, for exposure. A setting the baseline did not record is passed over.
std::vector<SettingDifference> pictureSettingDifferences(const SettingsProfile& baseline,
                                                         const SettingsProfile& frame) {
    std::vector<SettingDifference> out;
    for (const Setting s : kPictureSettings) {
        const SettingInfo& info = settingInfo(s);
        const auto wanted = profileValue(info, baseline);
        if (!wanted) {
            continue;
        }
        const auto found = profileValue(info, frame);
        if (found != wanted) {
            out.push_back(
                {info.name, profileValueText(settingJson(info, *wanted)),
                 found ? profileValueText(settingJson(info, *found)) : QStringLiteral("nothing")});
        }
    }
    return out;
}

PictureReport judgePicture(const PictureCheck& check) {
    return Judgement(check).run();
}

}  // namespace nocta
