#pragma once

#include "session/pending_command.h"

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class TForm5;
}

namespace nocta {

// The laser timing panel: pulse duration and the three-stage pulse delay, with the times they
// stand for. Its sliders pend commands in the main window's pending pair.
class TForm5 : public QWidget {
    Q_OBJECT

public:
    explicit TForm5(PendingCommand& pending, QWidget* parent = nullptr);
    ~TForm5() override;

private:
    void FormCreate();

    void TrackBar1Change(int position);
    void TrackBar2Change(int position);
    void TrackBar3Change(int position);
    void TrackBar4Change(int position);
    // The sum of the three components into its field and the total label.
    void showDelayTotal();

    std::unique_ptr<Ui::TForm5> ui_;
    PendingCommand& pending_;

    // Nanoseconds; DelayTotal is always the sum of the other three.
    std::int64_t DelayTotal = 35;
    std::int64_t DelayFine = 35;
    std::int64_t DelayMedium = 0;
    std::int64_t DelayCoarse = 0;
};

}  // namespace nocta
