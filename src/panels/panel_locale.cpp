#include "panels/panel_locale.h"

#include <QCoreApplication>

namespace nocta {

QLocale panelLocale() {
    //: The locale whose numbers the panel shows: "en_US" in the English translation.
    return QLocale(QCoreApplication::translate("nocta::PanelLocale", "ru_RU"));
}

QString panelDecimal(double value, int digits) {
    return panelLocale().toString(value, 'f', digits);
}

}  // namespace nocta
