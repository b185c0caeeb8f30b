// The frame download: the button, the frame counter, the viewer and the image file; and the
// series of downloads that "Серия кадров…" makes.
#include "panels/main_window.h"

#include "capture/bmp_file.h"
#include "panels/frame_series_window.h"
#include "panels/frame_viewer.h"
#include "panels/timers.h"
#include "panels/window_placement.h"
#include "session/frame_download.h"
#include "ui_form1.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace nocta {

namespace {
constexpr int kFramesPerAddress = 10;
const char* const kIdleCaption = QT_TRANSLATE_NOOP("nocta::TForm1", "Загрузить кадр");
const char* const kRunningCaption = QT_TRANSLATE_NOOP("nocta::TForm1", "Загрузка стоп");
}  // namespace

void TForm1::Button5Click() {
    if (Loading) {
        Loading = false;  // the running download stops after the read under way
        return;
    }
    // Refused when pressed inside a line test's pump.
    if (const auto line = beginAt(*ui_->Button5)) {
        takeFrame(line, false);
    }
}

FrameTaken TForm1::takeFrame(const LineSession::Running& line, bool forSeries) {
    FrameTaken taken;
    TForm3* viewer = panels_.viewer;
    if (!viewer) {
        taken.portClosed = true;
        return taken;
    }
    if (!line) {
        taken.label = tr(kLineBusyText);
        return taken;
    }
    Loading = true;
    if (frameCounter_ == kFramesPerAddress) {
        frameCounter_ = 0;
    }
    ++frameCounter_;
    viewer->setWindowTitle(
        QStringLiteral("  Nocta_A%1_%2.BMP").arg(spinValue(*ui_->SpinEdit1)).arg(frameCounter_));
    if (!viewer->isVisible()) {
        viewer->show();
        viewer->raise();
    }
    QPushButton& button = *ui_->Button5;
    button.setText(tr(kRunningCaption));
    taken.address = spinValue(*ui_->SpinEdit1);
    if (!session_.linkOpen()) {
        arm(*Timer2);
        Loading = false;
        button.setText(tr(kIdleCaption));
        taken.portClosed = true;
        return taken;
    }

    DownloadHooks hooks;
    static_cast<TransactionHooks&>(hooks) = windowHooks();
    hooks.stopRequested = [this] { return !Loading; };
    hooks.paint = [viewer](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
        viewer->paintBlock(firstRow, pixels);
    };
    hooks.buttonCaption = [&button](const QString& caption) { button.setText(caption); };
    const DownloadOutcome outcome = runFrameDownload(
        line,
        [this, &taken] {
            const Addressing now = addressing();
            taken.address = now.address;  // the camera the frame comes from
            return now;
        },
        [this] { return ui_->TrackBar9->value(); }, hooks);
    keepLastLabel();

    Loading = false;
    button.setText(tr(kIdleCaption));
    // The label keeps its words ("ERROR--- Line 16"); where the camera stopped is told beside
    // them, on the label itself.
    if (QString why = downloadStallText(outcome); !why.isEmpty()) {
        why[0] = why[0].toUpper();
        ui_->COMLabel->setToolTip(why);
    }
    // Closed is also the port going away mid-frame: only the program's end ends a series.
    taken.closed = session_.closing();
    taken.portClosed = outcome.end == DownloadEnd::Closed && !taken.closed;
    taken.whole = outcome.end == DownloadEnd::Complete;
    taken.stopped = outcome.end == DownloadEnd::Stopped;
    taken.label = ui_->COMLabel->text();
    if (outcome.keep()) {
        QString name;
        QString error;
        if (!saveFrame(*viewer, name, error)) {
            if (forSeries) {
                taken.fileError = tr("%1 не записан: %2").arg(name, error);
            } else {
                QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                                QStringLiteral("Cannot create file %1").arg(name), QMessageBox::Ok,
                                this);
                box.setInformativeText(error);
                box.exec();
            }
        }
    }
    if (taken.whole) {
        taken.frame = viewer->image();
    }
    return taken;
}

// The file is named after the address and the counter as they are when the download ends.
bool TForm1::saveFrame(const TForm3& viewer, QString& name, QString& error) {
    name = QStringLiteral("Nocta_A%1_%2.bmp").arg(spinValue(*ui_->SpinEdit1)).arg(frameCounter_);
    return saveGreyBmp(viewer.image(), name, error);
}

bool TForm1::frameMustWait() const {
    // A press holds the line until its file is written and told about.
    return session_.transactionRunning() || QApplication::activeModalWidget() != nullptr;
}

FrameSeriesWindow& TForm1::frameSeries() {
    if (!frameSeries_) {
        SeriesCamera camera;
        camera.mustWait = [this] { return frameMustWait(); };
        // Asked for only when mustWait says the line is free.
        camera.take = [this] { return takeFrame(session_.begin(), true); };
        camera.stopFrame = [this] { Loading = false; };
        // Its own window, which goes with the main window.
        frameSeries_ = new FrameSeriesWindow(std::move(camera), AppDir, this);
        keepOnScreen(*frameSeries_);
    }
    return *frameSeries_;
}

void TForm1::showFrameSeries() {
    FrameSeriesWindow& series = frameSeries();
    if (!series.isVisible()) {
        // Beside the main window, where the download button is in sight.
        series.move(besidePosition(series.frameGeometry().size(), frameGeometry(),
                                   availableArea(*this, frameGeometry()), 4));
    }
    series.show();
    series.raise();
    series.activateWindow();
}

}  // namespace nocta
