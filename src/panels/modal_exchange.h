#pragma once

// A transaction that runs for seconds behind a modal progress dialog with a cancel button (the
// bus scan, the speed probe): what comes before and after it, in one place.
#include "session/line_session.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace nocta {

// The window's part in a modal exchange. Set field by field.
struct ModalExchange {
    QWidget* window = nullptr;      // the dialog's parent
    QTimer* sendCycle = nullptr;    // stopped meanwhile, started again afterwards if it ran
    QTimer* openAttempt = nullptr;  // armed when the port is closed, before or during the exchange
    QString caption;                // the dialog's title
    QString text;                   // its first label
    QString objectName;             // its object name
    int steps = 0;                  // its bar's maximum
};

// What the exchange came to, as far as the window's part after it goes.
enum class ModalEnd {
    Done,
    PortClosed,  // the port was closed, or went away meanwhile: one more open attempt
    Closed,      // the window is closing: nothing more may be done
};

using ModalBody = std::function<ModalEnd(const LineSession::Running& line, QProgressDialog&)>;

// Runs `body` under `line`, which holds nothing when another transaction holds the line: then
// nothing happens (saying so is the caller's, beside its control). A closed port gets one more
// open attempt instead. Otherwise no command may slip in between two requests: the send cycle
// stops, and starts again afterwards if it ran; the dialog shows from the start and is closed
// afterwards. True when the exchange ran and the window goes on: its results are the caller's to
// show. Pass the hold as a temporary, so that the line is free again for what follows.
bool runModalExchange(const LineSession::Running& line, const ModalExchange& how,
                      const ModalBody& body);

// A transaction's hooks for the dialog: the window's pump, and its cancel button as the stop.
template <typename Hooks>
Hooks modalHooks(const QProgressDialog& progress) {
    Hooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(); };
    hooks.stopRequested = [&progress] { return progress.wasCanceled(); };
    return hooks;
}

}  // namespace nocta
