#pragma once

#include <QString>

namespace nocta {

// Replaces `path` by the final target of its chain of symbolic links (itself when it is none).
// False, with the reason, for a chain longer than the system itself follows.
bool resolveLinks(QString& path, QString& error);

}  // namespace nocta
