#pragma once

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

namespace nocta {

// The bytes of an INI file read and edited the way the Win32 profile functions treat it: section
// and key names in any letter case, the first of duplicated keys counts, and an edit changes only
// the value it sets, every other byte (comments, lines nobody understands, NUL bytes, blank lines,
// line endings, a leading UTF-8 byte-order mark) staying as it was. Lines end at LF, CR LF or a
// lone CR; lines it adds end as the file's first line does. One parser serves reading and
// editing, so the key that is written is always the key that is read.
class ProfileText {
public:
    explicit ProfileText(QByteArray bytes = {});

    const QByteArray& bytes() const { return bytes_; }

    // The value of the first `key` in a section named `section`, without surrounding blanks;
    // nothing when no such key exists.
    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;

    // Every key of the sections named `section` with its value, in file order, duplicates too.
    std::vector<std::pair<QByteArray, QByteArray>> keys(const QByteArray& section) const;

    // Replaces the value of the key that value() reads. A missing key goes after the last line of
    // the first such section; a missing section is added at the end of the file. `newValue` must
    // hold no line break.
    void setValue(const QByteArray& section, const QByteArray& key, const QByteArray& newValue);

private:
    struct Line {
        qsizetype begin = 0;  // first byte of the line
        qsizetype end = 0;    // end of its text, before its line break ("\n", "\r\n" or "\r")
        qsizetype next = 0;   // first byte of the following line
    };
    struct KeyLine {
        QByteArray key;
        qsizetype valueBegin = 0;  // the value's bytes without surrounding blanks
        qsizetype valueEnd = 0;
    };

    // Where the text begins: after a UTF-8 byte-order mark, which belongs to no line.
    qsizetype textBegin() const;
    // The line that begins at `begin`, nothing past the end. Walked one at a time, so a file of
    // many lines costs no list of them.
    std::optional<Line> lineAt(qsizetype begin) const;
    std::optional<QByteArray> sectionName(const Line& line) const;
    std::optional<KeyLine> keyLine(const Line& line) const;
    QByteArray lineBreak() const;

    QByteArray bytes_;
};

}  // namespace nocta
