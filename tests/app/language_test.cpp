// One language at a time: every window speaks the language chosen, and the choice comes from the
// option, then Nocta.ini, then Russian.
#include "app/program_options.h"
#include "app/qt_translation.h"
#include "config/ini_setup_store.h"
#include "link/fake_port_driver.h"
#include "panels/frame_viewer.h"
#include "panels/histogram_view.h"
#include "panels/panel_locale.h"
#include "panels/port_device_dialog.h"
#include "panels/profile_view.h"
#include "panels/scan_range_dialog.h"
#include "panels/scan_table_dialog.h"
#include "protocol/settings_table.h"
#include "support/app_fixture.h"
#include "support/file_bytes.h"
#include "traffic/traffic_log.h"
#include "wire/wire_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace nocta {
namespace {

const QRegularExpression kCyrillic(QStringLiteral("\\p{Cyrillic}"));
const QRegularExpression kLatinWord(QStringLiteral("[A-Za-z]{3,}"));

// In Russian, the Latin words of the specified texts ("Port opened", "COM1", "Bit0", "OFF",
// "Auto", "Interlacing", the window captions) and the language menu, which names both.
const std::set<QString> kLatinInRussian{
    QStringLiteral("Nocta"),
    QStringLiteral("BMP"),
    QStringLiteral("COM"),
    QStringLiteral("Port"),
    QStringLiteral("port"),
    QStringLiteral("opened"),
    QStringLiteral("closed"),
    QStringLiteral("Opening"),
    QStringLiteral("OFF"),
    QStringLiteral("BLC"),
    QStringLiteral("Auto"),
    QStringLiteral("Interlacing"),
    QStringLiteral("Bit"),
    QStringLiteral("Mkc"),
    QStringLiteral("English"),
    QStringLiteral("Language"),
    // The examples of the port box's tooltip, written as Nocta.ini takes them.
    QStringLiteral("Ports"),
    QStringLiteral("ini"),
    QStringLiteral("HOST"),
    QStringLiteral("PORT"),
    // The keys of the menu's shortcuts.
    QStringLiteral("Alt"),
    QStringLiteral("Ctrl"),
    // The suffix of the series' file names.
    QStringLiteral("bmp"),
    // The picture's problems, one word each in every program and language.
    QStringLiteral("dark"),
    QStringLiteral("bright"),
    QStringLiteral("flat"),
    QStringLiteral("blurred"),
    QStringLiteral("moved"),
    QStringLiteral("frozen"),
};
// Device paths and the network names ("/dev/ttyUSB0", "rfc2217://HOST:PORT") and the command
// codes' own names ("cmdGain") are the same in every language.
const QRegularExpression kNames(QStringLiteral("\\S*/\\w\\S*|\\bcmd[A-Z]\\w*"),
                                QRegularExpression::UseUnicodePropertiesOption);
// In English, the engineering panel's zoom caption (its first letter is the Cyrillic х, which an
// English reader cannot tell from x) and the language menu.
const std::set<QString> kCyrillicInEnglish{QStringLiteral("х 2"), QStringLiteral("Язык / Language"),
                                           QStringLiteral("Русский")};

bool speaks(const QString& shown, const QString& language) {
    if (language == QLatin1String("en")) {
        return !shown.contains(kCyrillic) || kCyrillicInEnglish.count(shown) > 0;
    }
    // A Russian text with an English word in it is not Russian.
    const QString text = QString(shown).remove(kNames);
    for (auto it = kLatinWord.globalMatch(text); it.hasNext();) {
        if (kLatinInRussian.count(it.next().captured()) == 0) {
            return false;
        }
    }
    return true;
}

// Every text a person reads in `window` as shown: its caption, labels, buttons, group titles,
// combo box items, table headers and the entries of its context menus.
std::vector<QString> visibleTexts(QWidget& window) {
    std::vector<QString> texts{window.windowTitle()};
    const auto addActions = [&texts](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            texts.push_back(action->text());
            if (QMenu* menu = action->menu()) {
                for (QAction* entry : menu->actions()) {
                    texts.push_back(entry->text());
                }
            }
        }
    };
    addActions(window.actions());
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) {
            continue;
        }
        addActions(w->actions());
        texts.push_back(w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            texts.push_back(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            texts.push_back(button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            texts.push_back(group->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts.push_back(combo->itemText(i));
            }
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (const QTableWidgetItem* item = table->horizontalHeaderItem(c)) {
                    texts.push_back(item->text());
                }
                for (int r = 0; r < table->rowCount(); ++r) {
                    if (const QTableWidgetItem* item = table->item(r, c)) {
                        texts.push_back(item->text());
                    }
                }
            }
        }
    }
    return texts;
}

// The panel's English for as long as it lives, when `language` is "en".
class PanelLanguage {
public:
    explicit PanelLanguage(const QString& language) {
        if (language == QLatin1String("en")) {
            EXPECT_TRUE(english_.load(QStringLiteral(":/i18n/nocta_en.qm")));
            QCoreApplication::installTranslator(&english_);
        }
    }
    ~PanelLanguage() { QCoreApplication::removeTranslator(&english_); }
    PanelLanguage(const PanelLanguage&) = delete;
    PanelLanguage& operator=(const PanelLanguage&) = delete;

private:
    QTranslator english_;
};

class EveryWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryWindow, SpeaksTheLanguageChosen) {
    const QString language = QString::fromLatin1(GetParam());
    const PanelLanguage chosen(language);
    {
        test::FakePort port;
        test::AppFixture app;
        TrafficLog log;
        app.start(
            [&port](const PortNameSource&) { return std::make_unique<TSerialLink>(port.driver()); },
            &log);
        auto windows = app.showEveryWindow();
        app.main().findChild<QAction*>(QStringLiteral("seriesAction"))->trigger();
        QWidget* series = nullptr;
        for (QWidget* candidate : QApplication::allWidgets()) {
            if (candidate->objectName() == QLatin1String("frameSeries")) {
                series = candidate;
            }
        }
        FoundCamera camera;
        camera.address = 1;
        const ScanTableDialog scan({camera}, 1, QStringLiteral("x"), [](int) { return QString(); });
        const PortDeviceDialog device(QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0"), {});
        const ScanRangeDialog range({}, nullptr);

        windows.emplace_back("scan", const_cast<ScanTableDialog*>(&scan));
        windows.emplace_back("device", const_cast<PortDeviceDialog*>(&device));
        windows.emplace_back("scan range", const_cast<ScanRangeDialog*>(&range));
        if (series) {
            windows.emplace_back("series", series);
        } else {
            ADD_FAILURE() << "no frame series window";
        }
        for (const auto& [name, window] : windows) {
            for (const QString& text : visibleTexts(*window)) {
                EXPECT_TRUE(speaks(text, language))
                    << name << ": \"" << text.toStdString() << "\" is not " << GetParam();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Language, EveryWindow, ::testing::Values("ru", "en"));

// Every label beside a slider at every position, and every choice's caption, as the settings
// table words them in the language chosen: the Russian ones exactly as specified (the table's own
// texts), the English ones with no Russian and a decimal point.
class ValueLabels : public ::testing::TestWithParam<const char*> {};

TEST_P(ValueLabels, EveryPositionSpeaksTheLanguageChosen) {
    const QString language = QString::fromLatin1(GetParam());
    const PanelLanguage chosen(language);
    test::FakePort port;
    test::AppFixture app;
    app.start(
        [&port](const PortNameSource&) { return std::make_unique<TSerialLink>(port.driver()); });
    const QRegularExpression decimalComma(QStringLiteral("\\d,\\d"));
    std::set<QString> shown;
    const auto look = [&](const QString& text, const QString& where) {
        shown.insert(text);
        EXPECT_TRUE(speaks(text, language)) << where.toStdString() << ": " << text.toStdString();
        if (language == QLatin1String("en")) {
            EXPECT_FALSE(text.contains(decimalComma))
                << where.toStdString() << ": " << text.toStdString();
        }
    };
    for (const char* name :
         {"Label10", "Label3", "Label4", "Label11", "Label13", "Label1", "Label2"}) {
        const QString text = app.control<QLabel>(name)->text();
        look(text, QStringLiteral("%1 at start").arg(QLatin1String(name)));
    }
    const struct {
        const char* slider;
        const char* label;
        Setting setting;
    } sliders[] = {
        {"TrackBar6", "Label10", Setting::exposure},
        {"TrackBar1", "Label3", Setting::gain},
        {"TrackBar2", "Label4", Setting::blackLevel},
        {"TrackBar7", "Label11", Setting::sharpness},
        {"TrackBar9", "Label13", Setting::nightFields},
        {"TrackBar3", "Label1", Setting::nightPixels},
        {"TrackBar4", "Label2", Setting::nightLines},
    };
    for (const auto& s : sliders) {
        auto* slider = app.control<QSlider>(s.slider);
        for (int p = slider->maximum(); p >= slider->minimum(); --p) {
            slider->setValue(p);
            const QString text = app.control<QLabel>(s.label)->text();
            look(text, QStringLiteral("%1 at %2").arg(QLatin1String(s.slider)).arg(p));
            // The label says what the table says: in Russian, the specified text.
            EXPECT_EQ(text, settingLabel(settingInfo(s.setting), {p, false})) << s.slider << p;
        }
    }
    const struct {
        const char* button;
        Setting setting;
        int word;
    } choices[] = {
        {"RadioButton2", Setting::gamma, 0},  {"RadioButton8", Setting::gamma, 1},
        {"RadioButton1", Setting::gamma, 2},  {"RadioButton5", Setting::titles, 0},
        {"RadioButton3", Setting::titles, 1}, {"RadioButton4", Setting::titles, 2},
    };
    for (const auto& c : choices) {
        const QString text = app.control<QRadioButton>(c.button)->text();
        look(text, QLatin1String(c.button));
        EXPECT_EQ(text, settingText(settingInfo(c.setting), {c.word, false})) << c.button;
    }
    // Both languages show each of them.
    for (const char* text : language == QLatin1String("en")
                                ? std::vector<const char*>{"auto", "0.5 us", "10 ms", "+23.9dB",
                                                           "0.45", "OFF", "x 4096", "Auto"}
                                : std::vector<const char*>{"Авто", "0,5 Mkc", "10 Mc", "+23,9dB",
                                                           "0,45", "OFF", "x 4096", "Auto"}) {
        EXPECT_EQ(shown.count(QString::fromUtf8(text)), 1U) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Language, ValueLabels, ::testing::Values("ru", "en"));

// What the line and the devices say reaches the panel from below it: the "Port closed" box's
// reason, the port box's tooltip and the traffic log's rows after exchanges with the camera.
// The wall-clock time and the milliseconds a log line starts with.
const QRegularExpression kLogTime(QStringLiteral("^\\S+\\s+\\d+\\s+"));

class LineTexts : public test::WireTest, public ::testing::WithParamInterface<const char*> {
protected:
    TrafficLog log_;
};

TEST_P(LineTexts, ReasonsTooltipAndLogRowsSpeakTheLanguageChosen) {
    const QString language = QString::fromLatin1(GetParam());
    const PanelLanguage chosen(language);
    std::vector<QString> shown;
    const auto keep = [&shown](const QString& text) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            shown.push_back(line);
        }
    };
    test::BoxAnswerer boxes;
    startLogged(log_);  // no camera yet: no such device
    ASSERT_TRUE(test::waitUntil([&] { return boxes.details.size() == 1; }));
    keep(portBoxTooltip());

    startCamera();
    {
        QSerialPort other(devicePath("COM1"));  // another program holds the port
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        app_.control<QPushButton>("Button1")->click();
        ASSERT_TRUE(test::waitUntil([&] { return boxes.details.size() == 2; }));
    }
    app_.control<QPushButton>("Button1")->click();  // arms an open, which reads the settings back
    ASSERT_TRUE(test::waitUntil([this] {
        return statusText() == "Port opened" && outTimer()->isActive();
    })) << statusText().toStdString();
    app_.control<QPushButton>("Button5")->click();  // a frame, block by block
    ASSERT_TRUE(test::waitUntil([this] { return statusText().startsWith(" Speed="); }, 20000))
        << statusText().toStdString();
    keep(portBoxTooltip());
    for (const QString& reason : boxes.details) {
        keep(reason);
    }
    for (std::size_t i = 0; i < log_.size(); ++i) {
        keep(QString(log_.line(i)).remove(kLogTime));
    }
    ASSERT_GT(log_.size(), 150U);  // the readbacks, 72 blocks and their answers
    std::set<QString> wrong;       // each text once: the blocks' lines repeat
    for (const QString& text : shown) {
        if (!speaks(text, language)) {
            wrong.insert(text);
        }
    }
    for (const QString& text : wrong) {
        ADD_FAILURE() << "\"" << text.toStdString() << "\" is not " << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Language, LineTexts, ::testing::Values("ru", "en"));

TEST(Language, ChosenByTheOptionThenNoctaIniThenRussian) {
    struct Row {
        const char* ini;  // nullptr: no Nocta.ini
        const char* option;
        const char* language;
    };
    const Row rows[] = {
        {nullptr, "", "ru"},
        {"[Setup]\r\nPort=COM1\r\n", "", "ru"},
        {"[Setup]\r\nLanguage=en\r\n", "", "en"},
        {"[setup]\r\nlanguage= EN \r\n", "", "en"},
        {"[Setup]\r\nLanguage=de\r\n", "", "ru"},
        {"[Setup]\r\nLanguage=en\r\n", "ru", "ru"},
        {nullptr, "en", "en"},
    };
    for (const Row& row : rows) {
        const test::AppFixture dir;
        if (row.ini) {
            test::putFile(dir.iniPath(), row.ini);
        }
        EXPECT_EQ(chooseLanguage(QString::fromLatin1(row.option)),
                  QString::fromLatin1(row.language))
            << (row.ini ? row.ini : "(no file)") << " option " << row.option;
    }
}

TEST(Language, NumbersTakeTheDecimalSeparatorOfTheLanguage) {
    EXPECT_EQ(panelDecimal(0.5, 2), QStringLiteral("0,50"));
    const PanelLanguage english(QStringLiteral("en"));
    EXPECT_EQ(panelDecimal(0.5, 2), QStringLiteral("0.50"));
}

TEST(Language, OptionTakesRuOrEnOnly) {
    struct Row {
        std::vector<const char*> args;
        const char* language;
        bool error;
    };
    const Row rows[] = {
        {{"nocta", "--language", "en"}, "en", false},
        {{"nocta", "--language=ru"}, "ru", false},
        {{"nocta", "--language", "fr"}, "fr", true},
        {{"nocta", "--language"}, "", true},
        {{"nocta"}, "", false},
    };
    for (const Row& row : rows) {
        const ProgramOptions options =
            readProgramOptions(static_cast<int>(row.args.size()), row.args.data());
        EXPECT_EQ(options.language, QString::fromLatin1(row.language));
        EXPECT_EQ(!options.error.isEmpty(), row.error) << options.error.toStdString();
    }
}

TEST(Language, TheMenuWritesOnlyLanguageToNoctaIni) {
    test::FakePort port;
    test::AppFixture app;
    const QByteArray before =
        "; the operator's notes\r\n[Setup]\r\nPort=COM2\r\nSpeed=9600\r\n"
        "RS485=0\r\n\r\n[Ports]\r\nCOM2=/dev/null\r\n";
    test::putFile(app.iniPath(), before);
    app.start(
        [&port](const PortNameSource&) { return std::make_unique<TSerialLink>(port.driver()); });
    // The same language again writes nothing; another one says a restart applies it.
    app.main().findChild<QAction*>(QStringLiteral("language_ru"))->trigger();
    EXPECT_EQ(test::fileBytes(app.iniPath()), before);
    QString said;
    QTimer::singleShot(0, [&said] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->accept();
        }
    });
    app.main().findChild<QAction*>(QStringLiteral("language_en"))->trigger();
    EXPECT_TRUE(said.contains(QStringLiteral("next start"))) << said.toStdString();
    EXPECT_EQ(test::fileBytes(app.iniPath()),
              QByteArray("; the operator's notes\r\n[Setup]\r\nPort=COM2\r\nSpeed=9600\r\n"
                         "RS485=0\r\nLanguage=en\r\n\r\n[Ports]\r\nCOM2=/dev/null\r\n"));
    EXPECT_EQ(languageIn(app.iniPath()), QStringLiteral("en"));
}

}  // namespace
}  // namespace nocta
