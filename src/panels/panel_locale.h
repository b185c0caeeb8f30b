#pragma once

#include <QLocale>
#include <QString>

namespace nocta {

// Numbers as the panel's language writes them (Russian: a decimal comma; English: a point). The
// translation itself names the locale, so it follows the translator loaded: Russian without one.
QLocale panelLocale();

// `value` with `digits` decimals in the panel's locale.
QString panelDecimal(double value, int digits);

}  // namespace nocta
