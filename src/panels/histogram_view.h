#pragma once

#include "capture/frame_stats.h"
#include "picture/picture_check.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace nocta {

// The grey-level histogram of a frame or of a region of it: 256 bars (on a linear or a
// logarithmic scale, which shows the rare levels too), and below them which pixels were counted,
// their minimum and maximum and the picture's measures (mean, contrast, the shares near black
// and near white, focus), then the whole frame's judgement: its problems by their words.
class HistogramView : public QWidget {
    Q_OBJECT

public:
    explicit HistogramView(QWidget* parent = nullptr);

    // `ofRegion`: the figures are of a region the operator drew, not of the whole frame.
    void setStats(const FrameStats& stats, bool ofRegion = false);
    const FrameStats& stats() const { return stats_; }
    // The measures of the same pixels, and the judgement of the whole frame.
    void setPicture(const PictureMeasures& measures, const PictureReport& frame);
    bool logScale() const;
    void setLogScale(bool on);
    // "мин 12  макс 240  среднее 127,4  контраст 12,3", the shares near black and near white,
    // and the focus, a line each.
    QString summary() const;
    // "Оценка кадра: без замечаний", or the problems with their meanings, one a line.
    QString verdict() const;
    // Which pixels were counted: the whole frame, or a region.
    QString scope() const;
    // The height, in pixels, of the bar of grey level g as drawn.
    int barHeight(int g) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameStats stats_;
    PictureMeasures measures_;
    PictureReport frame_;
    bool ofRegion_ = false;
    QLabel* scope_;
    QLabel* summary_;
    QLabel* verdict_;
    QCheckBox* log_;
};

}  // namespace nocta
