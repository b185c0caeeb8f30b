#include "files/link_target.h"

#include "files/file_text.h"

#include <QFileInfo>

namespace nocta {

namespace {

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
