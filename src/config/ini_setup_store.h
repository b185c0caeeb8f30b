#pragma once

#include "config/setup_store.h"

#include <QString>

#include <functional>

namespace nocta {

class ProfileText;

// Nocta.ini with the Win32 profile semantics the file has always had: section and key names in
// any letter case, the first of duplicated keys, and a save that changes only the three values of
// [Setup], atomically, keeping every other byte.
class IniSetupStore final : public SetupStore {
public:
    explicit IniSetupStore(QString path);

    bool load(TSetup& setup, QString& error) override;
    PortNames portNames() const override;
    bool save(const TSetup& setup, QString& error) override;
    bool savePortDevice(const QString& portName, const QString& device, QString& error) override;
    bool saveLanguage(const QString& language, QString& error) override;
    ScanAddresses scanAddresses() const override;
    bool saveScanAddresses(ScanAddresses addresses, QString& error) override;

private:
    // A file that could not be read at load is never written over: says so.
    bool refuseUnreadable(QString& error) const;
    // Reads the file afresh, lets `change` edit it and writes it whole; refused when unreadable.
    bool edit(const std::function<void(ProfileText&)>& change, QString& error);

    QString path_;
    // Why the file could not be read when loaded; such a file is never written over.
    QString unreadable_;
};

// The record as a profile text holds it (a missing key reads as empty).
TSetup setupFrom(const ProfileText& text);
// The profile text with the record's three keys set in [Setup] and nothing else changed.
void storeSetup(const TSetup& setup, ProfileText& text);
// [Setup] Language as the file at `path` holds it, lower case; empty when the file, the key or
// its value is missing or the file cannot be read (the panel then speaks Russian).
QString languageIn(const QString& path);

// [Setup] ScanFrom and ScanTo as a profile text holds them (see SetupStore::scanAddresses).
ScanAddresses scanAddressesFrom(const ProfileText& text);

// The [Ports] map as a profile text holds it.
PortNames portNamesFrom(const ProfileText& text);

// The profile functions' integer reading: leading digits count, anything else reads as 0.
int profileInt(const QString& text);

}  // namespace nocta
