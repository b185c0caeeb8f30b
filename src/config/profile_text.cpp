/*
 * Finds and edits keys in INI text kept as one byte array, working with offsets into it instead of
 * a parsed copy. lineAt() cuts out one line, sectionName() and keyLine() tell what it is, and
 * value(), keys() and setValue() walk the lines from textBegin(), remembering whether the last
 * header named the wanted section. The offsets hold only while bytes_ is unchanged, so setValue()
 * makes its edit and leaves without walking on.
 */
#include "config/profile_text.h"

#include <algorithm>

namespace nocta {

namespace {

// A UTF-8 byte-order mark, which some editors put before the first line.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A NUL is not blank, so it stays part of a name or value.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Only ASCII letters are folded; the bytes of other UTF-8 letters pass unchanged, so those match
// in the same case only.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Narrows [begin, end) of `bytes` to its text without surrounding blanks.
void trim(const QByteArray& bytes, qsizetype& begin, qsizetype& end) {
    // A range of nothing but blanks shrinks to begin == end, which the callers test as empty.
    while (begin < end && isBlank(bytes[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(bytes[end - 1])) {
        --end;
    }
}

}  // namespace

ProfileText::ProfileText(QByteArray bytes) : bytes_(std::move(bytes)) {}

qsizetype ProfileText::textBegin() const {
    // sizeof counts the literal's closing NUL as well: 4 - 1 gives the mark's 3 bytes.
    return bytes_.startsWith(kByteOrderMark) ? qsizetype{sizeof kByteOrderMark - 1} : 0;
}

std::optional<ProfileText::Line> ProfileText::lineAt(qsizetype begin) const {
    const qsizetype size = bytes_.size();
    // Text that ends with a line break has no empty line after it: in "ab\n" the first line's next
    // is 3, the size, and the walk stops.
    if (begin >= size) {
        return std::nullopt;
    }
    const char* const data = bytes_.constData();
    Line line;
    line.begin = begin;
    line.end = begin;
    while (line.end < size && data[line.end] != '\n' && data[line.end] != '\r') {
        ++line.end;
    }
    // A line ends at LF, at CR LF, or at a CR alone (as old Mac editors write).
    const bool crLf = line.end + 1 < size && data[line.end] == '\r' && data[line.end + 1] == '\n';
    // The last line may lack a break; then next == end == size, which lineBreak() and setValue()
    // test for. "a\r\nb" gives the lines (0, 1, 3) and (3, 4, 4) as begin, end, next. Since next
    // is greater than begin, each walk ends.
    line.next = crLf ? line.end + 2 : std::min(line.end + 1, size);
    return line;
}

// Whatever follows the first ']' is ignored, so "[Setup] x" names Setup, and "[]" is a header with
// an empty name. A '[' line without ']' is no header and leaves the current section in force.
std::optional<QByteArray> ProfileText::sectionName(const Line& line) const {
    qsizetype begin = line.begin;
    qsizetype end = line.end;
    trim(bytes_, begin, end);
    if (begin == end || bytes_[begin] != '[') {
        return std::nullopt;
    }
    // The search runs on through the rest of the file, so a hit past this line's end has to be
    // refused.
    const qsizetype close = bytes_.indexOf(']', begin + 1);
    if (close < 0 || close >= end) {
        return std::nullopt;
    }
    qsizetype nameBegin = begin + 1;
    qsizetype nameEnd = close;
    trim(bytes_, nameBegin, nameEnd);
    return bytes_.mid(nameBegin, nameEnd - nameBegin);
}

std::optional<ProfileText::KeyLine> ProfileText::keyLine(const Line& line) const {
    qsizetype begin = line.begin;
    qsizetype end = line.end;
    trim(bytes_, begin, end);
    if (begin == end || bytes_[begin] == ';' || bytes_[begin] == '#' || bytes_[begin] == '[') {
        return std::nullopt;
    }
    // The first '=' divides the line, so "a=b=c" has the key "a" and the value "b=c". A ';' after
    // the '=' starts no comment: it belongs to the value.
    const qsizetype equals = bytes_.indexOf('=', begin);
    if (equals < 0 || equals >= end) {
        return std::nullopt;
    }
    qsizetype keyEnd = equals;
    trim(bytes_, begin, keyEnd);
    if (begin == keyEnd) {
        return std::nullopt;
    }
    KeyLine key;
    key.key = bytes_.mid(begin, keyEnd - begin);
    key.valueBegin = equals + 1;
    key.valueEnd = end;
    // For " Port = COM1 " the key is bytes 1 to 4 and the value range becomes [8, 12). For "Port="
    // the range is empty and lies just after the '=', where setValue() can still put a value.
    trim(bytes_, key.valueBegin, key.valueEnd);
    return key;
}

QByteArray ProfileText::lineBreak() const {
    // The file's own style, as its first line break shows it.
    for (auto line = lineAt(textBegin()); line; line = lineAt(line->next)) {
        if (line->next > line->end) {
            return bytes_.mid(line->end, line->next - line->end);
        }
    }
    return QByteArrayLiteral("\n");
}

std::optional<QByteArray> ProfileText::value(const QByteArray& section,
                                             const QByteArray& key) const {
    bool inSection = false;
    for (auto line = lineAt(textBegin()); line; line = lineAt(line->next)) {
        if (const auto name = sectionName(*line)) {
            // A later header of the same name switches this on again, so a key missing from the
            // first such section is still found in a second one.
            inSection = sameName(*name, section);
        } else if (inSection) {
            if (const auto k = keyLine(*line); k && sameName(k->key, key)) {
                return bytes_.mid(k->valueBegin, k->valueEnd - k->valueBegin);
            }
        }
    }
    return std::nullopt;
}

std::vector<std::pair<QByteArray, QByteArray>> ProfileText::keys(const QByteArray& section) const {
    std::vector<std::pair<QByteArray, QByteArray>> out;
    bool inSection = false;
    for (auto line = lineAt(textBegin()); line; line = lineAt(line->next)) {
        if (const auto name = sectionName(*line)) {
            inSection = sameName(*name, section);
        } else if (inSection) {
            if (const auto k = keyLine(*line)) {
                out.emplace_back(k->key, bytes_.mid(k->valueBegin, k->valueEnd - k->valueBegin));
            }
        }
    }
    return out;
}

void ProfileText::setValue(const QByteArray& section, const QByteArray& key,
                           const QByteArray& newValue) {
    bool inSection = false;
    bool inFirstSection = false;
    std::optional<Line> insertAfter;  // the first such section's header or its last key line
    for (auto line = lineAt(textBegin()); line; line = lineAt(line->next)) {
        if (const auto name = sectionName(*line)) {
            inSection = sameName(*name, section);
            // insertAfter is still empty only at the first matching header, so a repeated section
            // never becomes the place for a new key.
            inFirstSection = inSection && !insertAfter;
            if (inFirstSection) {
                insertAfter = line;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (const auto k = keyLine(*line)) {
            if (sameName(k->key, key)) {
                // Blanks around the old value stay. The replacement may shift all later offsets,
                // so the walk must end here.
                bytes_.replace(k->valueBegin, k->valueEnd - k->valueBegin, newValue);
                return;
            }
            // Blank lines and comments do not move the mark: a new key lands right after the last
            // key line, before the blank lines that part this section from the next.
            if (inFirstSection) {
                insertAfter = line;
            }
        }
    }

    const QByteArray eol = lineBreak();
    const QByteArray entry = key + '=' + newValue;
    if (insertAfter) {
        const Line& after = *insertAfter;
        if (after.next == after.end) {  // the file's last line, without a line break
            // The break goes in front, and the file still ends without one: "[S]\nA=1" becomes
            // "[S]\nA=1\nB=2".
            bytes_.insert(after.next, eol + entry);
        } else if (eol == "\r" && after.next < bytes_.size() && bytes_.at(after.next) == '\n') {
            // A lone CR before an LF would make one line break of the two, and the line the LF
            // ends would be lost.
            bytes_.insert(after.next, entry + "\r\n");
        } else {
            bytes_.insert(after.next, entry + eol);
        }
        return;
    }
    // An unfinished last line is closed first, or the header would be glued to it and not be read
    // as one. Empty text needs no break, even after a byte-order mark.
    if (bytes_.size() > textBegin() && !bytes_.endsWith('\n') && !bytes_.endsWith('\r')) {
        bytes_ += eol;
    }
    bytes_ += '[' + section + ']' + eol + entry + eol;
}

}  // namespace nocta
