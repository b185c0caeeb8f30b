#include "service/ini_fields.h"

#include "files/bounded_read.h"
#include "protocol/named_commands.h"

#include <QDir>
#include <QFileInfo>

namespace nocta {

QString ConfigError::text() const {
    QString out = file;
    if (line > 0) {
        out += QLatin1Char(':') + QString::number(line);
    }
    out += QStringLiteral(": ");
    if (!key.isEmpty()) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        out += slash < 0 ? QStringLiteral("[%1]: ").arg(key)
                         : QStringLiteral("[%1] %2: ").arg(key.left(slash), key.mid(slash + 1));
    }
    return out + message;
}

std::optional<QString> IniFields::value(const IniSection& section, const char* key) {
    if (const IniEntry* e = section.find(key)) {
        return e->value;
    }
    return std::nullopt;
}

bool IniFields::knownKeys(const IniSection& section, const QStringList& known) {
    for (const IniEntry& e : section.entries) {
        bool ok = false;
        for (const QString& k : known) {
            ok = ok || e.key.compare(k, Qt::CaseInsensitive) == 0;
        }
        if (!ok) {
            fail(e.line, section.name + QLatin1Char('/') + e.key, QStringLiteral("unknown key"));
            return false;
        }
    }
    return true;
}

std::optional<bool> IniFields::flag(const IniSection& s, const char* key, bool byDefault) {
    const auto v = value(s, key);
    if (!v) {
        return byDefault;
    }
    for (const char* on : {"1", "yes", "true", "on"}) {
        if (v->compare(QLatin1String(on), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    for (const char* off : {"0", "no", "false", "off"}) {
        if (v->compare(QLatin1String(off), Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    wrong(s, key, QStringLiteral("\"%1\" is neither 0 nor 1 (nor yes or no)").arg(*v));
    return std::nullopt;
}

std::optional<int> IniFields::whole(const IniSection& s, const char* key, int byDefault, int low,
                                    int high, const char* what) {
    const auto v = value(s, key);
    if (!v) {
        return byDefault;
    }
    const auto n = readNumber(*v, low, high);
    if (!n) {
        wrong(s, key,
              QStringLiteral("\"%1\" is not a number of %2 from %3 to %4")
                  .arg(*v, QLatin1String(what))
                  .arg(low)
                  .arg(high));
        return std::nullopt;
    }
    return n;
}

bool IniFields::readFile(const IniSection& s, const char* key, QString& path, QByteArray& bytes) {
    const auto file = value(s, key);
    if (!file) {
        return true;
    }
    if (file->isEmpty()) {
        return wrong(s, key, QStringLiteral("empty: name the file"));
    }
    path = resolved(*file);
    QString why;
    if (readBoundedFile(path, kMaxFileBytes, bytes, why) != FileRead::Read) {
        return wrong(s, key,
                     QStringLiteral("cannot read %1: %2")
                         .arg(path, why.isEmpty() ? QStringLiteral("no such file") : why));
    }
    return true;
}

QString IniFields::resolved(const QString& file) const {
    return QDir(QFileInfo(path_).absolutePath()).absoluteFilePath(file);
}

bool IniFields::wrong(const IniSection& section, const char* key, const QString& message) {
    const IniEntry* e = section.find(key);
    fail(e != nullptr ? e->line : section.line,
         section.name + QLatin1Char('/') + QLatin1String(key), message);
    return false;
}

void IniFields::fail(int line, const QString& key, const QString& message) {
    error_.file = path_;
    error_.line = line;
    error_.key = key;
    error_.message = message;
}

}  // namespace nocta
