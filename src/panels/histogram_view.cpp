#include "panels/histogram_view.h"

#include "panels/panel_locale.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace nocta {

namespace {
constexpr int kBarsHeight = 150;
constexpr int kMargin = 8;

QString percent(double share) {
    return HistogramView::tr("%1 %").arg(panelDecimal(100.0 * share, 2));
}
}  // namespace

HistogramView::HistogramView(QWidget* parent)
    : QWidget(parent, Qt::Tool),
      scope_(new QLabel(this)),
      summary_(new QLabel(this)),
      verdict_(new QLabel(this)),
      log_(new QCheckBox(tr("Логарифмическая шкала"), this)) {
    setObjectName(QStringLiteral("Histogram"));
    setWindowTitle(tr("Гистограмма"));
    scope_->setObjectName(QStringLiteral("HistogramScope"));
    summary_->setObjectName(QStringLiteral("HistogramSummary"));
    verdict_->setObjectName(QStringLiteral("HistogramVerdict"));
    log_->setObjectName(QStringLiteral("HistogramLog"));
    connect(log_, &QCheckBox::toggled, this, qOverload<>(&QWidget::update));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kBarsHeight + 2 * kMargin, kMargin, kMargin);
    layout->addWidget(log_);
    layout->addWidget(scope_);
    layout->addWidget(summary_);
    layout->addWidget(verdict_);
    // As wide as the bars at least, as large as its texts need, and never resized by hand.
    layout->addSpacerItem(new QSpacerItem(256, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setStats({});
}

void HistogramView::setStats(const FrameStats& stats, bool ofRegion) {
    stats_ = stats;
    ofRegion_ = ofRegion;
    // The texts are built from stats_ and ofRegion_, so both must be stored before this.
    scope_->setText(scope());
    summary_->setText(summary());
    update();
}

void HistogramView::setPicture(const PictureMeasures& measures, const PictureReport& frame) {
    measures_ = measures;
    frame_ = frame;
    summary_->setText(summary());
    verdict_->setText(verdict());
}

bool HistogramView::logScale() const {
    return log_->isChecked();
}

void HistogramView::setLogScale(bool on) {
    log_->setChecked(on);
}

QString HistogramView::scope() const {
    const QRect a = stats_.area;
    if (!ofRegion_) {
        return tr("весь кадр, %1 × %2").arg(a.width()).arg(a.height());
    }
    return tr("область %1 × %2 от (%3, %4)").arg(a.width()).arg(a.height()).arg(a.x()).arg(a.y());
}

QString HistogramView::summary() const {
    return tr("мин %1  макс %2  среднее %3  контраст %4\nу чёрного (0–15): %5   "
              "у белого (240–255): %6\nрезкость %7")
        .arg(stats_.min)
        .arg(stats_.max)
        .arg(panelDecimal(measures_.mean, 1), panelDecimal(measures_.contrast, 1),
             percent(measures_.nearBlack), percent(measures_.nearWhite),
             panelDecimal(measures_.focus, 2));
}

QString HistogramView::verdict() const {
    if (frame_.measures.area.isEmpty()) {
        return {};
    }
    if (frame_.problems.empty()) {
        return tr("Оценка кадра: без замечаний");
    }
    QStringList lines;
    for (const Problem p : frame_.problems) {
        lines << QStringLiteral("%1 — %2").arg(problemWord(p), problemMeaning(p));
    }
    return tr("Оценка кадра: %1").arg(lines.join(QStringLiteral("\n")));
}

// The level indexes the bins unchecked, so it must lie in 0..255.
int HistogramView::barHeight(int g) const {
    const int top = *std::max_element(stats_.bins.begin(), stats_.bins.end());
    const int n = stats_.bins[static_cast<std::size_t>(g)];
    if (top == 0 || n == 0) {
        return 0;
    }
    if (logScale()) {
        // A single pixel still shows as a bar: log(1 + n) is above 0 for every n >= 1.
        const double h = kBarsHeight * std::log1p(n) / std::log1p(top);
        return std::max(1, static_cast<int>(std::lround(h)));
    }
    // The wide type keeps n × 150 from overflowing an int above some 14 million pixels. The
    // division rounds down, so with a top of 200 a single pixel gets no bar here, but 20 pixels on
    // the logarithmic scale.
    return static_cast<int>(static_cast<long long>(n) * kBarsHeight / top);
}

void HistogramView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area(kMargin, kMargin, 256, kBarsHeight);
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    for (int g = 0; g < 256; ++g) {
        if (const int h = barHeight(g); h > 0) {
            // Both end points are drawn, hence the + 1: a full bar of 150 runs from y 157 up to y
            // 8, the top of the area.
            painter.drawLine(area.left() + g, area.bottom(), area.left() + g,
                             area.bottom() - h + 1);
        }
    }
    painter.setPen(Qt::gray);
    // drawRect reaches one pixel past the rectangle's width and height, so this frame lies just
    // outside the bars on all four sides.
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
}

}  // namespace nocta
