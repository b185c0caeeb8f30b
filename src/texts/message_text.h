#pragma once

#include <QString>

namespace nocta {

// A message of the layers below the panel (the line, files, settings, the traffic log), written
// once in Russian and marked for lupdate (QT_TRANSLATE_NOOP). The command-line tool, the service
// and the scripts that read them get its English from the built-in translation; the panel, once
// it says so, gets it in the language it loaded.
QString messageText(const char* context, const char* source);

// Called by the panel: from now on messageText() follows the translators installed.
void messagesInPanelLanguage(bool on);

}  // namespace nocta
