#pragma once

#include <QSettings>

#include <memory>

namespace nocta {

// The panel's own remembered choices (the viewer's display, the frame series), in viewer.ini of
// the user's configuration folder: never Nocta.ini, which belongs to the working directory.
inline std::unique_ptr<QSettings> userSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Nocta"), QStringLiteral("viewer"));
}

}  // namespace nocta
