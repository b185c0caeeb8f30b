#pragma once

#include <QElapsedTimer>
#include <QString>

namespace nocta::cli {

// A one-line bar on standard error, redrawn in place; drawn only when standard error is a
// terminal, so logs and pipes get no control characters.
class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool shown() const { return shown_; }
    // Starts the clock for rate and time left.
    void start(int total);
    // `done` of the total, with a short text after the bar; `unit` names what is counted and
    // `bytesPerUnit`, when not 0, turns the rate into kB/s.
    void update(int done, const QString& unit, int bytesPerUnit = 0, const QString& note = {});
    // Removes the bar, so that the next line starts clean.
    void clear();

private:
    bool shown_;
    bool drawn_ = false;
    int total_ = 0;
    QElapsedTimer clock_;
};

}  // namespace nocta::cli
