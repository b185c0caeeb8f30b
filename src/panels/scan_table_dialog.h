#pragma once

#include "session/bus_scan.h"

#include <QDialog>

#include <functional>
#include <vector>

class QTableWidget;

namespace nocta {

// The cameras a bus scan found, as a table: address, exposure, gain, gamma, night mode and the
// name the operator gives each, which is the only cell that can be edited. "Выбрать" makes the
// camera of the current row the current address.
class ScanTableDialog : public QDialog {
    Q_OBJECT

public:
    // `nameOf` gives a camera's name by address. `heading` goes above the table.
    ScanTableDialog(const std::vector<FoundCamera>& found, int currentAddress,
                    const QString& heading, const std::function<QString(int)>& nameOf,
                    QWidget* parent = nullptr);

    // Whether names can be given; when not, `why` is the name cells' tooltip.
    void setNamesEditable(bool editable, const QString& why = {});
    // Puts a name back into its cell without reporting it as the operator's edit.
    void showName(int address, const QString& name);
    // The address of the row chosen.
    int chosenAddress() const;

    // The table's columns; the name column is the last.
    enum Column { Address, Exposure, Gain, GammaColumn, Night, Name, ColumnCount };

signals:
    // The operator has typed a name for the camera at `address`.
    void nameEdited(int address, const QString& name);

private:
    int rowOf(int address) const;

    QTableWidget* table_;
    std::vector<int> addresses_;
    bool filling_ = false;
};

// The night-mode cell: each stage's label, "авто" for an automatic one.
QString nightModeText(const CameraSettings& s);

}  // namespace nocta
