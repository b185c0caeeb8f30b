#pragma once

#include "capture/frame_stats.h"

#include <QWidget>

class QLabel;

namespace nocta {

// The grey-level histogram of a frame: 256 bars, and the minimum, maximum and mean below.
class HistogramView : public QWidget {
    Q_OBJECT

public:
    explicit HistogramView(QWidget* parent = nullptr);

    void setStats(const FrameStats& stats);
    const FrameStats& stats() const { return stats_; }
    // "min 12  max 240  mean 127.4"
    QString summary() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameStats stats_;
    QLabel* summary_;
};

}  // namespace nocta
