#pragma once

#include "link/port_diagnostics.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace nocta {

// "Устройство для COM1…": which device a port name opens. Lists the machine's serial devices
// (stable by-id names first) and takes any path or network port typed in its field.
class PortDeviceDialog : public QDialog {
    Q_OBJECT

public:
    PortDeviceDialog(const QString& portName, const QString& device,
                     const std::vector<SerialDevice>& devices, QWidget* parent = nullptr);

    // The device as chosen or typed, without surrounding blanks.
    QString device() const;

private:
    QListWidget* list_;
    QLineEdit* edit_;
    QPushButton* ok_;
};

}  // namespace nocta
