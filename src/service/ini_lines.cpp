/*
 * Scans the file once in the constructor and notes the line of each section header and key; the
 * lookups then search these lists in file order, so the first match wins.
 */
#include "service/ini_lines.h"

namespace nocta {

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

IniLines::IniLines(const QByteArray& bytes) {
    // A UTF-8 byte order mark is skipped, or a header on the first line would not start with '['.
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int number = 0;
    while (at < bytes.size()) {
        ++number;
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        const QByteArray text = bytes.mid(at, end - at).trimmed();
        // "\r\n" is one line end; a lone '\r' or '\n' also counts as one, which keeps the numbers
        // right.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n') {
            ++end;
        }
        at = end + 1;
        if (text.startsWith('[')) {
            const qsizetype close = text.indexOf(']');
            if (close > 0) {
                sections_.push_back({text.mid(1, close - 1).trimmed(), number});
            }
            continue;
        }
        const qsizetype eq = text.indexOf('=');
        if (eq > 0 && !text.startsWith(';') && !text.startsWith('#')) {
            // The newest section owns the key; before any header the index is -1, which keyLine
            // passes over.
            keys_.push_back(
                {static_cast<int>(sections_.size()) - 1, text.left(eq).trimmed(), number});
        }
    }
}

int IniLines::sectionLine(const QByteArray& section) const {
    for (const Section& s : sections_) {
        if (sameName(s.name, section)) {
            return s.line;
        }
    }
    return 0;
}

int IniLines::keyLine(const QByteArray& section, const QByteArray& key) const {
    for (const Key& k : keys_) {
        if (k.section >= 0 && sameName(sections_[k.section].name, section) &&
            sameName(k.name, key)) {
            return k.line;
        }
    }
    return 0;
}

}  // namespace nocta
