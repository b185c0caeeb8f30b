#pragma once

#include "config/profile_json.h"
#include "config/setup_store.h"
#include "panels/key_trail.h"
#include "panels/setting_controls.h"
#include "protocol/framing.h"
#include "protocol/settings_reply.h"
#include "session/bus_scan.h"
#include "session/line_session.h"
#include "session/transaction_hooks.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QSpinBox;
class QTimer;
namespace Ui {
class TForm1;
}

namespace nocta {

class CameraNames;
class FrameSeriesWindow;
class ScanTableDialog;
class TForm3;
class TrafficLog;
struct FrameTaken;

// What the main window needs from the program around it, so that tests can give it a fake port
// or a file in a temporary directory.
struct MainWindowServices {
    std::function<std::unique_ptr<SetupStore>(const QString& iniPath)> openSetup;
    // `ports` is asked again at every open attempt.
    std::function<std::unique_ptr<TSerialLink>(PortNameSource ports)> createLink;
    // Where the link reports its traffic, for the "Журнал обмена" window; may be absent.
    TrafficLog* trafficLog = nullptr;
    // The language the windows speak in this run, "ru" or "en", checked in the language menu.
    QString language = QStringLiteral("ru");
};

// The secondary windows the main window shows and hides.
struct Panels {
    QWidget* engineering = nullptr;  // TForm2, Alt+F1
    TForm3* viewer = nullptr;        // the frame viewer
    QWidget* autoStop = nullptr;     // TForm4, "Авто стоп"
    QWidget* laser = nullptr;        // TForm5, Alt+F3
    QWidget* trafficLog = nullptr;   // "Журнал обмена", Ctrl+L
};

inline const QColor kGreen{0, 128, 0};
inline const QColor kRed{255, 0, 0};
// Said beside a control whose exchange must wait for the running one.
inline const char* const kLineBusyText = QT_TRANSLATE_NOOP("nocta::TForm1", "Идёт обмен с камерой");

// The main control panel. Controls only pend commands; the send cycle puts them on the line.
// What happens on the line is the session's; the window owns its controls, timers and texts.
// Member functions are spread over files by concern: main_window.cpp (start-up, close, keys),
// main_window_picture.cpp, main_window_night.cpp, main_window_send.cpp,
// main_window_readback.cpp, main_window_port.cpp, main_window_address.cpp,
// main_window_download.cpp, main_window_menu.cpp, main_window_scan.cpp,
// main_window_profile.cpp, main_window_port_menu.cpp, main_window_language.cpp.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(MainWindowServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    // With a traffic log window, its entry joins the context menu.
    void attachPanels(const Panels& panels);

    LineSession& session() { return session_; }
    PendingCommand& pending() { return session_.pending(); }
    // The number of the next frame file; any change of the current address sets it to 0.
    int frameCounter() const { return frameCounter_; }
    const QString& appDir() const { return AppDir; }
    const QString& portName() const { return PortName; }
    std::int32_t portSpeed() const { return PortSpeed; }
    // The device the port name stands for now.
    QString portDevice() const { return currentPortNames().devicePath(PortName); }

    // Runs the readback of the camera's settings into the controls and restarts the send cycle,
    // under the caller's hold on the line (nothing at all when it holds none).
    void ReadSettings(const LineSession::Running& line);

    // "Серия кадров…": downloads as presses of "Загрузить кадр", every N seconds (made when
    // first asked for).
    FrameSeriesWindow& frameSeries();
    void showFrameSeries();

signals:
    // The main window has closed: the program ends, whatever panels are still open.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHandlers();
    void FormCreate();
    void FormCloseQuery(bool& canClose);

    // Keys, seen before the focused control and never eaten.
    void DG1KeyPress(QChar ch);
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Keys of the tools added to the panel (Ctrl+L, the traffic log).
    void ToolKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void showTrafficLog();
    // The Alt+F1, Alt+F3 and Alt+F2 actions as a context menu (main_window_menu.cpp).
    void createContextMenu();
    // "Язык / Language" in the context menu: the choice goes to Nocta.ini for the next start
    // (main_window_language.cpp).
    void createLanguageMenu();
    void chooseLanguage(const QString& language);

    // RS-485 box and send cycle.
    void CheckBox1Click(bool checked);
    void OutTimerTimer();

    // Picture.
    void TrackBar6Change(int position);
    void TrackBar1Change(int position);
    void TrackBar2Change(int position);
    void TrackBar7Change(int position);
    void RadioButton2Click();
    void RadioButton8Click();
    void RadioButton1Click();
    void CheckBox21Click(bool checked);
    void CheckBox23Click(bool checked);
    void CheckBox24Click(bool checked);
    void CheckBox25Click(bool checked);
    void RadioButton5Click();
    void RadioButton3Click();
    void RadioButton4Click();

    // Night mode, freeze frame, automatic stop.
    void TrackBar9Change(int position);
    void CheckBox2Click(bool checked);
    void TrackBar3Change(int position);
    void CheckBox5Click(bool checked);
    void TrackBar4Change(int position);
    void CheckBox6Click(bool checked);
    void Button6Click();
    void CheckBox4Click(bool checked);

    // Frame download.
    void Button5Click();
    // One download as a press makes it, under the caller's hold on the line, the press's stop
    // and refusal aside. A frame file that cannot be written is told in a box, or, for a series,
    // which must not wait for anyone, returned.
    FrameTaken takeFrame(const LineSession::Running& line, bool forSeries);
    // The frame file of the address and counter as they are now; false with the reason.
    bool saveFrame(const TForm3& viewer, QString& name, QString& error);
    // Whether a series' frame must wait: another exchange runs, or a box awaits an answer.
    bool frameMustWait() const;

    // Readback.
    void Button1Click();
    // What a readback shows: the settings, when there are any, in the controls and their labels,
    // with nothing sent for them.
    void showSettings(const std::optional<CameraSettings>& s);
    void applySettings(const CameraSettings& s);

    // Addressed mode and the camera's address.
    void CheckBox3Click(bool checked);
    void Button3Click();
    void Button4Click();
    void SpinEdit1Change();
    // The bus scan from the address group's context menu (main_window_scan.cpp).
    void createScanMenu();
    void ScanBus();
    void chooseFoundAddress(const ScanOutcome& outcome);
    // The operator's names of the cameras, per line and address (main_window_scan.cpp): read
    // again before each table of found cameras; a file that cannot be used is said once.
    void loadCameraNames();
    void saveCameraName(const QString& line, int address, const QString& name,
                        ScanTableDialog& dialog);
    // The address group's tooltip: the name of the camera at the current address on this line.
    void updateAddressTooltip();

    // Settings profiles from the context menu (main_window_profile.cpp).
    void SaveProfile();
    void ApplyProfile();
    SettingsProfile profileFromControls() const;
    // Pends the command of a setting's control moved to `v` and writes the label beside it.
    void pendSetting(Setting setting, SettingValue v);
    void pendChoice(Setting setting, const QAbstractButton& chosen);
    const SettingControl& controlOf(Setting setting) const;
    // The value labels and the choices' captions in the panel's language, as the settings table
    // words them (in Russian the texts the window was designed with).
    void showSettingTexts();
    void queueProfileMoves(const SettingsProfile& profile);
    // Moves the next control of a profile being applied once the send cycle has sent what the
    // last one pended; runs after every tick.
    void advanceProfile();

    // The port group's context menu: the camera's speed and the port's device
    // (main_window_port_menu.cpp).
    void createPortMenu();
    void FindCameraSpeed();
    void ChoosePortDevice();

    // Port and speed.
    void Timer2Timer();
    void ComboBox1Change();
    void ComboBox2Change();
    // Shown in the error box under "Port closed": the device and why it did not open.
    QString openFailureDetail() const;
    // The port box's tooltip: why the port went away, when it did, then what each COM name
    // stands for now, and the machine's devices.
    QString portBoxTooltip() const;
    // The open port went away while the line was idle: said at once, not at the next exchange.
    void portLost(const QString& why);
    // The [Ports] map as Nocta.ini holds it now.
    PortNames currentPortNames() const;

    // The line loop-back test, started by the C key.
    void RunLoopbackTest();
    // The window's pump and status label, for transactions that run for seconds.
    TransactionHooks windowHooks();

    Addressing addressing() const;
    void setStatus(const QString& text, const QColor& colour);
    // The line for an exchange the operator started at `near`. While another transaction holds
    // it, the hold holds nothing and the window says so (sayLineBusy): one started from the
    // running one's message pump would mix its bytes into it.
    LineSession::Running beginAt(QWidget& near);
    // A beep and, for a moment, a word beside `near`; the status label stays the running one's.
    void sayLineBusy(QWidget& near);
    // An exchange that ends on its own label (a line test, a download) has just ended.
    void keepLastLabel();

    std::unique_ptr<Ui::TForm1> ui_;
    MainWindowServices services_;
    Panels panels_;

    LineSession session_;
    QTimer* OutTimer;
    QTimer* Timer2;
    // "Идёт обмен с камерой" beside a control whose exchange must wait (sayLineBusy).
    QLabel* busyNote_;
    QTimer* busyNoteTimer_;

    QString AppDir;
    std::unique_ptr<SetupStore> IniFile;
    // The language checked in the language menu: this run's until the operator picks another.
    QString checkedLanguage_;
    TSetup Setup;
    QString PortName;
    // Why the port last went away under the panel; cleared when it opens again.
    QString portLostWhy_;
    std::int32_t PortSpeed = 0;
    std::int32_t PrevSpeed = 0;

    // Whether the next press of the freeze button freezes (else it goes live).
    bool freezeNext_ = true;
    // True while a frame download runs; a second press of its button clears it to stop it.
    bool Loading = false;
    int frameCounter_ = 0;
    // While a line test runs, the status label is the test's: the send cycle sends what is
    // pending and leaves the label alone.
    bool labelToTest_ = false;
    // The command still pending when a line test or a download ended: it goes out at the next
    // tick without writing over that exchange's last word.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> pendingAtEnd_;
    // The control moves of a profile still to be made, one per send-cycle tick.
    std::deque<std::function<void()>> profileMoves_;
    // Each camera setting's control (setting_controls.h), in the settings' order.
    std::vector<SettingControl> settingControls_;
    FrameSeriesWindow* frameSeries_ = nullptr;

    KeyTrail keyTrail_;

    std::unique_ptr<CameraNames> cameraNames_;
    // The last problem with the names file that was said, so that it is said once.
    QString namesProblemSaid_;
};

// A spin box's value as the line takes it.
std::uint8_t spinValue(const QSpinBox& box);

// The start-up directory with a separator appended unless it already ends in one (a drive root
// such as C:/ or /), so the file name can follow directly.
QString appDirFrom(const QString& currentDir);

}  // namespace nocta
