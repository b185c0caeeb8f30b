#pragma once

#include "service/ini_document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace nocta {

// Why a configuration is refused: the file, the line and the key, and what is wrong.
struct ConfigError {
    QString file;
    int line = 0;  // 0 when the fault has no line (a file that cannot be read, no line at all)
    QString key;   // "Section/Key", or the section alone
    QString message;
    // "noctad.ini:12: [Line gate] Speed: ...", as the service prints it.
    QString text() const;
};

// The typed values of one INI file's sections, each refused with its line and key. The first
// refusal is kept in `error_`; a reader stops at it.
class IniFields {
public:
    // The most a file named by a key (or the configuration itself) may hold.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

protected:
    explicit IniFields(QString path) : path_(std::move(path)) {}

    static std::optional<QString> value(const IniSection& section, const char* key);
    // Each key of the section is known: a typing error is not ignored.
    bool knownKeys(const IniSection& section, const QStringList& known);
    // A flag (0/1, yes/no, true/false, on/off); `byDefault` without the key.
    std::optional<bool> flag(const IniSection& s, const char* key, bool byDefault);
    // A whole number of `what` from `low` to `high`; `byDefault` without the key.
    std::optional<int> whole(const IniSection& s, const char* key, int byDefault, int low, int high,
                             const char* what);
    // A file of ours to read whole, its name relative to the configuration's folder; false
    // with the message given when it cannot be read. Nothing without the key.
    bool readFile(const IniSection& s, const char* key, QString& path, QByteArray& bytes);
    // A name relative to the configuration's folder, made absolute.
    QString resolved(const QString& file) const;

    // Refusals: on the key's line (the section's when the key is not there), or anywhere.
    bool wrong(const IniSection& section, const char* key, const QString& message);
    void fail(int line, const QString& key, const QString& message);

    QString path_;
    ConfigError error_;
};

}  // namespace nocta
