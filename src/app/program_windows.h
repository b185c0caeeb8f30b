#pragma once

#include "panels/frame_viewer.h"
#include "panels/engineering_panel.h"
#include "panels/auto_stop_panel.h"
#include "panels/laser_panel.h"
#include "panels/main_window.h"

namespace nocta {

// The five windows, created in this order (members are constructed in declaration order):
// the main window first, so its start-up runs before any other window exists.
struct NoctaWindows {
    explicit NoctaWindows(MainWindowServices services);

    TForm1 form1;
    TForm2 form2;
    TForm3 form3;
    TForm4 form4;
    TForm5 form5;
};

// The program's own configuration file and serial ports.
MainWindowServices defaultServices();

}  // namespace nocta
