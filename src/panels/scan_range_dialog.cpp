/*
 * Asks for the first and last address of a camera search with two spin boxes that limit each
 * other. The constructor sets ranges and values from the addresses passed in, then ties each box's
 * value to the other's limit. The caller reads chosen() after the dialog is accepted.
 */
#include "panels/scan_range_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace nocta {

ScanRangeDialog::ScanRangeDialog(ScanAddresses shown, QWidget* parent)
    : QDialog(parent), from_(new QSpinBox(this)), to_(new QSpinBox(this)) {
    setObjectName(QStringLiteral("scanRange"));
    setWindowTitle(QStringLiteral("  Nocta"));
    // Default-constructed, it supplies the outer limits of both boxes.
    const ScanAddresses all;
    from_->setObjectName(QStringLiteral("scanFrom"));
    to_->setObjectName(QStringLiteral("scanTo"));
    // Ranges go before values, because a spin box clamps a value to its current range. Shown 5 to
    // 20, the first box stops at 20 and the second starts at 5.
    from_->setRange(all.from, shown.to);
    to_->setRange(shown.from, all.to);
    from_->setValue(shown.from);
    to_->setValue(shown.to);
    // Each end bounds the other, so that the range is never empty.
    connect(from_, &QSpinBox::valueChanged, to_, &QSpinBox::setMinimum);
    connect(to_, &QSpinBox::valueChanged, from_, &QSpinBox::setMaximum);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Искать камеры с адресами"), this));
    auto* row = new QHBoxLayout;
    auto* fromLabel = new QLabel(tr("с"), this);
    fromLabel->setBuddy(from_);
    auto* toLabel = new QLabel(tr("по"), this);
    toLabel->setBuddy(to_);
    row->addWidget(fromLabel);
    row->addWidget(from_);
    row->addWidget(toLabel);
    row->addWidget(to_);
    row->addStretch();
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Найти"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ScanAddresses ScanRangeDialog::chosen() const {
    return {from_->value(), to_->value()};
}

}  // namespace nocta
