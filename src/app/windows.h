#pragma once

#include "capture/form3.h"
#include "panels/aux/form2.h"
#include "panels/aux/form4.h"
#include "panels/aux/form5.h"
#include "panels/main/form1.h"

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
