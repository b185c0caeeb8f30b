// Opening the port, choosing another port, and changing the line speed of camera and PC.
#include "panels/main_window.h"

#include "panels/timers.h"
#include "ui_form1.h"

#include <QMessageBox>
#include <QTimer>

namespace nocta {

void TForm1::Timer2Timer() {
    Timer2->stop();  // one attempt per arming
    PortName = ui_->ComboBox1->currentText();
    PortSpeed = ui_->ComboBox2->currentText().toInt();
    if (session_.openPort(PortName, PortSpeed)) {
        setStatus(QStringLiteral("Port opened"), kGreen);
        ReadSettings();
    } else {
        setStatus(QStringLiteral("Port closed"), kRed);
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Port closed"));
    }
}

void TForm1::ComboBox1Change() {
    OutTimer->stop();
    PortName = ui_->ComboBox1->currentText();
    session_.setPort(PortName);
    ReadSettings();
}

void TForm1::ComboBox2Change() {
    PrevSpeed = PortSpeed;
    PortSpeed = ui_->ComboBox2->currentText().toInt();
    if (!session_.changeSpeed(PrevSpeed, PortSpeed, addressing())) {
        arm(*Timer2);
    }
}

}  // namespace nocta
