#pragma once

#include "capture/frame_analysis.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;

namespace nocta {

class ProfilePlot;

// "Профиль": the grey levels along one row or column of a frame as a plot, with the line chosen
// here or by a click on the picture, and its minimum, maximum and mean.
class ProfileView : public QWidget {
    Q_OBJECT

public:
    explicit ProfileView(QWidget* parent = nullptr);

    // The frame to follow; it must outlive the view (or be replaced first).
    void setFrame(const QImage* frame);
    void setLine(ProfileAxis axis, int index);
    ProfileAxis axis() const;
    int index() const;
    // Reads the line from the frame again.
    void refresh();
    const std::vector<int>& levels() const { return levels_; }
    QString summary() const;

signals:
    // The operator picked another line here.
    void lineChanged(ProfileAxis axis, int index);
    // The window was closed or hidden: its line is no longer of interest.
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void limitIndex();

    const QImage* frame_ = nullptr;
    std::vector<int> levels_;
    QComboBox* axis_;
    QSpinBox* index_;
    QLabel* summary_;
    ProfilePlot* plot_;
};

}  // namespace nocta
