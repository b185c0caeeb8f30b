#include "panels/histogram_view.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace nocta {

namespace {
constexpr int kBarsHeight = 150;
constexpr int kMargin = 8;
}  // namespace

HistogramView::HistogramView(QWidget* parent)
    : QWidget(parent, Qt::Tool), summary_(new QLabel(this)) {
    setObjectName(QStringLiteral("Histogram"));
    setWindowTitle(QStringLiteral("Гистограмма"));
    summary_->setObjectName(QStringLiteral("HistogramSummary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kBarsHeight + 2 * kMargin, kMargin, kMargin);
    layout->addWidget(summary_);
    setFixedSize(256 + 2 * kMargin, kBarsHeight + 3 * kMargin + summary_->sizeHint().height() + 4);
}

void HistogramView::setStats(const FrameStats& stats) {
    stats_ = stats;
    summary_->setText(summary());
    update();
}

QString HistogramView::summary() const {
    return QStringLiteral("min %1  max %2  mean %3")
        .arg(stats_.min)
        .arg(stats_.max)
        .arg(stats_.mean, 0, 'f', 1);
}

void HistogramView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area(kMargin, kMargin, 256, kBarsHeight);
    painter.fillRect(area, Qt::white);
    const int top = *std::max_element(stats_.bins.begin(), stats_.bins.end());
    if (top == 0) {
        return;
    }
    painter.setPen(Qt::black);
    for (int g = 0; g < 256; ++g) {
        const int h = static_cast<int>(static_cast<long long>(stats_.bins[g]) * kBarsHeight / top);
        if (h > 0) {
            painter.drawLine(area.left() + g, area.bottom(), area.left() + g,
                             area.bottom() - h + 1);
        }
    }
    painter.setPen(Qt::gray);
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
}

}  // namespace nocta
