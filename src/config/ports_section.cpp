/*
 * Sets one port's device in the [Ports] section: one function edits profile text in memory, the
 * other wraps that edit in checking the name, reading the file and replacing it.
 */
#include "config/ports_section.h"

#include "config/profile_file.h"
#include "config/profile_text.h"

#include <QCoreApplication>

namespace nocta {

void storePortDevice(const QString& portName, const QString& device, ProfileText& text) {
    text.setValue(QByteArrayLiteral("Ports"), portName.toUtf8(), device.trimmed().toUtf8());
}

bool savePortDevice(const QString& path, const QString& portName, const QString& device,
                    QString& error) {
    const QString value = device.trimmed();
    if (value.isEmpty()) {
        error = QCoreApplication::translate("nocta::PortsSection", "устройство не указано");
        return false;
    }
    // Trimming has already dropped a break at either end, so this catches one inside the name,
    // which would split the entry over two lines of the file.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        error = QCoreApplication::translate("nocta::PortsSection",
                                            "в имени устройства не может быть перевода строки");
        return false;
    }
    QByteArray bytes;
    // Just a failed read stops here; a missing file goes on to the write, which creates it.
    if (readProfileFile(path, bytes, error) == FileRead::Failed) {
        return false;
    }
    ProfileText text(std::move(bytes));
    storePortDevice(portName, value, text);
    return writeProfileFile(path, text.bytes(), error);
}

}  // namespace nocta
