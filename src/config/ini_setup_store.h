#pragma once

#include "config/setup_store.h"

#include <QString>

namespace nocta {

// Nocta.ini through SimpleIni, with the Win32 profile semantics the file has always had:
// section and key names in any letter case, other sections and comments kept on save.
class IniSetupStore final : public SetupStore {
public:
    explicit IniSetupStore(QString path);

    TSetup load() const override;
    PortNames portNames() const override;
    bool save(const TSetup& setup, QString& error) override;

private:
    QString path_;
};

// The profile functions' integer reading: leading digits count, anything else reads as 0.
int profileInt(const QString& text);

}  // namespace nocta
