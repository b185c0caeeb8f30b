#include "panels/frame_viewer.h"

#include "panels/frame_view.h"
#include "panels/histogram_view.h"
#include "panels/panel_locale.h"
#include "panels/profile_view.h"
#include "panels/user_settings.h"
#include "panels/window_placement.h"
#include "ui_form3.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace nocta {

namespace {
// The image sits 6, 8 from the client area's corner, 7 and 4 short of its far edges.
constexpr int kLeft = 6;
constexpr int kTop = 8;
constexpr int kRightMargin = 7;
constexpr int kBottomMargin = 4;
// A histogram, profile or stretch of a frame still arriving is brought up to date this often,
// not per block.
constexpr int kAnalysisDelayMs = 150;

const QString kAspectKey = QStringLiteral("viewer/aspectCorrected");
}  // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Tool), ui_(std::make_unique<Ui::TForm3>()), image_(makeGreyFrame()) {
    ui_->setupUi(this);
    // Client area of the 773 x 334 tool window, placed by its frame's corner.
    resize(765, 300);
    move(471, 477);
    FormCreate();
    createView();
    createTools();
}

// A window of its own, not a tool window of the viewer it came from: Qt keeps a tool window's
// parent's shortcuts working while the tool window is active, and the two viewers' equal keys
// would then cancel each other out as ambiguous.
TForm3::TForm3(QImage frame, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TForm3>()), image_(std::move(frame)) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    ui_->Image1->setFrame(&image_);
    createView();
    createTools();
    // As wide as the frame, and wide enough for its caption and the line under it.
    constexpr int kMinWidth = 320;
    resize(std::max(kMinWidth, kLeft + ui_->Image1->width() + kRightMargin), height());
    fitHeightToView();
    keepOnScreen(*this);
}

TForm3::~TForm3() = default;

void TForm3::FormCreate() {
    setWindowTitle(QStringLiteral("  Nocta.BMP"));
    // Nothing is converted for the screen until the viewer is shown and painted.
    ui_->Image1->setFrame(&image_);
}

void TForm3::createView() {
    // The image goes into a frameless scroll area of its own size, so at 1x it looks and sits
    // exactly as before, and scroll bars appear only once it is enlarged.
    FrameView* view = ui_->Image1;
    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("ImageArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setBackgroundRole(QPalette::Dark);
    area_->setGeometry(view->geometry());
    area_->setWidget(view);
    area_->viewport()->installEventFilter(this);

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("ViewerInfo"));
    info_->hide();

    probe_ = new QLabel(this);
    probe_->setObjectName(QStringLiteral("ProbeLabel"));
    probe_->setAutoFillBackground(true);
    probe_->setMargin(2);
    probe_->hide();
    connect(view, &FrameView::probed, this, [this](QPoint pixel, int grey) {
        lastPixel_ = pixel;
        probe_->setText(tr("x %1  y %2  яркость %3").arg(pixel.x()).arg(pixel.y()).arg(grey));
        probe_->adjustSize();
        probe_->move(area_->x(), area_->geometry().bottom() + 1 - probe_->height() -
                                     (area_->horizontalScrollBar()->isVisible()
                                          ? area_->horizontalScrollBar()->height()
                                          : 0));
        probe_->show();
        probe_->raise();
    });
    connect(view, &FrameView::probeLeft, this, [this] {
        probe_->clear();
        probe_->hide();
    });

    histogram_ = new HistogramView(this);
    keepOnScreen(*histogram_);
    profile_ = new ProfileView(this);
    profile_->setFrame(&image_);
    keepOnScreen(*profile_);
    analysisDue_ = new QTimer(this);
    analysisDue_->setSingleShot(true);
    analysisDue_->setInterval(kAnalysisDelayMs);
    connect(analysisDue_, &QTimer::timeout, this, &TForm3::refreshAnalysis);

    // A region is dragged with the left button; a click without dragging lets it go and, while
    // the profile shows, moves the profile's line there.
    connect(view, &FrameView::regionDragged, this, [this](QRect region) {
        if (!histogram_->isVisible()) {
            toggleHistogram();
        }
        setRegion(region);
    });
    connect(view, &FrameView::pixelClicked, this, [this](QPoint pixel) {
        setRegion({});
        if (profile_->isVisible()) {
            showProfile(profile_->axis(),
                        profile_->axis() == ProfileAxis::Row ? pixel.y() : pixel.x());
        }
    });
    connect(profile_, &ProfileView::lineChanged, this, [this](ProfileAxis axis, int index) {
        ui_->Image1->setProfileLine(FrameView::ProfileLine{axis, index});
    });
    connect(profile_, &ProfileView::hidden, this,
            [this] { ui_->Image1->setProfileLine(std::nullopt); });

    if (userSettings()->value(kAspectKey, false).toBool()) {
        showAspectCorrected(true);
    }
}

void TForm3::refreshImage() {
    ui_->Image1->update();
    frameChanged();
}

void TForm3::paintBlock(int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
    nocta::paintBlock(image_, firstRow, pixels);
    ui_->Image1->rowsChanged(firstRow, kBlockRows);
    frameChanged();
}

void TForm3::frameChanged() {
    const bool following = histogram_->isVisible() || profile_->isVisible() || stretched_;
    if (following && !analysisDue_->isActive()) {
        analysisDue_->start();
    }
}

void TForm3::refreshAnalysis() {
    if (histogram_->isVisible()) {
        showFigures();
    }
    if (profile_->isVisible()) {
        profile_->refresh();
    }
    if (stretched_) {
        stretchShown_ = stretchRange(frameStats(image_, region_), stretchClip_);
        ui_->Image1->setShades(stretchLevels(stretchShown_));
    } else {
        ui_->Image1->setShades(std::nullopt);
    }
    updateInfo();
}

int TForm3::zoom() const {
    return ui_->Image1->zoom();
}

double TForm3::scale() const {
    return ui_->Image1->scale();
}

void TForm3::setZoom(int zoom) {
    fit_ = false;
    setScaleKeepingCentre(std::clamp(zoom, FrameView::kMinZoom, FrameView::kMaxZoom));
}

void TForm3::fitToWindow() {
    fit_ = true;
    layoutArea();
}

void TForm3::setScaleKeepingCentre(double scale) {
    FrameView* view = ui_->Image1;
    QScrollBar* h = area_->horizontalScrollBar();
    QScrollBar* v = area_->verticalScrollBar();
    // Keep the frame pixel at the middle of the view in the middle.
    const QSize seen = area_->viewport()->size();
    const double cx = (h->value() + seen.width() / 2.0) / view->scale();
    const double cy = (v->value() + seen.height() / 2.0) / view->verticalScale();
    view->setScale(scale);
    h->setValue(static_cast<int>(cx * view->scale() - seen.width() / 2.0));
    v->setValue(static_cast<int>(cy * view->verticalScale() - seen.height() / 2.0));
    probe_->hide();
    updateInfo();
}

bool TForm3::aspectCorrected() const {
    return ui_->Image1->aspectCorrected();
}

void TForm3::setAspectCorrected(bool on) {
    if (on != aspectCorrected()) {
        userSettings()->setValue(kAspectKey, on);
        showAspectCorrected(on);
    }
}

void TForm3::showAspectCorrected(bool on) {
    ui_->Image1->setAspectCorrected(on);
    if (fit_) {
        layoutArea();
    } else {
        fitHeightToView();
    }
    updateInfo();
}

void TForm3::setStretched(bool on) {
    stretched_ = on;
    refreshAnalysis();
}

void TForm3::setStretchClip(double clip) {
    stretchClip_ = std::clamp(clip, 0.0, 0.5);
    stretched_ = true;
    refreshAnalysis();
}

void TForm3::setRegion(QRect region) {
    region = region.isEmpty() ? QRect() : region & image_.rect();
    if (region == region_) {
        return;
    }
    region_ = region;
    ui_->Image1->setRegion(region_);
    refreshAnalysis();
}

QString TForm3::probeText() const {
    return probe_->isVisible() ? probe_->text() : QString();
}

QString TForm3::infoText() const {
    QStringList parts;
    if (!note_.isEmpty()) {
        parts << note_;
    }
    const double across = ui_->Image1->scale();
    if (fit_ || across != 1.0) {
        parts << tr("масштаб %1 %").arg(std::lround(across * 100)) +
                     (fit_ ? tr(" (по окну)") : QString());
    }
    if (aspectCorrected()) {
        parts << tr("строки ×2");
    }
    if (stretched_) {
        parts << tr("контраст %1..%2 (%3)")
                     .arg(stretchShown_.low)
                     .arg(stretchShown_.high)
                     .arg(stretchClip_ > 0 ? QStringLiteral("%1–%2 %").arg(
                                                 panelDecimal(100 * stretchClip_, 1),
                                                 panelDecimal(100 - 100 * stretchClip_, 1))
                                           : tr("мин–макс"));
    }
    if (!region_.isEmpty()) {
        parts << tr("область %1 × %2 от (%3, %4)")
                     .arg(region_.width())
                     .arg(region_.height())
                     .arg(region_.x())
                     .arg(region_.y());
    }
    return parts.join(QStringLiteral("   "));
}

void TForm3::updateInfo() {
    const QString text = infoText();
    info_->setText(text);
    info_->setToolTip(text);
    emit displayChanged();
    const bool show = !text.isEmpty();
    if (show == info_->isVisibleTo(this)) {
        return;
    }
    // The line goes below the picture, and the window grows by it, so the picture keeps its
    // room; shown as it is, the viewer looks exactly as it always did.
    info_->setVisible(show);
    const int line = info_->sizeHint().height();
    resize(width(), height() + (show ? line : -line));
    layoutArea();
}

void TForm3::fitHeightToView() {
    int wanted = kTop + ui_->Image1->height() + kBottomMargin +
                 (info_->isVisibleTo(this) ? info_->sizeHint().height() : 0);
    // As tall as the picture needs, and no taller than the screen has room for.
    const QRect frame = frameGeometry();
    const QRect room = availableArea(*this, frame);
    if (!room.isEmpty()) {
        wanted = std::min(wanted, room.height() - (frame.height() - height()));
    }
    resize(width(), std::max(wanted, kTop + kBottomMargin + 32));
    if (isVisible()) {
        moveOnScreen(*this);
    }
}

void TForm3::layoutArea() {
    if (!area_) {
        return;
    }
    const int line = info_->isVisibleTo(this) ? info_->sizeHint().height() : 0;
    const int width = std::max(0, this->width() - kLeft - kRightMargin);
    const int height = std::max(0, this->height() - kTop - kBottomMargin - line);
    area_->setGeometry(kLeft, kTop, width, height);
    info_->setGeometry(kLeft, kTop + height, width, line);
    if (fit_ && width > 0 && height > 0) {
        FrameView* view = ui_->Image1;
        const double down = view->aspectCorrected() ? 2.0 : 1.0;
        view->setScale(std::min(width / double(image_.width()), height / (down * image_.height())));
        updateInfo();
    }
}

void TForm3::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutArea();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched == area_->viewport()) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            const int steps = wheel->angleDelta().y() / 120;
            if (steps != 0) {
                setZoom(zoom() + steps);
            }
            return true;  // Ctrl+wheel zooms; it does not scroll as well
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString TForm3::settingsPath() {
    return userSettings()->fileName();
}

}  // namespace nocta
