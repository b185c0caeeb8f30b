#pragma once

class QCoreApplication;
class QString;

namespace nocta {

// The panel's texts in `language` ("ru" or "en"): Russian is the source, so English loads the
// panel's own translation, built into the program; Qt's own texts (the buttons and labels of its
// file dialogs and message boxes) follow, Russian ones from Debian's Qt translations package.
// Whatever cannot be loaded stays as it is and standard error says why; false then.
bool installLanguage(QCoreApplication& app, const QString& language);

// The language the panel starts in: the option when given, else [Setup] Language of Nocta.ini in
// the working directory, else Russian, whatever the system's locale.
QString chooseLanguage(const QString& option);

}  // namespace nocta
