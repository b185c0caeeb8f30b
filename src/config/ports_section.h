#pragma once

#include <QByteArray>
#include <QString>

namespace nocta {

class ProfileText;

// Sets the device one port name stands for in [Ports] (COM1=/dev/ttyUSB0), the key found as
// reading finds it, and changes nothing else in the text.
void storePortDevice(const QString& portName, const QString& device, ProfileText& text);

// The same in the file at `path`, read afresh and replaced atomically, every other byte kept; a
// missing file is created. False, with the reason, when the device is empty or holds a line
// break, or the file cannot be read or written; the file is then left as it was.
bool savePortDevice(const QString& path, const QString& portName, const QString& device,
                    QString& error);

}  // namespace nocta
