// The frame download: the button, the frame counter, the viewer and the image file.
#include "panels/main_window.h"

#include "capture/bmp_file.h"
#include "panels/frame_viewer.h"
#include "panels/timers.h"
#include "session/frame_download.h"
#include "ui_form1.h"

#include <QMessageBox>
#include <QTimer>

namespace nocta {

namespace {
constexpr int kFramesPerAddress = 10;
const QString kIdleCaption = QStringLiteral("Загрузить кадр");
const QString kRunningCaption = QStringLiteral("Загрузка стоп");
}  // namespace

void TForm1::Button5Click() {
    if (Loading) {
        Loading = false;  // the running download stops after the read under way
        return;
    }
    if (refuseWhileBusy(*ui_->Button5)) {
        return;  // pressed inside a line test's pump
    }
    TForm3* viewer = panels_.viewer;
    if (!viewer) {
        return;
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
    button.setText(kRunningCaption);
    if (!session_.linkOpen()) {
        arm(*Timer2);
        Loading = false;
        button.setText(kIdleCaption);
        return;
    }

    DownloadHooks hooks;
    static_cast<TransactionHooks&>(hooks) = windowHooks();
    hooks.stopRequested = [this] { return !Loading; };
    hooks.paint = [viewer](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
        viewer->paintBlock(firstRow, pixels);
    };
    hooks.buttonCaption = [&button](const QString& caption) { button.setText(caption); };
    const DownloadOutcome outcome = runFrameDownload(
        session_, [this] { return addressing(); }, [this] { return ui_->TrackBar9->value(); },
        hooks);

    Loading = false;
    button.setText(kIdleCaption);
    if (outcome.keep()) {
        saveFrame(*viewer);
    }
}

// The file is named after the address and the counter as they are when the download ends.
void TForm1::saveFrame(const TForm3& viewer) {
    const QString name =
        QStringLiteral("Nocta_A%1_%2.bmp").arg(spinValue(*ui_->SpinEdit1)).arg(frameCounter_);
    QString error;
    if (!saveGreyBmp(viewer.image(), name, error)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Cannot create file %1").arg(name), QMessageBox::Ok, this);
        box.setInformativeText(error);
        box.exec();
    }
}

}  // namespace nocta
