#pragma once

#include "capture/frame_stats.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace nocta {

// The grey-level histogram of a frame or of a region of it: 256 bars (on a linear or a
// logarithmic scale, which shows the rare levels too), and below them which pixels were counted,
// the minimum, maximum, mean and standard deviation, and the pixels clipped at 0 and at 255.
class HistogramView : public QWidget {
    Q_OBJECT

public:
    explicit HistogramView(QWidget* parent = nullptr);

    // `ofRegion`: the figures are of a region the operator drew, not of the whole frame.
    void setStats(const FrameStats& stats, bool ofRegion = false);
    const FrameStats& stats() const { return stats_; }
    bool logScale() const;
    void setLogScale(bool on);
    // "мин 12  макс 240  среднее 127,4  СКО 12,3" and the clipped pixels, a line each.
    QString summary() const;
    // Which pixels were counted: the whole frame, or a region.
    QString scope() const;
    // The height, in pixels, of the bar of grey level g as drawn.
    int barHeight(int g) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameStats stats_;
    bool ofRegion_ = false;
    QLabel* scope_;
    QLabel* summary_;
    QCheckBox* log_;
};

}  // namespace nocta
