#include "app/program_windows.h"

#include "config/ini_setup_store.h"
#include "link/link_factory.h"
#include "panels/window_placement.h"
#include "traffic/traffic_log.h"

#include <QPushButton>
#include <QTimer>

namespace nocta {

NoctaWindows::NoctaWindows(MainWindowServices services, Panels when)
    : form1(services), log_(services.trafficLog) {
    if (log_) {
        // A log file's header names the line the panel is on when the copy starts.
        log_->setLineInfo([this] {
            return TrafficLineInfo{form1.portName(), form1.portDevice(), form1.portSpeed()};
        });
    }
    keepOnScreen(form1);
    if (when == Panels::Now) {
        createPanels();
    } else {
        // A call posted now runs before any timer of the main window can fire.
        QTimer::singleShot(0, &form1, [this] { createPanels(); });
    }
}

void NoctaWindows::createPanels() {
    if (form2) {
        return;
    }
    form2.emplace(form1.pending());
    form3.emplace();
    form4.emplace(form1.pending());
    form5.emplace(form1.pending());
    if (log_) {
        trafficLog = std::make_unique<TrafficLogWindow>(*log_);
    }
    form1.attachPanels({&*form2, &*form3, &*form4, &*form5, trafficLog.get()});

    // Each window where it belongs when that fits the screen, moved onto it when not. The
    // viewer, which a download brings to the front, keeps clear of the download button if it
    // has to move, so a second press can still stop the download.
    for (QWidget* window :
         {static_cast<QWidget*>(&*form2), static_cast<QWidget*>(&*form4),
          static_cast<QWidget*>(&*form5), static_cast<QWidget*>(trafficLog.get())}) {
        if (window) {
            keepOnScreen(*window);
        }
    }
    keepOnScreen(*form3, [this] {
        const auto* button = form1.findChild<QPushButton*>(QStringLiteral("Button5"));
        return button && button->isVisible()
                   ? QRect(button->mapToGlobal(QPoint(0, 0)), button->size())
                   : QRect();
    });
}

MainWindowServices defaultServices(TrafficLog* log) {
    MainWindowServices services;
    services.openSetup = [](const QString& path) { return std::make_unique<IniSetupStore>(path); };
    services.createLink = [log](PortNameSource ports) {
        return createSerialLink(std::move(ports), log);
    };
    services.trafficLog = log;
    return services;
}

}  // namespace nocta
