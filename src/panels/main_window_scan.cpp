// The bus scan: the address group's context menu asks every address for its settings and offers
// the cameras that answered as the current address.
#include "panels/main_window.h"

#include "panels/timers.h"
#include "session/bus_scan.h"
#include "ui_form1.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

namespace nocta {

namespace {
constexpr int kLastAddress = 255;
const QString kCaption = QStringLiteral("  Nocta");
}  // namespace

void TForm1::createScanMenu() {
    auto* action = new QAction(QStringLiteral("Найти все камеры…"), ui_->GroupBox4);
    action->setObjectName(QStringLiteral("scanAction"));
    connect(action, &QAction::triggered, this, &TForm1::ScanBus);
    ui_->GroupBox4->addAction(action);
    ui_->GroupBox4->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::ScanBus() {
    // Reached from a download's or a loop-back test's message pump, it would put its requests
    // in the middle of theirs.
    if (refuseWhileBusy(*ui_->GroupBox4)) {
        return;
    }
    if (!session_.linkOpen()) {
        arm(*Timer2);  // one more open attempt, as every operation that finds the port closed
        return;
    }
    // No command may slip in between two requests; what is pending goes out afterwards.
    const bool sending = OutTimer->isActive();
    OutTimer->stop();

    QProgressDialog progress(QStringLiteral("Поиск камер…"), QStringLiteral("Отмена"), 0,
                             kLastAddress + 1, this);
    progress.setObjectName(QStringLiteral("scanProgress"));
    progress.setWindowTitle(kCaption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    ScanHooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(); };
    hooks.stopRequested = [&progress] { return progress.wasCanceled(); };
    hooks.progress = [&progress](int address, int done, int) {
        progress.setLabelText(QStringLiteral("Поиск камер: адрес %1").arg(address));
        progress.setValue(done);
    };
    ScanRange range;
    range.to = kLastAddress;
    const ScanOutcome outcome = runBusScan(session_, range, hooks);
    if (outcome.end == ScanEnd::Closed) {
        return;  // the window is closing: nothing more to show
    }
    progress.close();
    if (sending) {
        OutTimer->start();
    }
    if (outcome.end == ScanEnd::PortClosed) {
        arm(*Timer2);
    }
    chooseFoundAddress(outcome);
}

void TForm1::chooseFoundAddress(const ScanOutcome& outcome) {
    const std::vector<FoundCamera>& found = outcome.found;
    // Replies whose values no camera sends are noise on the line, not cameras: say where.
    QStringList noise;
    for (const ImplausibleReply& reply : outcome.implausible) {
        noise << QString::number(reply.address);
    }
    const QString noiseText =
        noise.isEmpty()
            ? QString()
            : QStringLiteral("Ответ не похож на камеру (значения вне диапазонов), адреса: %1")
                  .arg(noise.join(QStringLiteral(", ")));
    if (found.empty()) {
        QMessageBox box(QMessageBox::Information, kCaption, QStringLiteral("Камеры не найдены"),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("scanNothingFound"));
        box.setInformativeText(noiseText);
        box.exec();
        return;
    }
    QStringList items;
    int current = 0;
    for (const FoundCamera& camera : found) {
        if (camera.address == spinValue(*ui_->SpinEdit1)) {
            current = static_cast<int>(items.size());
        }
        items << QStringLiteral("Адрес %1").arg(camera.address);
    }
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("scanFound"));
    dialog.setWindowTitle(kCaption);
    dialog.setLabelText(QStringLiteral("Найдены камеры (%1):").arg(found.size()) +
                        (noiseText.isEmpty() ? QString() : QLatin1Char('\n') + noiseText));
    dialog.setComboBoxItems(items);
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog.setTextValue(items.value(current));
    dialog.setOkButtonText(QStringLiteral("Выбрать"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const auto chosen = items.indexOf(dialog.textValue());
    if (chosen >= 0) {
        // The spin box's own change handler starts the frame numbering again.
        ui_->SpinEdit1->setValue(found[static_cast<std::size_t>(chosen)].address);
    }
}

}  // namespace nocta
