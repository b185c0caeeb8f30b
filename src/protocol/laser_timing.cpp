/*
 * Turns slider positions into whole nanoseconds and into the captions that show them. The step
 * functions multiply before dividing, so the fraction is cut once: fine position 100 gives 3524,
 * not 100 times 35.
 */
#include "protocol/laser_timing.h"

#include <QCoreApplication>

namespace nocta::laser {

namespace {
// The panel's English shows "ns", "us" and "ms"; with no translation loaded the texts stay as
// specified.
QString text(const char* source) {
    // This context must equal the one in the QT_TRANSLATE_NOOP marks, or no translation is found.
    return QCoreApplication::translate("nocta::LaserTiming", source);
}
}  // namespace

std::int32_t coarseNs(int position) {
    // The product fits 32 bits up to position 937.
    return position * 2291481;
}

std::int32_t mediumNs(int position) {
    return position * 898620 / 100;
}

std::int32_t fineNs(int position) {
    return position * 3524 / 100;
}

QString pulseText(int position) {
    const std::int32_t steps = position + 1;
    return text(QT_TRANSLATE_NOOP("nocta::LaserTiming", "%1*35нс=%2нс"))
        .arg(steps)
        .arg(fineNs(steps));
}

QString coarseText(int position) {
    return QString::number(position) +
           text(QT_TRANSLATE_NOOP("nocta::LaserTiming", " *255*255*35нс"));
}

QString mediumText(int position) {
    return QString::number(position) + text(QT_TRANSLATE_NOOP("nocta::LaserTiming", " *255*35нс"));
}

QString fineText(int position) {
    return QString::number(position) + text(QT_TRANSLATE_NOOP("nocta::LaserTiming", " *35нс"));
}

QString delayText(std::int64_t totalNs) {
    // Whole seconds are dropped: 1020632315 shows the same 20, 632 and 315 as 20632315.
    return text(QT_TRANSLATE_NOOP("nocta::LaserTiming", "Задержка = %1мс %2мкс %3нс"))
        .arg(totalNs % 1000000000 / 1000000)
        .arg(totalNs % 1000000 / 1000)
        .arg(totalNs % 1000);
}

}  // namespace nocta::laser
