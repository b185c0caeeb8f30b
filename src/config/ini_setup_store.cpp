/*
 * Reads and writes the program's settings kept in one profile-format file: the [Setup] record, the
 * port devices, the panel's language and the scan range. Free functions convert between a
 * ProfileText and the values; the store adds the file access around them. It caches no values: a
 * getter reads the file again, and a change to [Setup] goes through edit(), which rereads, alters
 * and rewrites the whole text. The one state its methods share is unreadable_, which a failed
 * load() sets and which makes the saves refuse.
 */
#include "config/ini_setup_store.h"

#include "config/ports_section.h"
#include "config/profile_file.h"
#include "config/profile_text.h"

#include <QCoreApplication>
#include <limits>
#include <map>

#include <functional>

namespace nocta {

namespace {

const QByteArray kSetup = QByteArrayLiteral("Setup");
const QByteArray kPorts = QByteArrayLiteral("Ports");

// Stands in for a file that is missing or unreadable as a whole. A file that is read but lacks a
// key does not get these: setupFrom() then gives an empty Port or Speed, and 0 for RS485.
TSetup defaults() {
    return {QStringLiteral("COM1"), QStringLiteral("9600"), 1};
}

QString text(const ProfileText& profile, const QByteArray& key) {
    return QString::fromUtf8(profile.value(kSetup, key).value_or(QByteArray()));
}

}  // namespace

// " -12abc" gives -12; "abc", "-" and an empty text give 0.
int profileInt(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    long long v = 0;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' gives no digit
    // value, hence the ASCII bound. Clamping at every step keeps v * 10 within long long however
    // many digits follow.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        v = v * 10 + (t[i].unicode() - u'0');
        if (v > std::numeric_limits<int>::max()) {
            v = std::numeric_limits<int>::max();
        }
    }
    return static_cast<int>(negative ? -v : v);
}

TSetup setupFrom(const ProfileText& profile) {
    return {text(profile, "Port"), text(profile, "Speed"), profileInt(text(profile, "RS485"))};
}

void storeSetup(const TSetup& setup, ProfileText& profile) {
    profile.setValue(kSetup, "Port", setup.Port.toUtf8());
    profile.setValue(kSetup, "Speed", setup.Speed.toUtf8());
    profile.setValue(kSetup, "RS485", QByteArray::number(setup.RS485));
}

// With com1=/dev/ttyUSB0 above COM1=/dev/ttyUSB1 the map holds one entry, COM1 for /dev/ttyUSB0.
PortNames portNamesFrom(const ProfileText& profile) {
    std::map<QString, QString> map;
    for (const auto& [key, value] : profile.keys(kPorts)) {
        // Key names are case-insensitive in this file, port names in the box are upper case;
        // the first of duplicated keys counts.
        map.try_emplace(QString::fromUtf8(key).toUpper(), QString::fromUtf8(value));
    }
    return PortNames(std::move(map));
}

ScanAddresses scanAddressesFrom(const ProfileText& profile) {
    const auto from = profile.value(kSetup, "ScanFrom");
    const auto to = profile.value(kSetup, "ScanTo");
    if (!from || !to) {
        return {};
    }
    // Whole numbers only: "1e2" or "10 cameras" is no address to start a scan at.
    bool fromOk = false;
    bool toOk = false;
    const ScanAddresses read{QString::fromUtf8(*from).trimmed().toInt(&fromOk),
                             QString::fromUtf8(*to).trimmed().toInt(&toOk)};
    // A default-constructed range is both the fallback and the source of the bounds. One bad value
    // discards the pair, and a reversed pair such as 9 to 3 is not swapped but gives the default
    // range.
    const ScanAddresses all;
    if (!fromOk || !toOk || read.from < all.from || read.to > all.to || read.from > read.to) {
        return all;
    }
    return read;
}

QString languageIn(const QString& path) {
    QByteArray bytes;
    QString error;
    if (readProfileFile(path, bytes, error) != FileRead::Read) {
        return {};
    }
    return text(ProfileText(std::move(bytes)), "Language").toLower();
}

IniSetupStore::IniSetupStore(QString path) : path_(std::move(path)) {}

bool IniSetupStore::load(TSetup& setup, QString& error) {
    QByteArray bytes;
    switch (readProfileFile(path_, bytes, error)) {
        case FileRead::Missing:
            setup = defaults();
            return true;
        case FileRead::Read:
            setup = setupFrom(ProfileText(std::move(bytes)));
            return true;
        case FileRead::Failed:
            break;
    }
    // Kept for refuseUnreadable(): saving the defaults set below would otherwise replace settings
    // that are merely unreadable now.
    unreadable_ = error;
    setup = defaults();
    return false;
}

PortNames IniSetupStore::portNames() const {
    QByteArray bytes;
    QString error;
    if (readProfileFile(path_, bytes, error) != FileRead::Read) {
        return PortNames{};
    }
    return portNamesFrom(ProfileText(std::move(bytes)));
}

bool IniSetupStore::save(const TSetup& setup, QString& error) {
    return edit([&setup](ProfileText& profile) { storeSetup(setup, profile); }, error);
}

bool IniSetupStore::savePortDevice(const QString& portName, const QString& device, QString& error) {
    // The qualifier is needed, as the plain name would find this member again. The refusal is
    // tested first, so its reason stays in `error` and the file is not touched.
    return !refuseUnreadable(error) && nocta::savePortDevice(path_, portName, device, error);
}

bool IniSetupStore::saveLanguage(const QString& language, QString& error) {
    return edit(
        [&language](ProfileText& profile) {
            profile.setValue(kSetup, "Language", language.toUtf8());
        },
        error);
}

ScanAddresses IniSetupStore::scanAddresses() const {
    QByteArray bytes;
    QString error;
    if (readProfileFile(path_, bytes, error) != FileRead::Read) {
        return {};
    }
    return scanAddressesFrom(ProfileText(std::move(bytes)));
}

bool IniSetupStore::saveScanAddresses(ScanAddresses addresses, QString& error) {
    return edit(
        [addresses](ProfileText& profile) {
            profile.setValue(kSetup, "ScanFrom", QByteArray::number(addresses.from));
            profile.setValue(kSetup, "ScanTo", QByteArray::number(addresses.to));
        },
        error);
}

bool IniSetupStore::edit(const std::function<void(ProfileText&)>& change, QString& error) {
    if (refuseUnreadable(error)) {
        return false;
    }
    // Read the file afresh so that whatever was edited in it meanwhile survives.
    QByteArray bytes;
    // Only Failed stops the edit. A missing file leaves `bytes` empty, so the change is applied to
    // an empty text.
    if (readProfileFile(path_, bytes, error) == FileRead::Failed) {
        return false;
    }
    ProfileText profile(std::move(bytes));
    change(profile);
    return writeProfileFile(path_, profile.bytes(), error);
}

// True means refused, with `error` filled in; callers must then stop before any write.
bool IniSetupStore::refuseUnreadable(QString& error) const {
    if (unreadable_.isEmpty()) {
        return false;
    }
    error = QCoreApplication::translate("nocta::IniSetupStore",
                                        "файл не прочитан при запуске (%1) и оставлен как есть")
                .arg(unreadable_);
    return true;
}

}  // namespace nocta
