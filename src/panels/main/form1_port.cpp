// Opening the port, choosing another port, and changing the line speed of camera and PC.
#include "panels/main/form1.h"

#include "panels/main/timers.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"
#include "ui_form1.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace nocta {

namespace {
constexpr unsigned long kSpeedSettleMs = 100;
}

void TForm1::Timer2Timer() {
    Timer2->stop();  // one attempt per arming
    if (!framing_.link()) {
        framing_.setLink(services_.createLink(IniFile ? IniFile->portNames() : PortNames{}));
    }
    TSerialLink& link = *framing_.link();
    PortName = ui_->ComboBox1->currentText();
    PortSpeed = ui_->ComboBox2->currentText().toInt();
    link.SetPort(PortName);
    link.SetBaudRate(PortSpeed);
    if (!link.active()) {
        link.Open();
    }
    if (link.active()) {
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
    if (TSerialLink* link = framing_.link()) {
        link->SetPort(PortName);
    }
    ReadSettings();
}

void TForm1::ComboBox2Change() {
    PrevSpeed = PortSpeed;
    PortSpeed = ui_->ComboBox2->currentText().toInt();
    const std::uint8_t code = speedCode(PortSpeed).value_or(0);
    TSerialLink* link = framing_.link();
    if (link) {
        link->SetBaudRate(PortSpeed);
    }
    if (link && link->active()) {
        // The camera still listens at the old speed: tell it there, then follow it.
        link->SetBaudRate(PrevSpeed);
        framing_.SendRequestHeader(cmd::reqSetSpeed, code, addressing());
        link->SetBaudRate(PortSpeed);
    } else {
        arm(*Timer2);
    }
    QThread::msleep(kSpeedSettleMs);
}

}  // namespace nocta
