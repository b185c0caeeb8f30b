// The bus scan: the address group's context menu asks every address for its settings and shows
// the cameras that answered in a table, where the operator names them and picks the current
// address.
#include "panels/main_window.h"

#include "config/camera_names.h"
#include "panels/modal_exchange.h"
#include "panels/scan_range_dialog.h"
#include "panels/scan_table_dialog.h"
#include "session/bus_scan.h"
#include "ui_form1.h"

#include <QAction>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>

#include <algorithm>

namespace nocta {

namespace {
const QString kCaption = QStringLiteral("  Nocta");
// Beside Nocta.ini, in the same directory.
}  // namespace

void TForm1::createScanMenu() {
    auto* action = new QAction(tr("Найти все камеры…"), ui_->GroupBox4);
    action->setObjectName(QStringLiteral("scanAction"));
    connect(action, &QAction::triggered, this, &TForm1::ScanBus);
    ui_->GroupBox4->addAction(action);
    ui_->GroupBox4->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::ScanBus() {
    // Asked only while the line is free: a scan started from an exchange's message pump would put
    // its requests in the middle of that exchange's.
    if (session_.transactionRunning()) {
        sayLineBusy(*ui_->GroupBox4);
        return;
    }
    const ScanAddresses remembered = IniFile ? IniFile->scanAddresses() : ScanAddresses{};
    ScanRangeDialog ask(remembered, this);
    if (ask.exec() != QDialog::Accepted) {
        return;
    }
    const ScanAddresses addresses = ask.chosen();
    // Remembered only when the operator changed it: a file never written by a scan stays so.
    if (QString error;
        addresses != remembered && IniFile && !IniFile->saveScanAddresses(addresses, error)) {
        QMessageBox::warning(this, tr("Ошибка"),
                             tr("Не могу записать адреса поиска в Nocta.ini:\n%1").arg(error));
    }
    ModalExchange how;
    how.window = this;
    how.sendCycle = OutTimer;  // what is pending goes out after the scan
    how.openAttempt = Timer2;
    how.caption = kCaption;
    how.text = tr("Поиск камер…");
    how.objectName = QStringLiteral("scanProgress");
    how.steps = addresses.to - addresses.from + 1;
    ScanOutcome outcome;
    // Reached from a download's or a loop-back test's message pump, it would put its requests
    // in the middle of theirs: refused beside the group.
    const bool ran = runModalExchange(
        beginAt(*ui_->GroupBox4), how,
        [&outcome, addresses](const LineSession::Running& line, QProgressDialog& progress) {
            auto hooks = modalHooks<ScanHooks>(progress);
            hooks.progress = [&progress](int address, int done, int) {
                progress.setLabelText(tr("Поиск камер: адрес %1").arg(address));
                progress.setValue(done);
            };
            outcome = runBusScan(line, ScanRange{addresses}, hooks);
            return outcome.end == ScanEnd::Closed       ? ModalEnd::Closed
                   : outcome.end == ScanEnd::PortClosed ? ModalEnd::PortClosed
                                                        : ModalEnd::Done;
        });
    if (ran) {
        chooseFoundAddress(outcome);
    }
}

void TForm1::chooseFoundAddress(const ScanOutcome& outcome) {
    const std::vector<FoundCamera>& found = outcome.found;
    // Replies whose values no camera sends are noise on the line, not cameras: say where.
    QStringList noise;
    for (const ImplausibleReply& reply : outcome.implausible) {
        noise << QString::number(reply.address);
    }
    const QString noiseText =
        noise.isEmpty() ? QString()
                        : tr("Ответ не похож на камеру (значения вне диапазонов), адреса: %1")
                              .arg(noise.join(QStringLiteral(", ")));
    if (found.empty()) {
        QMessageBox box(QMessageBox::Information, kCaption, tr("Камеры не найдены"),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("scanNothingFound"));
        box.setInformativeText(noiseText);
        box.exec();
        return;
    }
    loadCameraNames();
    // The line the names belong to, fixed while the table is open.
    const QString line = portDevice();
    ScanTableDialog dialog(
        found, spinValue(*ui_->SpinEdit1),
        tr("Найдены камеры (%1):").arg(found.size()) +
            (noiseText.isEmpty() ? QString() : QLatin1Char('\n') + noiseText),
        [this, &line](int address) { return cameraNames_->name(line, address); }, this);
    // Names from a file that cannot be used are not offered for editing: it is never written over.
    if (const QString& why = cameraNames_->problem(); !why.isEmpty()) {
        dialog.setNamesEditable(false, tr("Имена не сохраняются: ") + why);
    }
    connect(&dialog, &ScanTableDialog::nameEdited, this,
            [this, &dialog, &line](int address, const QString& name) {
                saveCameraName(line, address, name, dialog);
            });
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const int chosen = dialog.chosenAddress();
    const auto camera = std::find_if(
        found.begin(), found.end(), [chosen](const FoundCamera& c) { return c.address == chosen; });
    if (camera == found.end()) {
        return;
    }
    // The spin box's own change handler starts the frame numbering again.
    ui_->SpinEdit1->setValue(chosen);
    // The chosen camera's settings as the scan just read them, shown as a readback shows them:
    // the address never stands beside another camera's values, and nothing more is sent.
    showSettings(camera->settings);
}

void TForm1::loadCameraNames() {
    if (!cameraNames_) {
        cameraNames_ = std::make_unique<CameraNames>(AppDir + kCameraNamesFile);
    }
    QString error;
    const bool loaded = cameraNames_->load(error);
    updateAddressTooltip();
    if (loaded) {
        namesProblemSaid_.clear();
        return;
    }
    if (error == namesProblemSaid_) {
        return;
    }
    namesProblemSaid_ = error;
    QMessageBox::warning(this, tr("Ошибка"),
                         tr("Не могу прочитать файл имён камер %1:\n%2\n\n"
                            "Имена не показываются и не сохраняются, "
                            "файл останется как есть.")
                             .arg(QDir::toNativeSeparators(cameraNames_->path()), error));
}

void TForm1::saveCameraName(const QString& line, int address, const QString& name,
                            ScanTableDialog& dialog) {
    QString error;
    if (!cameraNames_->save(line, address, name, error)) {
        QMessageBox::warning(&dialog, tr("Ошибка"),
                             tr("Не могу записать имя камеры в %1:\n%2")
                                 .arg(QDir::toNativeSeparators(cameraNames_->path()), error));
    }
    // What the file holds now, whether the save went through or not.
    dialog.showName(address, cameraNames_->name(line, address));
    updateAddressTooltip();
}

void TForm1::updateAddressTooltip() {
    const int address = spinValue(*ui_->SpinEdit1);
    const QString name = cameraNames_ ? cameraNames_->name(portDevice(), address) : QString();
    ui_->GroupBox4->setToolTip(
        name.isEmpty() ? QString() : tr("Камера с адресом %1: %2").arg(address).arg(name));
}

}  // namespace nocta
