#include "config/ini_setup_store.h"

#include <QFile>
#include <QFileInfo>

#include <SimpleIni.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

namespace nocta {

namespace {

const char* const kSetup = "Setup";
const char* const kPorts = "Ports";

// Reads the file as it is now; a missing or unreadable file reads as empty.
void loadInto(CSimpleIniA& ini, const QString& path) {
    ini.SetUnicode(true);
    ini.SetSpaces(false);  // "Port=COM1", as the Win32 profile functions write it
    ini.LoadFile(QFile::encodeName(path).constData());
}

QString value(const CSimpleIniA& ini, const char* section, const char* key) {
    return QString::fromUtf8(ini.GetValue(section, key, ""));
}

}  // namespace

int profileInt(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    long long v = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        v = v * 10 + (t[i].unicode() - u'0');
        if (v > std::numeric_limits<int>::max()) {
            v = std::numeric_limits<int>::max();
        }
    }
    return static_cast<int>(negative ? -v : v);
}

IniSetupStore::IniSetupStore(QString path) : path_(std::move(path)) {}

TSetup IniSetupStore::load() const {
    if (!QFileInfo::exists(path_)) {
        return {QStringLiteral("COM1"), QStringLiteral("9600"), 1};
    }
    CSimpleIniA ini;
    loadInto(ini, path_);
    return {value(ini, kSetup, "Port"), value(ini, kSetup, "Speed"),
            profileInt(value(ini, kSetup, "RS485"))};
}

PortNames IniSetupStore::portNames() const {
    CSimpleIniA ini;
    loadInto(ini, path_);
    std::map<QString, QString> map;
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(kPorts, keys);
    for (const auto& key : keys) {
        // Key names are case-insensitive in this file, port names in the box are upper case.
        map[QString::fromUtf8(key.pItem).toUpper()] = value(ini, kPorts, key.pItem);
    }
    return PortNames(std::move(map));
}

bool IniSetupStore::save(const TSetup& setup, QString& error) {
    // Read the file afresh so that whatever was edited in it meanwhile survives.
    CSimpleIniA ini;
    loadInto(ini, path_);
    ini.SetValue(kSetup, "Port", setup.Port.toUtf8().constData());
    ini.SetValue(kSetup, "Speed", setup.Speed.toUtf8().constData());
    ini.SetValue(kSetup, "RS485", QByteArray::number(setup.RS485).constData());
    errno = 0;
    if (ini.SaveFile(QFile::encodeName(path_).constData(), false) < 0) {
        error = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                           : QStringLiteral("write failed");
        return false;
    }
    return true;
}

}  // namespace nocta
