#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace nocta::test {

// Pumps events until `done` holds or `timeoutMs` passes; returns whether it held.
template <typename Pred>
bool waitUntil(Pred done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace nocta::test
