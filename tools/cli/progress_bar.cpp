/*
 * Draws a progress line on standard error, overwriting it with each update, and removes it on
 * request or on destruction. start must come before update, because it sets the total and the
 * clock from which the rate and the time left are worked out.
 */
#include "progress_bar.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define NOCTA_ISATTY _isatty
#define NOCTA_FILENO _fileno
#else
#include <unistd.h>
#define NOCTA_ISATTY isatty
#define NOCTA_FILENO fileno
#endif

namespace nocta::cli {

namespace {
constexpr int kWidth = 30;
}

ProgressBar::ProgressBar() : shown_(NOCTA_ISATTY(NOCTA_FILENO(stderr)) != 0) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::start(int total) {
    total_ = total;
    clock_.start();
}

void ProgressBar::update(int done, const QString& unit, int bytesPerUnit, const QString& note) {
    // Also covers an update before start, when the total is still 0 and would be divided by below.
    if (!shown_ || total_ <= 0) {
        return;
    }
    // Multiplied as long long so that a large count cannot overflow. 15 of 40 gives 450 / 40, so
    // 11 marks and 19 dots; done is expected to stay within 0..total.
    const int filled = static_cast<int>(static_cast<long long>(done) * kWidth / total_);
    const double seconds = clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0;
    QString line = QStringLiteral("\r[%1%2] %3/%4 %5")
                       .arg(QString(filled, QLatin1Char('#')))
                       .arg(QString(kWidth - filled, QLatin1Char('.')))
                       .arg(done)
                       .arg(total_)
                       .arg(unit);
    // No rate exists before the first unit and some measurable time, and the guard avoids dividing
    // by zero. 20 of 50 after 4 s is 5 a second, so "0:06 left".
    if (done > 0 && seconds > 0.0) {
        const double perSecond = done / seconds;
        line += bytesPerUnit > 0
                    ? QStringLiteral("  %1 kB/s").arg(perSecond * bytesPerUnit / 1000.0, 0, 'f', 1)
                    : QStringLiteral("  %1/s").arg(perSecond, 0, 'f', 1);
        const int left = static_cast<int>((total_ - done) / perSecond + 0.5);
        line +=
            QStringLiteral("  %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    if (!note.isEmpty()) {
        line += QStringLiteral("  ") + note;
    }
    // Erase what a longer line before left on the right.
    line += QStringLiteral("\033[K");
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::clear() {
    // Only a drawn bar is erased, so repeated calls write nothing.
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

}  // namespace nocta::cli
