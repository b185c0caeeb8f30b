#include "panels/panel_locale.h"

#include <QCoreApplication>
#include <QLocale>

namespace nocta {

QString panelDecimal(double value, int digits) {
    //: The locale whose numbers the panel shows: "en_US" in the English translation.
    const QLocale locale(QCoreApplication::translate("nocta::PanelLocale", "ru_RU"));
    return locale.toString(value, 'f', digits);
}

}  // namespace nocta
