#pragma once

#include <QString>

namespace nocta {

// `value` with `digits` decimals as the panel's language writes numbers (Russian: a decimal comma;
// English: a point). The translation itself names the locale, so it follows the translator
// loaded: Russian without one.
QString panelDecimal(double value, int digits);

}  // namespace nocta
