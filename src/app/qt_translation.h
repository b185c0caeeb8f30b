#pragma once

class QCoreApplication;

namespace nocta {

// Qt's own texts (the buttons and labels of its file dialogs and message boxes) in Russian,
// whatever the system's language, as the panel's windows are. From Debian's Qt translations
// package; without it they stay English and standard error says why. False when not loaded.
bool installQtRussian(QCoreApplication& app);

}  // namespace nocta
