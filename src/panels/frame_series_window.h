#pragma once

#include "session/frame_series.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace nocta {

// What one press of the download button did, as a series needs to know it.
struct FrameTaken {
    bool whole = false;        // all 72 blocks came
    bool stopped = false;      // the operator stopped it (the button's second press)
    bool portClosed = false;   // the port was closed, or went away during the frame
    bool closed = false;       // the program is ending
    std::uint8_t address = 0;  // of the camera asked
    QString label;             // the status label at the end: "Error Start", "Retry=20"...
    QString fileError;         // why the frame's own file could not be written, if it was not
    QImage frame;              // the picture, when it came whole
};

// What the series needs of the main window.
struct SeriesCamera {
    // Whether a frame must wait now: another exchange runs, or a window awaits an answer.
    std::function<bool()> mustWait;
    // One download exactly as a press of "Загрузить кадр" makes it.
    std::function<FrameTaken()> take;
    // Stops the frame under way, as the button's second press does.
    std::function<void()> stopFrame;
};

// "Серия кадров": a frame every N seconds, M of them or until stopped, each a press of the
// download button, and each frame that came whole also written into a chosen folder under a
// name with the date, time, address and number, never over a file there. A frame that fails is
// counted and the series goes on; a frame whose turn comes while the line is busy waits for it.
// The choices are remembered beside the viewer's.
class FrameSeriesWindow : public QWidget {
    Q_OBJECT

public:
    FrameSeriesWindow(SeriesCamera camera, QString defaultFolder, QWidget* parent);
    ~FrameSeriesWindow() override;

    // The fields as the operator would fill them.
    void setPlan(int intervalSeconds, int count, const QString& folder);
    // Starts the series; false, with the reason in the window, when the folder takes no files.
    bool start();
    // Stops the series and the frame under way.
    void stop();
    bool running() const { return series_.has_value() && !finished_; }

    int saved() const { return saved_; }
    int failed() const { return failed_; }
    QString stateText() const;
    QString countsText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void turn();
    void takeOne();
    void scheduleNext();
    void finish();
    void refresh();
    void chooseFolder();
    void setEditable(bool on);
    QString ofCount(int number) const;

    SeriesCamera camera_;
    QString defaultFolder_;
    QSpinBox* interval_;
    QSpinBox* count_;
    QLineEdit* folder_;
    QPushButton* browse_;
    QPushButton* startStop_;
    QLabel* state_;
    QLabel* counts_;
    QLabel* lastFile_;
    QLabel* problem_;
    QTimer* turn_;
    QTimer* countdown_;

    std::optional<FrameSeries> series_;
    QElapsedTimer clock_;
    QString folderInUse_;
    bool finished_ = false;
    bool taking_ = false;
    bool waiting_ = false;
    int saved_ = 0;
    int failed_ = 0;
};

}  // namespace nocta
