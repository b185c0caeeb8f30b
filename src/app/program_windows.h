#pragma once

#include "panels/auto_stop_panel.h"
#include "panels/engineering_panel.h"
#include "panels/frame_viewer.h"
#include "panels/laser_panel.h"
#include "panels/main_window.h"
#include "panels/traffic_log_window.h"

#include <memory>

namespace nocta {

// The five windows, created in this order (members are constructed in declaration order):
// the main window first, so its start-up runs before any other window exists. The traffic log
// window comes last, when the services bring a log.
struct NoctaWindows {
    explicit NoctaWindows(MainWindowServices services);

    TForm1 form1;
    TForm2 form2;
    TForm3 form3;
    TForm4 form4;
    TForm5 form5;
    std::unique_ptr<TrafficLogWindow> trafficLog;
};

// The program's own configuration file and serial ports; with a log, the ports report their
// traffic to it.
MainWindowServices defaultServices(TrafficLog* log = nullptr);

}  // namespace nocta
