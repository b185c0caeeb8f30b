#pragma once

#include <QByteArray>
#include <QString>

#include <variant>
#include <vector>

namespace nocta {

// noctad.ini read once, in one pass: its sections and keys in order, each with the line it
// stands on, so that a message about a value can name its line. Names are compared in any case;
// a value loses the comment that may follow it on its line ("9600   ; the speed").
struct IniEntry {
    QString key;
    QString value;
    int line = 0;
};

struct IniSection {
    QString name;  // as written between the brackets, without surrounding blanks
    int line = 0;
    std::vector<IniEntry> entries;

    // The entry of `key` (a key is given once in a section: readIni refuses a second).
    const IniEntry* find(const char* key) const;
};

// Why a file is not an INI file of ours: the line and, where there is one, the section and key.
struct IniProblem {
    int line = 0;
    QString section;
    QString key;
    QString message;
};

// Refuses what would otherwise be read wrong or not at all: a section header without its "]", a
// line that is neither a section, a key=value nor a comment, a key before any section or given
// twice in its section, a control character in a key or a value.
std::variant<std::vector<IniSection>, IniProblem> readIni(const QByteArray& bytes);

}  // namespace nocta
