#include "app/program_windows.h"

#include "config/ini_setup_store.h"
#include "link/link_factory.h"

namespace nocta {

NoctaWindows::NoctaWindows(MainWindowServices services)
    : form1(std::move(services)),
      form2(form1.pending()),
      form4(form1.pending()),
      form5(form1.pending()) {
    form1.attachPanels({&form2, &form3, &form4, &form5});
}

MainWindowServices defaultServices() {
    MainWindowServices services;
    services.openSetup = [](const QString& path) { return std::make_unique<IniSetupStore>(path); };
    services.createLink = createSerialLink;
    return services;
}

}  // namespace nocta
