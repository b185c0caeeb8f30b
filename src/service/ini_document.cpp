#include "service/ini_document.h"

#include <QSet>

namespace nocta {

namespace {

// The byte that ends the text of a line's value: a ';' or '#' after a blank.
qsizetype commentStart(const QByteArray& text) {
    for (qsizetype i = 1; i < text.size(); ++i) {
        if ((text[i] == ';' || text[i] == '#') && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
            return i;
        }
    }
    return text.size();
}

// A control character other than a tab: NUL, escape sequences and the like have no place in a
// path, an address or a number, and would reach the system's calls as they stand.
bool hasControl(const QByteArray& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

const IniEntry* IniSection::find(const char* key) const {
    for (const IniEntry& e : entries) {
        if (e.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
            return &e;
        }
    }
    return nullptr;
}

std::variant<std::vector<IniSection>, IniProblem> readIni(const QByteArray& bytes) {
    std::vector<IniSection> sections;
    QSet<QString> keys;  // of the section being read, in lower case
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int number = 0;
    while (at < bytes.size()) {
        ++number;
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        const QByteArray text = bytes.mid(at, end - at).trimmed();
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n') {
            ++end;
        }
        at = end + 1;
        if (text.isEmpty() || text.startsWith(';') || text.startsWith('#')) {
            continue;
        }
        const QString section = sections.empty() ? QString() : sections.back().name;
        if (text.startsWith('[')) {
            const qsizetype close = text.indexOf(']');
            if (close < 0) {
                return IniProblem{number,
                                  {},
                                  {},
                                  QStringLiteral("a section header without its \"]\": %1")
                                      .arg(QString::fromUtf8(text))};
            }
            const QByteArray name = text.mid(1, close - 1).trimmed();
            const QByteArray rest = text.mid(close + 1).trimmed();
            if (hasControl(name) ||
                (!rest.isEmpty() && !rest.startsWith(';') && !rest.startsWith('#'))) {
                return IniProblem{
                    number,
                    {},
                    {},
                    QStringLiteral("not a section header: %1").arg(QString::fromUtf8(text))};
            }
            sections.push_back({QString::fromUtf8(name), number, {}});
            keys.clear();
            continue;
        }
        const qsizetype eq = text.indexOf('=');
        if (eq <= 0) {
            return IniProblem{
                number, section, {}, QStringLiteral("neither [Section], Key=Value nor a comment")};
        }
        const QByteArray keyBytes = text.left(eq).trimmed();
        QByteArray valueBytes = text.mid(eq + 1);
        valueBytes = valueBytes.left(commentStart(valueBytes)).trimmed();
        const QString key = QString::fromUtf8(keyBytes);
        if (sections.empty()) {
            return IniProblem{number, {}, key, QStringLiteral("a key before any section")};
        }
        if (hasControl(keyBytes) || hasControl(valueBytes)) {
            return IniProblem{number, section, key,
                              QStringLiteral("a control character in the line (a NUL, an "
                                             "escape...): write the value as plain text")};
        }
        if (keys.contains(key.toLower())) {
            return IniProblem{number, section, key,
                              QStringLiteral("given twice in the section; keep one")};
        }
        keys.insert(key.toLower());
        sections.back().entries.push_back({key, QString::fromUtf8(valueBytes), number});
    }
    return sections;
}

}  // namespace nocta
