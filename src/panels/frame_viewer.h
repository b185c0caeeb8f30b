#pragma once

#include "capture/frame_analysis.h"
#include "capture/frame_image.h"
#include "capture/frame_import.h"
#include "capture/frame_stats.h"
#include "picture/picture_check.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>

class QAction;
class QActionGroup;
class QLabel;
class QScrollArea;
class QTimer;
namespace Ui {
class TForm3;
}

namespace nocta {

class FrameView;
class HistogramView;
class ProfileView;

// The frame viewer: shows the downloaded frame at its natural size. The image outlives every
// download and is never cleared, so rows a download does not reach keep their older pixels.
// Tools beyond that, none of which shows until asked, and none of which changes the image or
// its files: the position and grey level under the mouse; zoom 1x to 8x (Ctrl+wheel, + and -)
// with scroll bars, or fitted to the window; rows shown twice as high (remembered); a contrast
// stretch; a region dragged with the mouse and its figures; the histogram (H); a line profile;
// "Сохранить как…" (Ctrl+S) to PNG or BMP; "Открыть кадр…" and "Сравнить с…", each into a
// viewer of its own.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameWidth = kFrameWidth;
    static constexpr int frameHeight = kFrameHeight;

    // The program's viewer, which downloads paint into.
    explicit TForm3(QWidget* parent = nullptr);
    // A viewer of a frame of its own (opened from a file, or a difference), freed when closed.
    TForm3(QImage frame, const QString& caption, QWidget* parent);
    ~TForm3() override;

    // 8-bit grey frame: pixel value g is colour-table entry g, grey (g, g, g).
    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    // Shows the whole of image() anew, after it was changed directly.
    void refreshImage();
    // Paints one accepted block into the image and repaints only its rows.
    void paintBlock(int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels);

    int zoom() const;
    void setZoom(int zoom);
    // Scales the frame to the window's size, and keeps doing so as the window is resized, until
    // the next zoom.
    void fitToWindow();
    bool fittedToWindow() const { return fit_; }
    // Screen pixels per frame pixel across.
    double scale() const;
    // Every row shown twice as high; remembered for the next viewer and the next start.
    bool aspectCorrected() const;
    void setAspectCorrected(bool on);
    // The frame shown from black at `clip` of its pixels to white at 1 - clip (0: minimum to
    // maximum), of the region when there is one.
    bool stretched() const { return stretched_; }
    void setStretched(bool on);
    void setStretchClip(double clip);
    StretchRange stretchShown() const { return stretchShown_; }
    // The region, in frame pixels, whose figures the histogram shows; empty for the whole frame.
    QRect region() const { return region_; }
    void setRegion(QRect region);

    // The text under the mouse, "x 12  y 34  яркость 200", or empty off the frame.
    QString probeText() const;
    // The line under the picture: zoom, display modes, region; empty (and hidden) when the
    // picture is shown as it is.
    QString infoText() const;
    void toggleHistogram();
    HistogramView& histogram() { return *histogram_; }
    // The frame judged on its own, as the service judges a camera's: its measures and the
    // problems they show (dark, bright, flat); the histogram shows them.
    PictureReport pictureReport() const;
    // Shows the profile of a row or column.
    void showProfile(ProfileAxis axis, int index);
    ProfileView& profile() { return *profile_; }
    // Saves the frame as PNG or BMP by the name's extension; false with the reason shown.
    bool saveAs(const QString& path);
    // "Открыть кадр…": a saved frame in a new viewer; nullptr, with the reason shown, when it
    // cannot be read.
    TForm3* openFrame(const QString& path);
    // "Сравнить с…": the difference between this frame and a saved one, with its figures and
    // this frame judged against the saved one (its similarity, focus ratio and change, and the
    // problems they show), in a new viewer; nullptr, with the reason shown, when it cannot be
    // read or differs in size.
    TForm3* compareWith(const QString& path);

    // Where the aspect toggle is remembered.
    static QString settingsPath();

    // Puts an action of the program's (the frame series) into the context menu, after the
    // viewer's own file actions.
    void addFileAction(QAction* action);

signals:
    // The zoom, a display mode or the region changed.
    void displayChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void createView();
    void createTools();
    void showContextMenu(QPoint at);
    void askAndSave();
    void askAndOpen();
    void askAndCompare();
    void frameChanged();
    void refreshAnalysis();
    // The histogram's figures brought up to date: of the region or the frame, and the frame's
    // judgement.
    void showFigures();
    void updateInfo();
    void layoutArea();
    void setScaleKeepingCentre(double scale);
    void showAspectCorrected(bool on);
    void fitHeightToView();
    TForm3* openBeside(QImage frame, const QString& caption);
    // A saved frame, or false with the reason shown.
    bool readFrame(const QString& path, ImportedFrame& frame);
    QString caption() const;
    // "A по B: сходство 0,998  резкость A/B 1,00  изменение 4,48 — без замечаний": `frame`
    // judged with `other` as its baseline and its previous frame.
    static QString comparisonText(const QImage& frame, const QImage& other);
    // Always false, for returning at once.
    bool showError(const QString& text, const QString& detail);

    std::unique_ptr<Ui::TForm3> ui_;
    QImage image_;
    QScrollArea* area_ = nullptr;
    QLabel* probe_ = nullptr;
    QLabel* info_ = nullptr;
    HistogramView* histogram_ = nullptr;
    ProfileView* profile_ = nullptr;
    QTimer* analysisDue_ = nullptr;
    QActionGroup* stretchLimits_ = nullptr;
    QAction* firstViewAction_ = nullptr;  // the menu's first action after the file ones
    bool fit_ = false;
    bool stretched_ = false;
    double stretchClip_ = 0.0;
    StretchRange stretchShown_;
    QRect region_;
    QString note_;      // what a viewer of a difference says about it
    QPoint lastPixel_;  // the frame pixel last under the mouse or the context menu
};

}  // namespace nocta
