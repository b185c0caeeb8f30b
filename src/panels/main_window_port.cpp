// Opening the port, choosing another port, and changing the line speed of camera and PC.
#include "panels/main_window.h"

#include "link/port_diagnostics.h"
#include "panels/timers.h"
#include "ui_form1.h"

#include <QMessageBox>
#include <QTimer>

namespace nocta {

namespace {
const char* const kServerSpeedFixed = QT_TRANSLATE_NOOP("nocta::TForm1", "Скорость на сервере");
}  // namespace

void TForm1::Timer2Timer() {
    const auto line = session_.begin();
    if (!line) {
        return;  // the timer stays armed: the attempt, and its readback, come afterwards
    }
    Timer2->stop();  // one attempt per arming
    PortName = ui_->ComboBox1->currentText();
    PortSpeed = ui_->ComboBox2->currentText().toInt();
    const bool opened = session_.openPort(PortName, PortSpeed);
    if (TSerialLink* link = session_.link()) {
        link->setOnLost([this](TSerialLink&, const QString& why) { portLost(why); });
    }
    if (opened) {
        portLostWhy_.clear();
        setStatus(QStringLiteral("Port opened"), kGreen);
        ReadSettings(line);
    } else {
        setStatus(QStringLiteral("Port closed"), kRed);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Port closed"), QMessageBox::Ok, this);
        box.setInformativeText(openFailureDetail());
        box.exec();
    }
}

QString TForm1::openFailureDetail() const {
    const TSerialLink* link = session_.link();
    if (!link) {
        return {};
    }
    if (QString reason = link->openFailure(); !reason.isEmpty()) {
        return reason;
    }
    // The device opened but refused its line settings or time-outs.
    const PortNames names = currentPortNames();
    return tr("%1: порт не принимает настройки линии (%2 бод, 8N1)")
        .arg(names.devicePath(PortName))
        .arg(PortSpeed);
}

QString TForm1::portBoxTooltip() const {
    const QString overview = portsOverview(currentPortNames());
    if (portLostWhy_.isEmpty()) {
        return overview;
    }
    return tr("Порт закрыт: %1\n\n%2").arg(portLostWhy_, overview);
}

void TForm1::portLost(const QString& why) {
    // Runs from the event loop with the link closed already; the next exchange or "Считать
    // настройки" opens it again as after any lost port.
    portLostWhy_ = why.isEmpty() ? tr("%1: порт пропал").arg(PortName) : why;
    setStatus(QStringLiteral("Port closed"), kRed);
    ui_->ComboBox1->setToolTip(portBoxTooltip());
}

PortNames TForm1::currentPortNames() const {
    return IniFile ? IniFile->portNames() : PortNames{};
}

void TForm1::ComboBox1Change() {
    const auto line = beginAt(*ui_->ComboBox1);
    if (!line) {
        ui_->ComboBox1->setCurrentIndex(ui_->ComboBox1->findText(PortName));
        return;
    }
    OutTimer->stop();
    PortName = ui_->ComboBox1->currentText();
    session_.setPort(PortName);
    updateAddressTooltip();
    ReadSettings(line);
}

void TForm1::ComboBox2Change() {
    const auto line = beginAt(*ui_->ComboBox2);
    if (!line) {
        ui_->ComboBox2->setCurrentIndex(ui_->ComboBox2->findText(QString::number(PortSpeed)));
        return;
    }
    PrevSpeed = PortSpeed;
    PortSpeed = ui_->ComboBox2->currentText().toInt();
    if (!session_.changeSpeed(line, PrevSpeed, PortSpeed, addressing())) {
        arm(*Timer2);
        return;
    }
    // A raw TCP serial server keeps its own speed: the camera was told, the line did not follow.
    if (const TSerialLink* link = session_.link(); link && link->speedFixed()) {
        setStatus(tr(kServerSpeedFixed), kRed);
    }
}

}  // namespace nocta
