#pragma once

#include <QByteArray>

#include <vector>

namespace nocta {

// Where the sections and keys of an INI file stand, by line number (1-based), so that a message
// about a value can name its line. The values themselves are read with ProfileText: this only
// finds them again, with the same rules (names in any case, the first duplicate counts).
class IniLines {
public:
    explicit IniLines(const QByteArray& bytes);

    struct Section {
        QByteArray name;  // as written between the brackets, without surrounding blanks
        int line = 0;
    };
    const std::vector<Section>& sections() const { return sections_; }

    // The line of the first `key` in the first section named `section`; 0 when there is none.
    int keyLine(const QByteArray& section, const QByteArray& key) const;
    // The line of the section's header; 0 when there is none.
    int sectionLine(const QByteArray& section) const;

private:
    struct Key {
        int section = -1;  // index into sections_, -1 before any section
        QByteArray name;
        int line = 0;
    };
    std::vector<Section> sections_;
    std::vector<Key> keys_;
};

}  // namespace nocta
