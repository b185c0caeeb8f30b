#pragma once

#include "panels/auto_stop_panel.h"
#include "panels/engineering_panel.h"
#include "panels/frame_viewer.h"
#include "panels/laser_panel.h"
#include "panels/main_window.h"
#include "panels/traffic_log_window.h"

#include <memory>
#include <optional>

namespace nocta {

// The five windows, created in this order: the main window first, so its start-up runs before
// any other window exists, then the four panels. The traffic log window comes last, when the
// services bring a log.
struct NoctaWindows {
    enum class Panels {
        // All windows exist when the constructor returns.
        Now,
        // The panels, hidden at start, are made in the event loop's first pass, so the main
        // window reaches the screen without waiting for them; still in order, and before the
        // port-open timer's first tick.
        AfterMainWindow,
    };

    explicit NoctaWindows(MainWindowServices services, Panels when = Panels::Now);

    // Makes the panels if they are not there yet.
    void createPanels();

    TForm1 form1;
    std::optional<TForm2> form2;
    std::optional<TForm3> form3;
    std::optional<TForm4> form4;
    std::optional<TForm5> form5;
    std::unique_ptr<TrafficLogWindow> trafficLog;

private:
    TrafficLog* log_;
};

// The program's own configuration file and serial ports; with a log, the ports report their
// traffic to it.
MainWindowServices defaultServices(TrafficLog* log = nullptr);

}  // namespace nocta
