/*
 * Runs a long exchange with the send cycle paused: it checks the line, then the link, stops the
 * timer, hands line and dialog to the body, and acts on how that ended.
 */
#include "panels/modal_exchange.h"

#include "panels/timers.h"

#include <QCoreApplication>

namespace nocta {

bool runModalExchange(const LineSession::Running& line, const ModalExchange& how,
                      const ModalBody& body) {
    if (!line) {
        return false;
    }
    if (!line.session().linkOpen()) {
        arm(*how.openAttempt);  // one more open attempt, as every operation that finds it closed
        return false;
    }
    const bool sending = how.sendCycle->isActive();
    how.sendCycle->stop();

    QProgressDialog progress(how.text, QCoreApplication::translate("nocta::TForm1", "Отмена"), 0,
                             how.steps, how.window);
    progress.setObjectName(how.objectName);
    progress.setWindowTitle(how.caption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Reaching the last step must not close or reset the dialog while the body is still running.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    const ModalEnd end = body(line, progress);
    // The window is closing, so neither the dialog nor the timers are touched.
    if (end == ModalEnd::Closed) {
        return false;
    }
    progress.close();
    if (sending) {
        how.sendCycle->start();
    }
    if (end == ModalEnd::PortClosed) {
        arm(*how.openAttempt);
    }
    return true;
}

}  // namespace nocta
