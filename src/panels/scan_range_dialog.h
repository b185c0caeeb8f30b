#pragma once

#include "config/setup_store.h"

#include <QDialog>

class QSpinBox;

namespace nocta {

// Which addresses "Найти все камеры…" asks: "с" one "по" another, both included. The first never
// passes the last. "Найти" starts the scan; "Отмена" asks nothing.
class ScanRangeDialog : public QDialog {
    Q_OBJECT

public:
    explicit ScanRangeDialog(ScanAddresses shown, QWidget* parent = nullptr);

    ScanAddresses chosen() const;

private:
    QSpinBox* from_;
    QSpinBox* to_;
};

}  // namespace nocta
