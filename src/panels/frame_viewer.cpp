#include "panels/frame_viewer.h"

#include "capture/frame_export.h"
#include "capture/frame_stats.h"
#include "panels/frame_view.h"
#include "panels/histogram_view.h"
#include "ui_form3.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace nocta {

namespace {
// The image sits 6, 8 from the client area's corner, 7 and 4 short of its far edges.
constexpr int kLeft = 6;
constexpr int kTop = 8;
constexpr int kRightMargin = 7;
constexpr int kBottomMargin = 4;
// A histogram of a frame still arriving is brought up to date this often, not per block.
constexpr int kHistogramDelayMs = 150;
}  // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Tool), ui_(std::make_unique<Ui::TForm3>()), image_(makeGreyFrame()) {
    ui_->setupUi(this);
    // Client area of the 773 x 334 tool window, placed by its frame's corner.
    resize(765, 300);
    move(471, 477);
    FormCreate();
    createTools();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate() {
    setWindowTitle(QStringLiteral("  Nocta.BMP"));
    // Nothing is converted for the screen until the viewer is shown and painted.
    ui_->Image1->setFrame(&image_);
}

void TForm3::createTools() {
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

    probe_ = new QLabel(this);
    probe_->setObjectName(QStringLiteral("ProbeLabel"));
    probe_->setAutoFillBackground(true);
    probe_->setMargin(2);
    probe_->hide();
    connect(view, &FrameView::probed, this, [this](QPoint pixel, int grey) {
        probe_->setText(
            QStringLiteral("x %1  y %2  grey %3").arg(pixel.x()).arg(pixel.y()).arg(grey));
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
    histogramDue_ = new QTimer(this);
    histogramDue_->setSingleShot(true);
    histogramDue_->setInterval(kHistogramDelayMs);
    connect(histogramDue_, &QTimer::timeout, this,
            [this] { histogram_->setStats(frameStats(image_)); });

    const auto addTool = [this](const QString& text, const QList<QKeySequence>& keys,
                                auto handler) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    addTool(QStringLiteral("Сохранить как…"), {QKeySequence(Qt::CTRL | Qt::Key_S)},
            [this] { askAndSave(); });
    addTool(QStringLiteral("Увеличить"), {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)},
            [this] { setZoom(zoom() + 1); });
    addTool(QStringLiteral("Уменьшить"), {QKeySequence(Qt::Key_Minus)},
            [this] { setZoom(zoom() - 1); });
    addTool(QStringLiteral("Гистограмма"), {QKeySequence(Qt::Key_H)},
            [this] { toggleHistogram(); });
    setContextMenuPolicy(Qt::ActionsContextMenu);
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
    if (histogram_->isVisible() && !histogramDue_->isActive()) {
        histogramDue_->start();
    }
}

int TForm3::zoom() const {
    return ui_->Image1->zoom();
}

void TForm3::setZoom(int zoom) {
    FrameView* view = ui_->Image1;
    QScrollBar* h = area_->horizontalScrollBar();
    QScrollBar* v = area_->verticalScrollBar();
    // Keep the frame pixel at the middle of the view in the middle.
    const QSize seen = area_->viewport()->size();
    const double cx = (h->value() + seen.width() / 2.0) / view->zoom();
    const double cy = (v->value() + seen.height() / 2.0) / view->zoom();
    view->setZoom(zoom);
    h->setValue(static_cast<int>(cx * view->zoom() - seen.width() / 2.0));
    v->setValue(static_cast<int>(cy * view->zoom() - seen.height() / 2.0));
    probe_->hide();
}

QString TForm3::probeText() const {
    return probe_->isVisible() ? probe_->text() : QString();
}

void TForm3::toggleHistogram() {
    if (histogram_->isVisible()) {
        histogram_->hide();
        return;
    }
    histogram_->setStats(frameStats(image_));
    histogram_->move(frameGeometry().topRight() + QPoint(4, 0));
    histogram_->show();
}

bool TForm3::saveAs(const QString& path) {
    QString savedAs;
    QString error;
    if (!exportFrame(image_, path, savedAs, error)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Cannot create file %1").arg(savedAs), QMessageBox::Ok,
                        this);
        box.setInformativeText(error);
        box.exec();
        return false;
    }
    return true;
}

void TForm3::askAndSave() {
    QString filter;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить как…"), QStringLiteral("Nocta.png"),
        QStringLiteral("PNG (*.png);;BMP (*.bmp)"), &filter);
    if (path.isEmpty()) {
        return;
    }
    // A name typed without an extension takes the chosen type's.
    QString target = path;
    if (QFileInfo(path).suffix().isEmpty()) {
        target += filter.startsWith(QStringLiteral("BMP")) ? QStringLiteral(".bmp")
                                                           : QStringLiteral(".png");
    }
    saveAs(target);
}

void TForm3::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (area_) {
        area_->setGeometry(kLeft, kTop, std::max(0, width() - kLeft - kRightMargin),
                           std::max(0, height() - kTop - kBottomMargin));
    }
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

}  // namespace nocta
