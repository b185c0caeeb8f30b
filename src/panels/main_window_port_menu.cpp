// The port group's context menu: finding the speed a camera runs at, and choosing the device a
// port name opens.
#include "panels/main_window.h"

#include "link/port_diagnostics.h"
#include "panels/modal_exchange.h"
#include "panels/port_device_dialog.h"
#include "session/speed_probe.h"
#include "ui_form1.h"

#include <QAction>
#include <QMessageBox>
#include <QProgressDialog>

namespace nocta {

namespace {

const QString kCaption = QStringLiteral("  Nocta");

QString deviceActionText(const QString& port) {
    return TForm1::tr("Устройство для %1…").arg(port);
}

}  // namespace

void TForm1::createPortMenu() {
    QGroupBox* group = ui_->GroupBox3;
    auto* probe = new QAction(tr("Найти скорость камеры…"), group);
    probe->setObjectName(QStringLiteral("probeAction"));
    connect(probe, &QAction::triggered, this, &TForm1::FindCameraSpeed);
    auto* device = new QAction(deviceActionText(ui_->ComboBox1->currentText()), group);
    device->setObjectName(QStringLiteral("deviceAction"));
    connect(device, &QAction::triggered, this, &TForm1::ChoosePortDevice);
    // For the port the box shows, however it came to show it.
    connect(ui_->ComboBox1, &QComboBox::currentTextChanged, device,
            [device](const QString& port) { device->setText(deviceActionText(port)); });
    group->addAction(probe);
    group->addAction(device);
    group->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::FindCameraSpeed() {
    std::vector<std::int32_t> speeds;
    for (int i = 0; i < ui_->ComboBox2->count(); ++i) {
        speeds.push_back(ui_->ComboBox2->itemText(i).toInt());
    }
    ModalExchange how;
    how.window = this;
    how.sendCycle = OutTimer;
    how.openAttempt = Timer2;
    how.caption = kCaption;
    how.text = tr("Поиск скорости камеры…");
    how.objectName = QStringLiteral("probeProgress");
    how.steps = static_cast<int>(speeds.size());
    ProbeOutcome outcome;
    // Reached from a download's or a loop-back test's message pump, it would put its requests
    // in the middle of theirs: refused beside the group.
    const bool ran = runModalExchange(
        beginAt(*ui_->GroupBox3), how,
        [&](const LineSession::Running& line, QProgressDialog& progress) {
            auto hooks = modalHooks<ProbeHooks>(progress);
            hooks.progress = [&progress](std::int32_t speed, int done, int) {
                progress.setLabelText(tr("Поиск скорости камеры: %1 бод").arg(speed));
                progress.setValue(done);
            };
            outcome = probeSpeed(line, speeds, addressing(), hooks);
            return outcome.end == ProbeEnd::Closed       ? ModalEnd::Closed
                   : outcome.end == ProbeEnd::PortClosed ? ModalEnd::PortClosed
                                                         : ModalEnd::Done;
        });
    if (!ran) {
        return;
    }

    QString text;
    switch (outcome.end) {
        case ProbeEnd::Found: {
            // The PC follows the camera; the camera is told nothing.
            PortSpeed = outcome.speed;
            ui_->ComboBox2->setCurrentIndex(ui_->ComboBox2->findText(QString::number(PortSpeed)));
            ReadSettings(session_.begin());
            text = tr("Камера отвечает на скорости %1 бод.\nПорт переключён на неё, "
                      "камере ничего не отправлено.")
                       .arg(PortSpeed);
            break;
        }
        case ProbeEnd::SpeedFixed:
            text = tr("Скорость порта %1 задаёт сервер (сетевой порт tcp://): другие "
                      "скорости не проверялись.\n%2")
                       .arg(PortName,
                            outcome.settings ? tr("Камера отвечает.") : tr("Камера не отвечает."));
            break;
        case ProbeEnd::NoAnswer:
            text = tr("Камера не отвечает ни на одной скорости.");
            break;
        case ProbeEnd::PortClosed:
        case ProbeEnd::Stopped:
        case ProbeEnd::Closed:
        case ProbeEnd::Busy:
            break;
    }
    if (!text.isEmpty()) {
        QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("probeResult"));
        box.exec();
    }
}

void TForm1::ChoosePortDevice() {
    // The port is reopened afterwards, which must not happen under a running exchange; the
    // dialog itself holds nothing on the line.
    if (!IniFile) {
        return;
    }
    if (session_.transactionRunning()) {
        sayLineBusy(*ui_->GroupBox3);
        return;
    }
    const QString port = ui_->ComboBox1->currentText();
    PortDeviceDialog dialog(port, currentPortNames().devicePath(port), listSerialDevices(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QString error;
    if (!IniFile->savePortDevice(port, dialog.device(), error)) {
        QMessageBox::warning(
            this, tr("Ошибка"),
            tr("Не могу записать устройство для %1 в Nocta.ini:\n%2").arg(port, error));
        return;
    }
    // [Ports] is read at every open: reopening the port shown now opens the new device.
    if (port == ui_->ComboBox1->currentText() && !session_.transactionRunning()) {
        if (TSerialLink* link = session_.link()) {
            link->Close();
        }
        ComboBox1Change();
    }
}

}  // namespace nocta
