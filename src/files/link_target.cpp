#include "files/link_target.h"

#include "texts/message_text.h"

#include <QFileInfo>

namespace nocta {

namespace {

// Why a file was refused: English for the tool and the service, the panel's language in the panel.
QString fileText(const char* source) {
    return messageText("nocta::Files", source);
}
// The same bound as the system's own resolution of symbolic links.
constexpr int kMaxLinkHops = 40;
}  // namespace

bool resolveLinks(QString& path, QString& error) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink()) {
            return true;
        }
        path = info.symLinkTarget();
    }
    error =
        fileText(QT_TRANSLATE_NOOP("nocta::Files", "Слишком много уровней символических ссылок"));
    return false;
}

}  // namespace nocta
