#include "panels/engineering_panel.h"

#include "protocol/command_codes.h"

#include <QScreen>
#include <QStyle>

#include "ui_form2.h"

namespace nocta {

TForm2::TForm2(PendingCommand& pending, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TForm2>()),
      pending_(pending) {
    ui_->setupUi(this);
    setFixedSize(381, 304);
    // Centred on the screen, like a dialog that belongs to no window in particular.
    if (const QScreen* where = screen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        where->availableGeometry()));
    }
    connectHandlers();
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* event) {
    // The arrows' pictures cost a search of the icon themes and the image plugins: paid when
    // the panel is first shown, not at every start of the program, where it stays hidden.
    if (ui_->BitBtn1->icon().isNull()) {
        setArrowIcons();
    }
    QWidget::showEvent(event);
}

// The position arrows are pictures only; they have no handler.
void TForm2::setArrowIcons() {
    ui_->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft, nullptr, ui_->BitBtn1));
    ui_->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowDown, nullptr, ui_->BitBtn2));
    ui_->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_ArrowRight, nullptr, ui_->BitBtn3));
    ui_->BitBtn4->setIcon(style()->standardIcon(QStyle::SP_ArrowUp, nullptr, ui_->BitBtn4));
}

void TForm2::connectHandlers() {
    auto& u = *ui_;
    r000Low_ = {{{u.CheckBox1, 0x80},
                 {u.CheckBox2, 0x40},
                 {u.CheckBox3, 0x20},
                 {u.CheckBox4, 0x10},
                 {u.CheckBox5, 0x08},
                 {u.CheckBox6, 0x04},
                 {u.CheckBox7, 0x02},
                 {u.CheckBox8, 0x01}}};
    r011Low_ = {{{u.CheckBox9, 0x80},
                 {u.CheckBox10, 0x40},
                 {u.CheckBox11, 0x20},
                 {u.CheckBox12, 0x10},
                 {u.CheckBox13, 0x08},
                 {u.CheckBox14, 0x04},
                 {u.CheckBox15, 0x02},
                 {u.CheckBox16, 0x01}}};
    // R000's bits 8..10 in parameter bits 0..2, R011's in bits 4..6.
    highBits_ = {{{u.CheckBox19, 0x01},
                  {u.CheckBox20, 0x02},
                  {u.CheckBox21, 0x04},
                  {u.CheckBox22, 0x10},
                  {u.CheckBox23, 0x20},
                  {u.CheckBox24, 0x40}}};
    for (const RegisterBit& bit : r000Low_) {
        connect(bit.box, &QCheckBox::toggled, this, &TForm2::CheckBox1Click);
    }
    for (const RegisterBit& bit : r011Low_) {
        connect(bit.box, &QCheckBox::toggled, this, &TForm2::CheckBox9Click);
    }
    for (const RegisterBit& bit : highBits_) {
        connect(bit.box, &QCheckBox::toggled, this, &TForm2::CheckBox22Click);
    }

    connect(u.TrackBar3, &QSlider::valueChanged, this, &TForm2::TrackBar3Change);
    connect(u.TrackBar4, &QSlider::valueChanged, this, &TForm2::TrackBar4Change);
    connect(u.TrackBar5, &QSlider::valueChanged, this, &TForm2::TrackBar5Change);
    connect(u.Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(u.Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(u.Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(u.CheckBox18, &QCheckBox::toggled, this, &TForm2::CheckBox18Click);
    connect(u.CheckBox17, &QCheckBox::toggled, this, &TForm2::CheckBox17Click);
    connect(u.CheckBox25, &QCheckBox::toggled, this, &TForm2::CheckBox25Click);
}

void TForm2::FormCreate() {
    setWindowTitle(QStringLiteral("  Nocta_"));
}

namespace {

// The parameter of a register group: the sum of its ticked boxes, read afresh on every click.
template <typename Group>
std::uint8_t ticked(const Group& group) {
    std::uint8_t param = 0;
    for (const auto& bit : group) {
        if (bit.box->isChecked()) {
            param |= bit.value;
        }
    }
    return param;
}

}  // namespace

void TForm2::CheckBox1Click() {
    pending_.set(cmd::cmdRegR000, ticked(r000Low_));
}

void TForm2::CheckBox9Click() {
    pending_.set(cmd::cmdRegR011, ticked(r011Low_));
}

void TForm2::CheckBox22Click() {
    pending_.set(cmd::cmdRegHighBits, ticked(highBits_));
}

// Every slider range here lies within 0..255, so the parameter is the position itself.
void TForm2::TrackBar3Change(int position) {
    pending_.set(cmd::cmdSampleGain, static_cast<std::uint8_t>(position));
}

void TForm2::TrackBar4Change(int position) {
    pending_.set(cmd::cmdHorizontalPos, static_cast<std::uint8_t>(position));
}

void TForm2::TrackBar5Change(int position) {
    pending_.set(cmd::cmdVerticalPos, static_cast<std::uint8_t>(position));
}

// 1:1 has no picture position to move, so the sliders rest until a zoom is chosen again.
void TForm2::Button1Click() {
    pending_.set(cmd::cmdZoom1, 1);
    ZoomMode = 0;
    enablePosition(false);
}

void TForm2::Button2Click() {
    if (ZoomMode == 2) {
        return;
    }
    pending_.setCode(cmd::cmdZoom2);
    ZoomMode = 2;
    enablePosition(true);
}

// x4 centres the picture first, also while the sliders are disabled and when already at x4;
// each slider pends its own pair only if it really moved, and the zoom code then overwrites the
// code with the parameter left pending.
void TForm2::Button3Click() {
    ui_->TrackBar4->setValue(77);
    ui_->TrackBar5->setValue(54);
    if (ZoomMode == 4) {
        return;
    }
    pending_.setCode(cmd::cmdVerticalPos);
    ZoomMode = 4;
    enablePosition(true);
}

void TForm2::enablePosition(bool enabled) {
    ui_->TrackBar4->setEnabled(enabled);
    ui_->TrackBar5->setEnabled(enabled);
}

// Demo on shares its code with gamma 0.45; both demo codes keep the parameter left pending.
void TForm2::CheckBox18Click(bool checked) {
    pending_.setCode(checked ? cmd::cmdGamma045 : cmd::cmdDemoOff);
}

void TForm2::CheckBox17Click(bool checked) {
    pending_.set(checked ? cmd::cmdSyncOn : cmd::cmdSyncOff, 1);
}

void TForm2::CheckBox25Click(bool checked) {
    pending_.set(checked ? cmd::cmdAutoInterlaceOn : cmd::cmdAutoInterlaceOff, 1);
}

}  // namespace nocta
