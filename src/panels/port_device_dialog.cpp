/*
 * Lets the operator choose the device behind one port name, either from a list or by typing it.
 * The text field holds the answer: picking a row copies that row's path into it, and device()
 * reads nothing else. The list is therefore just a quicker way to fill the field, and network
 * ports are typed there directly. The accept button follows the field, so it is enabled while the
 * trimmed text is not empty.
 */
#include "panels/port_device_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace nocta {

PortDeviceDialog::PortDeviceDialog(const QString& portName, const QString& device,
                                   const std::vector<SerialDevice>& devices, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)), edit_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("portDeviceDialog"));
    setWindowTitle(QStringLiteral("  Nocta"));
    list_->setObjectName(QStringLiteral("deviceList"));
    edit_->setObjectName(QStringLiteral("deviceEdit"));

    auto* layout = new QVBoxLayout(this);
    auto* heading =
        new QLabel(tr("Устройство, которое открывает %1 (ключ %1 раздела [Ports] в Nocta.ini).\n"
                      "Последовательные порты этого компьютера:")
                       .arg(portName),
                   this);
    layout->addWidget(heading);
    for (const SerialDevice& d : devices) {
        QString text = d.path;
        if (!d.target.isEmpty()) {
            text += QStringLiteral("  →  ") + d.target;
        }
        if (!d.description.isEmpty()) {
            text += QStringLiteral("  (") + d.description + QLatin1Char(')');
        }
        auto* item = new QListWidgetItem(text, list_);
        // The row's text may carry the target and description as well, so the bare path is kept
        // apart; the preselection and the copy into the field both read it from here.
        item->setData(Qt::UserRole, d.path);
        item->setToolTip(text);
    }
    if (devices.empty()) {
        auto* none = new QListWidgetItem(tr("(не найдено)"), list_);
        // Without flags the row can be neither selected nor enabled, so this notice cannot end up
        // in the field as a device.
        none->setFlags(Qt::NoItemFlags);
    }
    layout->addWidget(list_);
    layout->addWidget(new QLabel(
        tr("Путь к устройству или сетевой порт (rfc2217://хост:порт, tcp://хост:порт):"), this));
    edit_->setText(device);
    layout->addWidget(edit_);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(tr("Записать"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // The device the port opens now, if the list has it; the field keeps it either way.
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->data(Qt::UserRole).toString() == device) {
            list_->setCurrentRow(i);
        }
    }
    // A device the operator picks, by mouse or keys; not the list's own current row, which it
    // moves to the first device when it merely takes the focus.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto picked = list_->selectedItems();
        if (!picked.isEmpty()) {
            edit_->setText(picked.front()->data(Qt::UserRole).toString());
        }
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The first press of the double click has already selected the row and filled the field,
        // so accepting is enough. The notice row has no path and must not close the dialog.
        if (item->flags() != Qt::NoItemFlags) {
            accept();
        }
    });
    // A port name must stand for something: an empty field writes nothing.
    const auto updateOk = [this] { ok_->setEnabled(!this->device().isEmpty()); };
    connect(edit_, &QLineEdit::textChanged, this, updateOk);
    // The field was filled before the connection was made, so the button's first state has to be
    // set by hand.
    updateOk();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    edit_->setFocus();
    resize(640, 360);
}

QString PortDeviceDialog::device() const {
    return edit_->text().trimmed();
}

}  // namespace nocta
