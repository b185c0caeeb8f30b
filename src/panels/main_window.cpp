#include "panels/main_window.h"

#include "config/camera_names.h"

#include "panels/timers.h"
#include "protocol/command_codes.h"
#include "session/line_loopback.h"
#include "ui_form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace nocta {

namespace {
constexpr int kTimerDesignIntervalMs = 300;
const QString kIniName = QStringLiteral("Nocta.ini");
const QString kCaption = QStringLiteral("  Nocta v1.05");
constexpr int kBusyNoteMs = 2500;
}  // namespace

QString appDirFrom(const QString& currentDir) {
    if (currentDir.endsWith(QLatin1Char('/')) || currentDir.endsWith(QLatin1Char('\\'))) {
        return currentDir;
    }
    return currentDir + QLatin1Char('/');
}

TForm1::TForm1(MainWindowServices services, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      services_(std::move(services)),
      session_([this] { return services_.createLink([this] { return currentPortNames(); }); }),
      OutTimer(new QTimer(this)),
      Timer2(new QTimer(this)),
      busyNote_(new QLabel(tr(kLineBusyText), this, Qt::ToolTip)),
      busyNoteTimer_(new QTimer(this)) {
    ui_->setupUi(this);
    settingControls_ = settingControls(*ui_);
    busyNote_->setObjectName(QStringLiteral("busyNote"));
    busyNote_->setForegroundRole(QPalette::ToolTipText);
    busyNote_->setBackgroundRole(QPalette::ToolTipBase);
    busyNote_->setAutoFillBackground(true);
    busyNote_->setFrameStyle(QFrame::Box | QFrame::Plain);
    busyNote_->setMargin(4);
    busyNote_->adjustSize();
    busyNoteTimer_->setSingleShot(true);
    busyNoteTimer_->setInterval(kBusyNoteMs);
    connect(busyNoteTimer_, &QTimer::timeout, busyNote_, &QWidget::hide);
    OutTimer->setObjectName(QStringLiteral("OutTimer"));
    OutTimer->setInterval(kTimerDesignIntervalMs);
    // The freeze button asks for a tick 1 ms away; a coarse timer would round that up.
    OutTimer->setTimerType(Qt::PreciseTimer);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(kTimerDesignIntervalMs);
    Timer2->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
    connectHandlers();
    createContextMenu();
    createScanMenu();
    createPortMenu();
    // Key preview: the window sees every key typed in any of its controls first.
    qApp->installEventFilter(this);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers() {
    auto& u = *ui_;
    const auto onSelect = [this](QRadioButton* button, void (TForm1::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked) {
                (this->*handler)();
            }
        });
    };
    connect(u.CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(OutTimer, &QTimer::timeout, this, &TForm1::OutTimerTimer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    connect(u.TrackBar6, &QSlider::valueChanged, this, &TForm1::TrackBar6Change);
    connect(u.TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    connect(u.TrackBar2, &QSlider::valueChanged, this, &TForm1::TrackBar2Change);
    connect(u.TrackBar7, &QSlider::valueChanged, this, &TForm1::TrackBar7Change);
    onSelect(u.RadioButton2, &TForm1::RadioButton2Click);
    onSelect(u.RadioButton8, &TForm1::RadioButton8Click);
    onSelect(u.RadioButton1, &TForm1::RadioButton1Click);
    connect(u.CheckBox21, &QCheckBox::toggled, this, &TForm1::CheckBox21Click);
    connect(u.CheckBox23, &QCheckBox::toggled, this, &TForm1::CheckBox23Click);
    connect(u.CheckBox24, &QCheckBox::toggled, this, &TForm1::CheckBox24Click);
    connect(u.CheckBox25, &QCheckBox::toggled, this, &TForm1::CheckBox25Click);
    onSelect(u.RadioButton5, &TForm1::RadioButton5Click);
    onSelect(u.RadioButton3, &TForm1::RadioButton3Click);
    onSelect(u.RadioButton4, &TForm1::RadioButton4Click);

    connect(u.TrackBar9, &QSlider::valueChanged, this, &TForm1::TrackBar9Change);
    connect(u.CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(u.TrackBar3, &QSlider::valueChanged, this, &TForm1::TrackBar3Change);
    connect(u.CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
    connect(u.TrackBar4, &QSlider::valueChanged, this, &TForm1::TrackBar4Change);
    connect(u.CheckBox6, &QCheckBox::toggled, this, &TForm1::CheckBox6Click);
    connect(u.Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(u.CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);

    connect(u.CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
    connect(u.Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(u.Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(u.SpinEdit1, &QSpinBox::textChanged, this, &TForm1::SpinEdit1Change);

    connect(u.Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(u.Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    // The operator's choice only, also of the item already shown; never a change by program.
    connect(u.ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
    connect(u.ComboBox2, &QComboBox::activated, this, &TForm1::ComboBox2Change);
}

void TForm1::FormCreate() {
    auto& u = *ui_;
    u.GroupBox4->hide();
    u.CheckBox1->setText(QString());
    u.CheckBox1->setChecked(true);
    u.Button6->setText(tr("Стоп кадр"));
    freezeNext_ = true;
    Loading = false;
    frameCounter_ = 0;
    pending().resetToIdle();

    AppDir = appDirFrom(QDir::currentPath());
    IniFile = services_.openSetup(AppDir + kIniName);
    if (QString error; !IniFile->load(Setup, error)) {
        // Said once, here; the store leaves such a file alone and the close asks about it.
        QMessageBox::warning(this, tr("Ошибка"),
                             tr("Не могу прочитать файл настроек %1:\n%2\n\n"
                                "Программа начнёт с настроек по умолчанию, "
                                "файл останется как есть.")
                                 .arg(QDir::toNativeSeparators(AppDir + kIniName), error));
    }

    const int portIndex =
        u.ComboBox1->findText(Setup.Port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    u.ComboBox1->setCurrentIndex(portIndex < 0 ? 0 : portIndex);
    if (portIndex < 0) {
        Setup.Port = QStringLiteral("COM1");
    }
    const int speedIndex =
        u.ComboBox2->findText(Setup.Speed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    u.ComboBox2->setCurrentIndex(speedIndex < 0 ? 0 : speedIndex);
    if (speedIndex < 0) {
        Setup.Speed = QStringLiteral("9600");
    }
    u.CheckBox1->setChecked(Setup.RS485 == 1);

    PortName = u.ComboBox1->currentText();
    PortSpeed = u.ComboBox2->currentText().toInt();
    loadCameraNames();
    arm(*Timer2);
    showSettingTexts();
    u.TrackBar7->setValue(6);
    // Only the window caption: on Linux an application display name would be appended to the
    // caption of every other window, and the taskbar shows this caption anyway.
    setWindowTitle(kCaption);
    move(641, 95);
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

void TForm1::FormCloseQuery(bool& canClose) {
    if (IniFile) {
        Setup.Port = ui_->ComboBox1->currentText();
        Setup.Speed = QStringLiteral("9600");  // the next start always talks at 9600
        Setup.RS485 = ui_->CheckBox1->isChecked() ? 1 : 0;
        QString error;
        if (!IniFile->save(Setup, error)) {
            // A configuration that cannot be written must not trap the operator in the program.
            const auto answer =
                QMessageBox::warning(this, tr("Ошибка"),
                                     tr("Не могу записать файл настроек %1:\n%2\n\n"
                                        "Закрыть программу без сохранения настроек?")
                                         .arg(QDir::toNativeSeparators(AppDir + kIniName), error),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                canClose = false;
                return;
            }
        }
        IniFile.reset();
    }
    OutTimer->stop();
    Timer2->stop();
    session_.close();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && watched == ui_->ComboBox1) {
        // Built when asked, so it tells which devices exist now.
        ui_->ComboBox1->setToolTip(portBoxTooltip());
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return QWidget::eventFilter(watched, event);
    }
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != this) {
        return QWidget::eventFilter(watched, event);
    }
    // A key the focused control ignores travels on to its parents as the same event object;
    // the window handles each key once, at its first receiver.
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool propagated = keyTrail_.propagated(key, target);
    if (!propagated) {
        FormKeyDown(key->key(), key->modifiers());
        ToolKeyDown(key->key(), key->modifiers());
        // With Alt or Ctrl held a letter is a command, though Linux still gives Alt+C the text
        // "c"; Shift and the level-3 key type characters as usual.
        const bool typed = !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
        if (typed && key->text().size() == 1) {
            DG1KeyPress(key->text().at(0));
        }
    }
    return QWidget::eventFilter(watched, event);  // never eats the key
}

void TForm1::DG1KeyPress(QChar ch) {
    // The Cyrillic letters are what the P and T keys type in the Russian layout; the C key's
    // Cyrillic letter starts nothing.
    switch (ch.unicode()) {
        case u'C':  // the Latin letter only
        case u'c':
            RunLoopbackTest();
            break;
        case u'P':
        case u'p':
        case u'З':
        case u'з':
            pending().set(cmd::cmdKeyP, cmd::paramKeyP);
            break;
        case u'T':
        case u't':
        case u'Е':
        case u'е':
            pending().set(cmd::cmdKeyT, 1);
            break;
        default:
            break;
    }
}

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (!modifiers.testFlag(Qt::AltModifier)) {
        return;
    }
    const auto showIfHidden = [](QWidget* panel) {
        if (panel && !panel->isVisible()) {
            panel->show();
        }
    };
    if (key == Qt::Key_F1) {
        showIfHidden(panels_.engineering);
    }
    if (key == Qt::Key_F3) {
        showIfHidden(panels_.laser);
    }
    if (key == Qt::Key_F2) {
        pending().setCode(cmd::cmdAltF2);
    }
}

void TForm1::ToolKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_L && modifiers.testFlag(Qt::ControlModifier) &&
        !modifiers.testFlag(Qt::AltModifier)) {
        showTrafficLog();
    }
}

void TForm1::showTrafficLog() {
    if (QWidget* log = panels_.trafficLog) {
        log->show();
        log->raise();
        log->activateWindow();
    }
}

std::uint8_t spinValue(const QSpinBox& box) {
    bool ok = false;
    const int value = box.cleanText().toInt(&ok);
    // A text that is not a number (empty while typing, say) reads as 0; the line gets the low byte.
    return static_cast<std::uint8_t>(ok ? value : 0);
}

Addressing TForm1::addressing() const {
    return {ui_->CheckBox3->isChecked(), spinValue(*ui_->SpinEdit1)};
}

TransactionHooks TForm1::windowHooks() {
    TransactionHooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(); };
    hooks.status = [this](const QString& text, Tone tone) {
        switch (tone) {
            case Tone::Good:
                setStatus(text, kGreen);
                break;
            case Tone::Bad:
                setStatus(text, kRed);
                break;
            case Tone::Keep:
                ui_->COMLabel->setText(text);
                ui_->COMLabel->setToolTip(QString());
                break;
        }
    };
    return hooks;
}

void TForm1::RunLoopbackTest() {
    if (const auto line = beginAt(*ui_->COMLabel)) {
        // What is pending goes out first, as the send cycle shows it: nothing then waits for the
        // end of the test to write over its verdict, and the echoes have the line to themselves.
        if (const auto outcome = session_.tick(addressing())) {
            setStatus(outcome->label, outcome->failed ? kRed : kGreen);
        }
        labelToTest_ = true;
        runLoopbackTest(line, windowHooks());
        labelToTest_ = false;
        keepLastLabel();
    }
}

LineSession::Running TForm1::beginAt(QWidget& near) {
    LineSession::Running line = session_.begin();
    if (!line) {
        sayLineBusy(near);
    }
    return line;
}

void TForm1::sayLineBusy(QWidget& near) {
    // The label belongs to the running transaction; the word goes beside the control, for a
    // moment, whatever key or click follows (a tool tip would go at the key's release).
    QApplication::beep();
    busyNote_->move(near.mapToGlobal(QPoint(0, near.height())));
    busyNote_->show();
    busyNote_->raise();
    busyNoteTimer_->start();
}

void TForm1::setStatus(const QString& text, const QColor& colour) {
    QPalette palette = ui_->COMLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    ui_->COMLabel->setPalette(palette);
    ui_->COMLabel->setText(text);
    // What a label says more than its specified words goes with it (a download's reason).
    ui_->COMLabel->setToolTip(QString());
}

}  // namespace nocta
