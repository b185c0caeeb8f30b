/*
 * Shows the grey levels of one row or column of a frame as a plot with a short summary. The view
 * holds a pointer to a frame it does not own; refresh() reads the chosen line into levels_,
 * rewrites the summary and asks the plot to repaint. The plot points at that same vector, so new
 * levels need no handing over. Lines picked in the window's own controls are announced through
 * lineChanged, while setLine() moves the controls silently. The index range depends on both the
 * frame and the axis, so it is set again before a refresh whenever either changes.
 */
#include "panels/profile_view.h"

#include "panels/panel_locale.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace nocta {

// The levels as a line over a grid: grey 0 at the bottom, 255 at the top, the line's first pixel
// on the left.
class ProfilePlot : public QWidget {
public:
    explicit ProfilePlot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ProfilePlot"));
        setMinimumSize(320, 160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Keeps the pointer, not a copy: the vector must stay in place as long as the plot can paint,
    // and whoever changes its contents must call update().
    void setLevels(const std::vector<int>* levels) {
        levels_ = levels;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const int labels = fontMetrics().horizontalAdvance(QStringLiteral("255")) + 6;
        const int text = fontMetrics().height();
        // The left margin holds the grey labels, the bottom one the pixel numbers. Half a text
        // line stays free on top because the label 255 is centred on the topmost grid line.
        const QRect area = rect().adjusted(labels, text / 2, -8, -text - 4);
        painter.fillRect(area, Qt::white);
        for (const int g : {0, 64, 128, 192, 255}) {
            // Height less one makes 255 land on the area's first pixel row and 0 on its last. With
            // a height of 201, grey 128 lies 128 * 200 / 255 = 100 pixels above the bottom.
            const int y = area.bottom() - g * (area.height() - 1) / 255;
            painter.setPen(QColor(220, 220, 220));
            painter.drawLine(area.left(), y, area.right(), y);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(0, y - text / 2, labels - 4, text),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(g));
        }
        if (!levels_ || levels_->empty()) {
            return;
        }
        const int n = static_cast<int>(levels_->size());
        painter.drawText(QRect(area.left(), area.bottom() + 2, 60, text),
                         Qt::AlignLeft | Qt::AlignTop, QStringLiteral("0"));
        painter.drawText(QRect(area.right() - 60, area.bottom() + 2, 61, text),
                         Qt::AlignRight | Qt::AlignTop, QString::number(n - 1));
        QPolygonF line;
        line.reserve(n);
        // Spreads the points so that the first is on the left edge and the last on the right one.
        // A single pixel has no gap to divide by, hence the zero.
        const double step = n > 1 ? (area.width() - 1) / double(n - 1) : 0.0;
        for (int i = 0; i < n; ++i) {
            line << QPointF(area.left() + i * step,
                            area.bottom() - (*levels_)[i] * (area.height() - 1) / 255.0);
        }
        painter.setPen(QPen(Qt::black, 0));
        painter.drawPolyline(line);
    }

private:
    const std::vector<int>* levels_ = nullptr;
};

ProfileView::ProfileView(QWidget* parent)
    : QWidget(parent, Qt::Tool),
      axis_(new QComboBox(this)),
      index_(new QSpinBox(this)),
      summary_(new QLabel(this)),
      plot_(new ProfilePlot(this)) {
    setObjectName(QStringLiteral("Profile"));
    setWindowTitle(tr("Профиль"));
    axis_->setObjectName(QStringLiteral("ProfileAxis"));
    axis_->addItem(tr("Строка"));
    axis_->addItem(tr("Столбец"));
    index_->setObjectName(QStringLiteral("ProfileIndex"));
    summary_->setObjectName(QStringLiteral("ProfileSummary"));

    auto* top = new QHBoxLayout;
    top->addWidget(axis_);
    top->addWidget(index_);
    top->addSpacing(12);
    top->addWidget(summary_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(plot_, 1);
    plot_->setLevels(&levels_);
    resize(780, 260);

    connect(axis_, &QComboBox::activated, this, [this] {
        // A row number may not exist among the columns, so the range is corrected before the line
        // is read. The spin box stays silent if its value still fits, so the refresh and the
        // signal are also needed here.
        limitIndex();
        refresh();
        emit lineChanged(axis(), index());
    });
    connect(index_, &QSpinBox::valueChanged, this, [this] {
        refresh();
        emit lineChanged(axis(), index());
    });
}

void ProfileView::setFrame(const QImage* frame) {
    frame_ = frame;
    limitIndex();
    refresh();
}

void ProfileView::setLine(ProfileAxis axis, int index) {
    // Both controls are blocked so that a line set by the program does not come back as
    // lineChanged; refresh() is called directly instead.
    const QSignalBlocker quietAxis(axis_);
    const QSignalBlocker quietIndex(index_);
    axis_->setCurrentIndex(axis == ProfileAxis::Row ? 0 : 1);
    // The range must suit the new axis before the value is set, since the spin box forces a value
    // into its current range.
    limitIndex();
    index_->setValue(index);
    refresh();
}

ProfileAxis ProfileView::axis() const {
    return axis_->currentIndex() == 0 ? ProfileAxis::Row : ProfileAxis::Column;
}

int ProfileView::index() const {
    return index_->value();
}

void ProfileView::limitIndex() {
    const int lines = !frame_ ? 0 : axis() == ProfileAxis::Row ? frame_->height() : frame_->width();
    // Lines count from 0, so a frame 576 high gives rows 0 to 575. Without a frame, the maximum is
    // held at 0 instead of -1.
    index_->setRange(0, std::max(0, lines - 1));
}

void ProfileView::refresh() {
    levels_ = frame_ ? lineProfile(*frame_, axis(), index()) : std::vector<int>{};
    summary_->setText(summary());
    plot_->update();
}

void ProfileView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit hidden();
}

QString ProfileView::summary() const {
    // With no levels there is no minimum to dereference and no count to divide by.
    if (levels_.empty()) {
        return {};
    }
    const auto [lo, hi] = std::minmax_element(levels_.begin(), levels_.end());
    // The 0.0 makes the sum a double, so the fraction survives: levels 10, 20 and 25 give 55 / 3,
    // shown with one decimal as 18.3 or 18,3.
    const double mean = std::accumulate(levels_.begin(), levels_.end(), 0.0) / levels_.size();
    return tr("%1 пикс.: мин %2  макс %3  среднее %4")
        .arg(levels_.size())
        .arg(*lo)
        .arg(*hi)
        .arg(panelDecimal(mean, 1));
}

}  // namespace nocta
