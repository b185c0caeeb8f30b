#include "app/program_windows.h"

#include "config/ini_setup_store.h"
#include "link/link_factory.h"
#include "traffic/traffic_log.h"


namespace nocta {

NoctaWindows::NoctaWindows(MainWindowServices services)
    : form1(services), form2(form1.pending()), form4(form1.pending()), form5(form1.pending()) {
    if (services.trafficLog) {
        trafficLog = std::make_unique<TrafficLogWindow>(*services.trafficLog);
        // A log file's header names the line the panel is on when the copy starts.
        services.trafficLog->setLineInfo([this] {
            return TrafficLineInfo{form1.portName(), form1.portDevice(), form1.portSpeed()};
        });
    }
    form1.attachPanels({&form2, &form3, &form4, &form5, trafficLog.get()});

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
