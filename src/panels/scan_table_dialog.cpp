/*
 * Shows the cameras of a scan as table rows, lets the operator type names and reports which camera
 * was chosen. The constructor fills the rows and records each row's address in addresses_, which
 * later turns an edited or current row back into an address. An edit leaves through nameEdited,
 * and the receiver may answer with showName() to put another text in the cell. The filling_ flag,
 * shared by the methods that change cells, keeps such changes from being reported as edits.
 */
#include "panels/scan_table_dialog.h"

#include "protocol/settings_table.h"
#include "protocol/value_labels.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nocta {

namespace {

// Leaves out Qt::ItemIsEditable, so the edit triggers set on the table have no effect on these
// cells, while their rows can still be selected.
QTableWidgetItem* fixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

// Joins the three stages with commas, each as its name, its label and, if automatic, the suffix.
// With only the fields automatic, the suffix stands after the first label and nowhere else.
QString nightModeText(const CameraSettings& s) {
    const auto stage = [](const QString& name, const NightStage& st, const QString& label) {
        return name + QLatin1Char(' ') + label +
               (st.automatic ? ScanTableDialog::tr(" авто") : QString());
    };
    return stage(ScanTableDialog::tr("поля"), s.fields, labels::nightFields(s.fields.position)) +
           QStringLiteral(", ") +
           stage(ScanTableDialog::tr("пиксели"), s.pixels, labels::nightStage(s.pixels.position)) +
           QStringLiteral(", ") +
           stage(ScanTableDialog::tr("строки"), s.lines, labels::nightStage(s.lines.position));
}

ScanTableDialog::ScanTableDialog(const std::vector<FoundCamera>& found, int currentAddress,
                                 const QString& heading, const std::function<QString(int)>& nameOf,
                                 QWidget* parent)
    : QDialog(parent), table_(new QTableWidget(static_cast<int>(found.size()), ColumnCount, this)) {
    setObjectName(QStringLiteral("scanFound"));
    setWindowTitle(QStringLiteral("  Nocta"));
    table_->setObjectName(QStringLiteral("scanTable"));
    // The titles must stand in the order of the Column enum, which places the cells below.
    table_->setHorizontalHeaderLabels({tr("Адрес"), tr("Экспозиция"), tr("Усиление"), tr("Гамма"),
                                       tr("Ночной режим"), tr("Имя")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);

    filling_ = true;
    // Stays at the first row when the current address is not among the cameras found.
    int currentRow = 0;
    for (int row = 0; row < static_cast<int>(found.size()); ++row) {
        const FoundCamera& camera = found[static_cast<std::size_t>(row)];
        const CameraSettings& s = camera.settings;
        // Index in addresses_ equals the table row. The rows must therefore keep this order:
        // sorting the table would attach names and choices to the wrong addresses.
        addresses_.push_back(camera.address);
        if (camera.address == currentAddress) {
            currentRow = row;
        }
        table_->setItem(row, Address, fixedItem(QString::number(camera.address)));
        const auto shown = [&s](Setting setting) {
            const SettingInfo& info = settingInfo(setting);
            // A setting without a value in the reply is shown as a default SettingValue. Settings
            // that have words go through settingText(), the others through settingLabel().
            const SettingValue v = replyValue(info, s).value_or(SettingValue{});
            return fixedItem(info.words.empty() ? settingLabel(info, v) : settingText(info, v));
        };
        table_->setItem(row, Exposure, shown(Setting::exposure));
        table_->setItem(row, Gain, shown(Setting::gain));
        table_->setItem(row, GammaColumn, shown(Setting::gamma));
        table_->setItem(row, Night, fixedItem(nightModeText(s)));
        // A plain item is editable by default, which is what makes this the one column that takes
        // typing.
        table_->setItem(row, Name, new QTableWidgetItem(nameOf(camera.address)));
    }
    filling_ = false;
    table_->resizeColumnsToContents();
    // Room to type a name longer than the header.
    table_->setColumnWidth(Name, std::max(table_->columnWidth(Name), 200));
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setCurrentCell(currentRow, Address);

    // Connected after the rows are filled. itemChanged also fires for changes made by code,
    // including flags and tooltips, hence the check of filling_.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == Name) {
            emit nameEdited(addresses_[static_cast<std::size_t>(item->row())], item->text());
        }
    });
    // A double click on a cell that is not the name chooses the camera.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        // In the name column a double click opens the cell editor, so it must not close the
        // dialog.
        if (column != Name) {
            accept();
        }
    });

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(heading, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(table_);
    auto* hint =
        new QLabel(tr("Имя камеры можно ввести в столбце «Имя»: оно хранится для этой линии "
                      "и адреса."),
                   this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Выбрать"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Wide enough to show every column whole, tall enough for a few rows; the screen bounds both.
    int width = table_->frameWidth() * 2;
    for (int c = 0; c < ColumnCount; ++c) {
        width += table_->columnWidth(c);
    }
    // Between 3 and 12 rows set the height: 1 camera gets the height of 3 rows, 40 cameras get 12
    // and the rest scroll.
    const int rows = std::min(static_cast<int>(found.size()), 12);
    const int height = table_->horizontalHeader()->height() + table_->frameWidth() * 2 +
                       std::max(rows, 3) * table_->verticalHeader()->defaultSectionSize();
    table_->setMinimumSize(width, height);
    if (const QScreen* screen = parent != nullptr ? parent->screen() : nullptr) {
        // Nine tenths of the free area, less room for the rest of the dialog. A free area of 1920
        // by 1080 gives 1728 by 972, so the table's minimum is at most 1688 by 812. Without a
        // parent there is no such limit.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        table_->setMinimumSize(std::min(width, room.width() - 40),
                               std::min(height, room.height() - 160));
    }
}

// Changing an item's flags or tooltip emits itemChanged, so filling_ is held over the whole loop;
// otherwise names nobody typed would be reported for saving.
void ScanTableDialog::setNamesEditable(bool editable, const QString& why) {
    filling_ = true;
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem* item = table_->item(row, Name);
        item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                                : item->flags() & ~Qt::ItemIsEditable);
        item->setToolTip(why);
    }
    filling_ = false;
}

// The main window calls this while still handling nameEdited. Without filling_, a text differing
// from the typed one would emit the signal again and start another save. An address not in the
// table is ignored.
void ScanTableDialog::showName(int address, const QString& name) {
    const int row = rowOf(address);
    if (row >= 0) {
        filling_ = true;
        table_->item(row, Name)->setText(name);
        filling_ = false;
    }
}

// Gives -1 when no row is current; the caller looks the result up among the cameras found and
// changes nothing if none matches.
int ScanTableDialog::chosenAddress() const {
    const int row = table_->currentRow();
    return row >= 0 && row < static_cast<int>(addresses_.size())
               ? addresses_[static_cast<std::size_t>(row)]
               : -1;
}

// Linear search for the first row with this address, -1 if there is none.
int ScanTableDialog::rowOf(int address) const {
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
        if (addresses_[i] == address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace nocta
