// The frame download and the addressing controls through the main window, against the virtual
// camera with the real serial driver.
#include "support/block_answers.h"
#include "wire/wire_fixture.h"

#include "panels/frame_viewer.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <utility>

namespace nocta::test {
namespace {

// The button's caption while no download runs. Tests compare with it to see that the button was
// given back.
const QString kIdle = QStringLiteral("Загрузить кадр");

// Gestures and readers shared by the download tests. A frame can be read from the camera, from the
// stored file and from the viewer, in each case as rows of bytes, so the three compare directly.
class DownloadWire : public WireTest {
protected:
    QPushButton* button() { return app_.control<QPushButton>("Button5"); }
    TForm3& viewer() { return *app_.windows().form3; }
    // One press: the whole download runs inside it.
    void download() { button()->click(); }
    // Presses again (a stop request) at the download's first pump.
    void stopAtFirstPump() {
        // A zero timer fires when events are next processed, which happens inside download(). It
        // therefore has to be set before download() is called, and the same button then acts as
        // the stop.
        QTimer::singleShot(0, button(), [this] { button()->click(); });
    }

    // The pixels of a frame file in the working directory.
    Bytes fileRows(const QString& name) { return frameFileRows(app_.path(name)); }
    Bytes viewerRows() { return imageRows(viewer().image()); }
    // Rows from `from` up to but not including `to`. Nothing is bounds-checked, so a frame read
    // from a file is first asserted not to be empty.
    static Bytes rowsOf(const Bytes& frame, int from, int to) {
        return Bytes(frame.begin() + from * kFrameWidth, frame.begin() + to * kFrameWidth);
    }
    // The picture after `state` changes the camera's chart.
    static void brighter(camsim::CameraHost& camera) {
        // The new exposure differs from the old one whatever it was: 9 becomes 3, anything else
        // becomes 9.
        auto s = camera.state();
        s.exposure = static_cast<std::uint8_t>(s.exposure == 9 ? 3 : 9);
        camera.setState(s);
    }
    // Lists plain files only, so a folder that bears a frame's name is not counted.
    std::vector<QString> frameFiles() {
        const auto list = QDir(app_.path(QString())).entryList({"Nocta_A*"}, QDir::Files);
        return {list.begin(), list.end()};
    }
};

TEST_F(DownloadWire, CompleteFrameIsShownAndStored) {
    auto& camera = startCamera();
    startConnected();
    // writes_ keeps growing over the test. Its size is noted before an action, and written(from)
    // then gives just the bytes sent since.
    const std::size_t from = writes_.size();
    download();
    EXPECT_TRUE(viewer().isVisible());
    // The title has its extension in capitals while the file is named in small letters, which
    // matters where file names are case-sensitive.
    EXPECT_EQ(viewer().windowTitle(), "  Nocta_A0_1.BMP");
    EXPECT_EQ(button()->text(), kIdle);
    EXPECT_TRUE(statusText().startsWith(" Speed=")) << statusText().toStdString();
    const Bytes picture = camera.currentPicture();
    EXPECT_EQ(fileRows("Nocta_A0_1.bmp"), picture);
    EXPECT_EQ(viewerRows(), picture);
    const Bytes sent = written(from);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 3), (Bytes{0xE6, 0x01, 0xE7}));
    // 72 blocks of four rows make the 288 rows. The last block is answered with a next as well, so
    // the count is 72 and not 71.
    EXPECT_EQ(Bytes(sent.begin() + 3, sent.end()), Bytes(72, 0xFF)) << "one next per block";
    EXPECT_EQ(camera.stats().framesCompleted, 1);
}

TEST_F(DownloadWire, ViewerToolsChangeNeitherTheLineNorTheFrameFile) {
    auto& camera = startCamera();
    startConnected();
    std::size_t from = writes_.size();
    download();
    // The bytes of a download with the viewer's tools untouched, kept as the reference for the
    // second one.
    const Bytes plainLine = written(from);
    viewer().setAspectCorrected(true);
    viewer().setStretchClip(0.01);
    viewer().setRegion(QRect(10, 10, 100, 50));
    viewer().showProfile(ProfileAxis::Column, 300);
    viewer().fitToWindow();
    from = writes_.size();
    download();
    viewer().setAspectCorrected(false);  // the choice is remembered; leave it as it was
    EXPECT_EQ(written(from), plainLine);
    QFile first(app_.path("Nocta_A0_1.bmp"));
    QFile second(app_.path("Nocta_A0_2.bmp"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    // The camera's picture has not changed in between, so the two files must agree in every byte,
    // header included.
    EXPECT_EQ(second.readAll(), bytes);
    EXPECT_EQ(fileRows("Nocta_A0_2.bmp"), camera.currentPicture());
    // 752 x 288 = 216576 bytes of pixels, with 1078 bytes ahead of them.
    EXPECT_EQ(bytes.size(), 217654);
}

TEST_F(DownloadWire, EleventhDownloadIsNumberOneAgain) {
    auto& camera = startCamera();
    startConnected();
    for (int i = 0; i < 10; ++i) {
        download();
    }
    EXPECT_EQ(frameFiles().size(), 10u);
    // Without a changed picture the replaced file would equal the old one, and the last check
    // could not tell whether it was written again.
    brighter(camera);
    download();
    EXPECT_EQ(main().frameCounter(), 1);
    EXPECT_EQ(frameFiles().size(), 10u);
    EXPECT_EQ(fileRows("Nocta_A0_1.bmp"), camera.currentPicture()) << "the first file is replaced";
}

TEST_F(DownloadWire, SecondPressStopsAfterTheNextGoodBlock) {
    auto& camera = startCamera();
    startConnected();
    // A complete first download puts the older image in the viewer, so rows the second one does
    // not reach can be recognised.
    download();
    const Bytes older = camera.currentPicture();
    brighter(camera);
    const Bytes newer = camera.currentPicture();
    const std::size_t from = writes_.size();
    // Set before the download, so the press lands in its first pump, before any block is in.
    stopAtFirstPump();
    download();
    EXPECT_EQ(statusText(), "OK-Stop");
    EXPECT_EQ(written(from).back(), 0xF8);
    const Bytes file = fileRows("Nocta_A0_2.bmp");
    ASSERT_FALSE(file.empty());
    // Four rows are one block: the stop is sent in answer to the first good block.
    EXPECT_EQ(rowsOf(file, 0, 4), rowsOf(newer, 0, 4));
    EXPECT_EQ(rowsOf(file, 4, 288), rowsOf(older, 4, 288)) << "rows below keep the older image";
    // The camera counts the stop once it has read the byte, which may be after download() has
    // returned.
    EXPECT_TRUE(waitUntil([&] { return camera.stats().framesStopped == 1; }));
}

TEST_F(DownloadWire, BadBlockIsSentAgain) {
    camsim::FaultPlan faults;
    // One bad sum in block 5 costs one resend, and the good copy of the block takes its place in
    // the file.
    faults.badSum = camsim::BlockFault{5, false};
    auto& camera = startCamera(QStringLiteral("COM1"), {}, faults);
    startConnected();
    download();
    EXPECT_EQ(statusText(), "Retry=1");
    EXPECT_EQ(fileRows("Nocta_A0_1.bmp"), camera.currentPicture());
}

// A camera that pauses in the middle of a block, up to the stall allowance, at the line's own
// rate: the panel waits for the rest of the block before it asks for it again, and the frame
// comes whole. At 9600 baud one row only, the pause in block 1 and the download stopped by a
// second press once that block is in (a whole frame is almost four minutes there).
struct PanelPause {
    const char* name;
    int baud;
    int ms;
    int block;
    // False for the run ended by a second press, where only the rows up to the stop are compared.
    bool whole;
};
// The test library finds this function by the argument's type, so it must stay in the namespace of
// PanelPause. Failures then show the case's name instead of its raw bytes.
void PrintTo(const PanelPause& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already is a test class, so the parameter comes in through the interface alone.
class PanelPauseInABlock : public DownloadWire, public ::testing::WithParamInterface<PanelPause> {};

TEST_P(PanelPauseInABlock, CostsTheBlockOneResendAndTheFileIsThePicture) {
    const PanelPause& c = GetParam();
    camsim::FaultPlan faults;
    // With pacing on, the camera sends at the line's rate, so the pause falls inside a block that
    // is really under way.
    faults.pace = true;
    faults.stalls = {camsim::StallFault{c.block, c.ms}};
    camsim::CameraConfig config;
    config.baud = c.baud;
    auto& camera = startCamera(QStringLiteral("COM1"), config, faults);
    startConnected("Port=COM1\nSpeed=" + QByteArray::number(c.baud) + "\nRS485=0\n");
    QTimer stopper;
    const QString painted = QStringLiteral("Line %1").arg(c.block * 4);
    if (!c.whole) {
        // The second press, once the paused block has been painted.
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (statusText() == painted) {
                // Stopped before the click, because the label may still show the same text at the
                // next tick and the button would be pressed again.
                stopper.stop();
                button()->click();
            }
        });
        stopper.start(1);
    }
    download();
    const std::map<int, int> resends = resendsPerBlock(camera.received());
    // at() throws for a missing key, so a block that was never asked for again is counted as 0
    // first.
    const int paused = resends.count(c.block) != 0 ? resends.at(c.block) : 0;
    // The pause has to cost at least one resend. A second one for the same block is accepted, more
    // are not.
    EXPECT_GE(paused, 1);
    EXPECT_LE(paused, 2);
    EXPECT_EQ(statusColour(), QColor(0, 128, 0));
    const Bytes picture = camera.currentPicture();
    if (c.whole) {
        // Compared with the camera's own count, so the label has to be right about resends of
        // other blocks too.
        EXPECT_EQ(statusText(), QStringLiteral("Retry=%1").arg(camera.stats().resends));
        EXPECT_EQ(fileRows("Nocta_A0_1.bmp"), picture);
    } else {
        EXPECT_EQ(statusText(), "OK-Stop");
        // The stop goes out after the block that follows the painted one: with the pause in block
        // 1 that makes (1 + 1) x 4 = 8 rows.
        const int rows = (c.block + 1) * 4;
        EXPECT_EQ(rowsOf(fileRows("Nocta_A0_1.bmp"), 0, rows), rowsOf(picture, 0, rows));
    }
    EXPECT_TRUE(status()->toolTip().isEmpty());
}

// Without a name function the cases are numbered, and the texts, which have spaces and commas,
// appear only as printed parameters.
INSTANTIATE_TEST_SUITE_P(
    Speeds, PanelPauseInABlock,
    ::testing::Values(PanelPause{"921600 baud, 60 ms", 921600, 60, 5, true},
                      PanelPause{"921600 baud, 100 ms", 921600, 100, 5, true},
                      PanelPause{"921600 baud, 300 ms", 921600, 300, 5, true},
                      PanelPause{"921600 baud, 1000 ms", 921600, 1000, 5, true},
                      PanelPause{"115200 baud, 60 ms", 115200, 60, 5, true},
                      PanelPause{"115200 baud, 100 ms", 115200, 100, 5, true},
                      PanelPause{"115200 baud, 300 ms", 115200, 300, 5, true},
                      PanelPause{"115200 baud, 1000 ms", 115200, 1000, 5, true},
                      PanelPause{"9600 baud, 1000 ms, stopped after block 2", 9600, 1000, 1,
                                 false}));

// A camera that stops for good in the middle of block 5: the label keeps its words, in red, and
// says on it where the camera stopped; the rows that came are in the file.
TEST_F(DownloadWire, ACameraThatStopsMidBlockIsToldOnTheLabel) {
    camsim::FaultPlan faults;
    faults.pace = true;
    // Ten minutes outlasts the download by far, so to the panel the camera never resumes.
    faults.stalls = {camsim::StallFault{5, 600'000}};
    camsim::CameraConfig config;
    config.baud = 921600;
    auto& camera = startCamera(QStringLiteral("COM1"), config, faults);
    startConnected("Port=COM1\nSpeed=921600\nRS485=0\n");
    // Taken before the download, because the rows that never arrive must keep what the viewer
    // showed then.
    const Bytes older = viewerRows();
    download();
    // Four whole blocks of four rows came. The part of block 5 that arrived is not counted.
    EXPECT_EQ(statusText(), "ERROR--- Line 16");
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    EXPECT_EQ(status()->toolTip(),
              QStringLiteral("Камера перестала передавать более чем на 1 с в блоке 5"));
    const Bytes file = fileRows("Nocta_A0_1.bmp");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(rowsOf(file, 0, 16), rowsOf(camera.currentPicture(), 0, 16));
    EXPECT_EQ(rowsOf(file, 16, 288), rowsOf(older, 16, 288));
    // The next words on the label take the reason away with them.
    app_.control<QPushButton>("Button1")->click();
    EXPECT_TRUE(status()->toolTip().isEmpty());
}

// With night fields at 12 the start byte is waited for 82 s: the window goes on working, the wait
// is counted down once it has lasted a second, and the second press ends it at once as a stop
// before the frame began.
TEST_F(DownloadWire, SecondPressEndsALongStartWaitAtOnce) {
    auto& camera = startCamera();
    startConnected();
    app_.control<QSlider>("TrackBar9")->setValue(12);
    camsim::FaultPlan silent;
    silent.silent = true;
    camera.setFaults(silent);
    std::vector<QString> shown;
    // Samples the label every 50 ms and keeps a text only when it differs from the one before, so
    // a countdown leaves one entry per step.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (shown.empty() || shown.back() != statusText()) {
            shown.push_back(statusText());
        }
    });
    watch.start(50);
    // Pressed after the first second, when the countdown has begun, so that there is a countdown
    // text to be caught.
    QTimer::singleShot(1500, button(), [this] { button()->click(); });
    QElapsedTimer clock;
    clock.start();
    download();
    watch.stop();
    // Far below the 82 s of the full wait, yet loose enough for a slow machine.
    EXPECT_LT(clock.elapsed(), 20'000);
    // Any text with a number starting with 8 will do, since the exact second seen depends on when
    // the timer fired.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& s) {
        return s.startsWith(QStringLiteral("Ожидание: 8")) && s.endsWith(QStringLiteral(" с"));
    })) << "the window was painted during the wait";
    EXPECT_EQ(statusText(), "ERROR--- Line 0");
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    EXPECT_EQ(button()->text(), kIdle);
    EXPECT_TRUE(frameFiles().empty());
}

TEST_F(DownloadWire, SilentCameraEndsInRedWithTheRowsItSent) {
    struct Case {
        const char* name;
        std::optional<camsim::BlockFault> badSum;
        // The block after which the camera falls silent. Four rows each give the expected line: 3
        // blocks make 12 and 5 make 20, with the resent block 2 counted once.
        int silenceAfter;
        const char* label;
        int rows;
    };
    const Case cases[] = {
        {"silence after three blocks", std::nullopt, 3, "ERROR--- Line 12", 12},
        {"a resend, then silence: the silence is told", camsim::BlockFault{2, false}, 5,
         "ERROR--- Line 20", 20},
    };
    auto& camera = startCamera();
    startConnected();
    // One snapshot serves both cases because the second reaches further than the first: rows 20 to
    // 287 are still untouched after a case that wrote rows 0 to 11. In the reverse order rows 12
    // to 19 would no longer be the old ones.
    const Bytes older = viewerRows();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camsim::FaultPlan faults;
        faults.badSum = c.badSum;
        faults.silenceAfterBlock = c.silenceAfter;
        camera.setFaults(faults);
        download();
        // A failed download uses up a number too, so the second case is stored as number 2.
        ++number;
        EXPECT_EQ(statusText(), c.label);
        EXPECT_EQ(statusColour(), QColor(255, 0, 0));
        const Bytes file = fileRows(QStringLiteral("Nocta_A0_%1.bmp").arg(number));
        ASSERT_FALSE(file.empty()) << "the rows that arrived are kept";
        EXPECT_EQ(rowsOf(file, 0, c.rows), rowsOf(camera.currentPicture(), 0, c.rows));
        EXPECT_EQ(rowsOf(file, c.rows, 288), rowsOf(older, c.rows, 288));
        pump(1200);  // the camera gives up on the unanswered frame
    }
    // The next good download shows its progress and its end in green at once.
    camera.setFaults({});
    std::vector<std::pair<QString, QColor>> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { shown.emplace_back(statusText(), statusColour()); });
    // A zero timer fires at each pump of the download, so text and colour are sampled together all
    // the way through.
    watch.start(0);
    download();
    watch.stop();
    EXPECT_TRUE(statusText().startsWith(" Speed=")) << statusText().toStdString();
    EXPECT_EQ(statusColour(), QColor(0, 128, 0));
    // From its first text on; before it the label still shows the failure.
    const auto start = std::find_if(shown.begin(), shown.end(),
                                    [](const auto& s) { return s.first == "Start OK"; });
    ASSERT_NE(start, shown.end());
    for (auto it = start; it != shown.end(); ++it) {
        EXPECT_EQ(it->second, QColor(0, 128, 0)) << it->first.toStdString();
    }
}

TEST_F(DownloadWire, WrongOrMissingStartByteStoresNothing) {
    struct Case {
        const char* name;
        // Changes one field of an otherwise faultless plan, so each case tests a single fault.
        std::function<void(camsim::FaultPlan&)> fault;
    };
    const Case cases[] = {
        {"wrong start byte", [](camsim::FaultPlan& f) { f.startByte = 0x55; }},
        {"no start byte", [](camsim::FaultPlan& f) { f.noStartByte = true; }},
    };
    auto& camera = startCamera();
    startConnected();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camsim::FaultPlan faults;
        c.fault(faults);
        camera.setFaults(faults);
        download();
        EXPECT_EQ(statusText(), "Error Start");
        EXPECT_EQ(button()->text(), kIdle);
        EXPECT_TRUE(frameFiles().empty());
        // Needed before the next case, which would otherwise send its request to a camera still
        // busy with this frame.
        pump(1200);  // the camera gives up on the unanswered frame
    }
}

TEST_F(DownloadWire, ClosedPortOnlyArmsTheOpenAttempt) {
    // Created before the panel starts, because the box that comes up without a camera would
    // otherwise have nobody to answer it.
    BoxAnswerer boxes;
    startPanel();  // no camera
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));
    const std::size_t from = writes_.size();
    download();
    // With the port closed the press starts the timer of the open attempt and sends nothing
    // itself.
    EXPECT_TRUE(main().findChild<QTimer*>("Timer2")->isActive());
    EXPECT_EQ(main().frameCounter(), 1) << "the counter has advanced";
    EXPECT_EQ(button()->text(), kIdle);
    EXPECT_TRUE(viewer().isVisible());
    EXPECT_EQ(written(from), Bytes{});
    EXPECT_TRUE(frameFiles().empty());
}

TEST_F(DownloadWire, CommandPendedDuringTheDownloadGoesOutBetweenBlocks) {
    camsim::FaultPlan faults;
    faults.pace = true;  // 2.4 s a frame at 921600 baud: several send-cycle ticks
    auto& camera = startCamera(QStringLiteral("COM1"), {.baud = 921600}, faults);
    startConnected("Port=COM1\nSpeed=921600\nRS485=0\n");
    // 300 ms falls well inside the 2.4 s frame, so the command becomes pending while blocks are
    // coming in.
    QTimer::singleShot(300, [this] { app_.control<QSlider>("TrackBar6")->setValue(7); });
    download();
    EXPECT_TRUE(statusText().startsWith(" Speed=")) << statusText().toStdString();
    EXPECT_EQ(camera.state().exposure, 7);
    EXPECT_EQ(camera.stats().framesCompleted, 1);
    // The frame went on to its end although a command was sent in the middle of it.
    EXPECT_EQ(camera.stats().framesAbandoned, 0);
    // Only the size is compared: the exposure changes midway, so the file need not match the
    // camera's present picture.
    EXPECT_EQ(fileRows("Nocta_A0_1.bmp").size(), static_cast<std::size_t>(kFrameWidth * 288));
}

// A command pended after the last block, still pending when the download ends, goes out at the
// next tick and leaves the download's last word on the label.
TEST_F(DownloadWire, CommandHeldToTheEndGoesOutAndTheFinalLabelStays) {
    camsim::FaultPlan faults;
    faults.pace = true;  // a block takes 33 ms: the hand below sees each one
    auto& camera = startCamera(QStringLiteral("COM1"), {.baud = 921600}, faults);
    startConnected("Port=COM1\nSpeed=921600\nRS485=0\n");
    auto* exposure = app_.control<QSlider>("TrackBar6");
    QTimer lastBlock;  // the operator's hand, right after the last block
    QObject::connect(&lastBlock, &QTimer::timeout, [&] {
        // 72 blocks of four rows: this text means that the last block has been painted.
        if (statusText() == "Line 288") {
            // Gives a value from 1 to 15 that differs from the present one, 7 becoming 8 and 15
            // becoming 1, so that there is something to send.
            exposure->setValue(exposure->value() % 15 + 1);
            lastBlock.stop();
        }
    });
    bool held = false;
    // The send cycle may take the command in the download's last pump; then again.
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        lastBlock.start(1);
        download();
        lastBlock.stop();
        // True when the download returned before the send cycle took the new value, which is the
        // situation this test is about.
        held = main().pending().differsFromSent();
    }
    ASSERT_TRUE(held) << "no command held to the end of a download";
    const QString last = statusText();
    EXPECT_TRUE(last.startsWith(" Speed=")) << last.toStdString();
    ASSERT_TRUE(waitUntil([&] { return camera.state().exposure == exposure->value(); }));
    // Time for the label to change if sending the command were to touch it.
    pump(200);
    EXPECT_EQ(statusText(), last);
}

TEST_F(DownloadWire, ReadbackPressedDuringADownloadWaitsAndTheFrameComesWhole) {
    camsim::FaultPlan faults;
    faults.pace = true;  // 2.4 s a frame at 921600 baud
    auto& camera = startCamera(QStringLiteral("COM1"), {.baud = 921600}, faults);
    startConnected("Port=COM1\nSpeed=921600\nRS485=0\n");
    const std::size_t from = writes_.size();
    // Proves that the press happened during the download. Without it the test could pass with no
    // press at all.
    bool pressed = false;
    QTimer::singleShot(300, [&] {
        app_.control<QPushButton>("Button1")->click();
        pressed = true;
    });
    download();
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(statusText().startsWith(" Speed=")) << statusText().toStdString();
    const Bytes sent = written(from);
    // F2h opens a settings request. An undisturbed download sends E6h, 01h, E7h and then FFh, so a
    // single F2h would give the request away.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xF2), 0) << "no settings request went out";
    EXPECT_EQ(camera.stats().framesCompleted, 1);
    EXPECT_EQ(camera.stats().framesAbandoned, 0);
    EXPECT_EQ(fileRows("Nocta_A0_1.bmp"), camera.currentPicture());
}

TEST_F(DownloadWire, UnwritableFileIsReportedAndTheImageStays) {
    BoxAnswerer boxes;
    auto& camera = startCamera();
    startConnected();
    // A folder with the file's name makes creating the file fail without any change of
    // permissions.
    ASSERT_TRUE(QDir(app_.path(QString())).mkdir("Nocta_A0_1.bmp"));
    download();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Cannot create file Nocta_A0_1.bmp");
    EXPECT_EQ(button()->text(), kIdle);
    // The image reached the viewer although it could not be stored.
    EXPECT_EQ(viewerRows(), camera.currentPicture());
    download();
    // The number of the failed file is not used again; the next download goes to number 2.
    EXPECT_EQ(fileRows("Nocta_A0_2.bmp"), camera.currentPicture()) << "the next one is stored";
}

TEST_F(DownloadWire, ClosingTheWindowDuringADownloadStoresNothing) {
    camsim::FaultPlan faults;
    faults.pace = true;
    startCamera(QStringLiteral("COM1"), {.baud = 921600}, faults);
    startConnected("Port=COM1\nSpeed=921600\nRS485=0\n");
    std::size_t atClose = 0;
    // Fires inside download(), so the window closes while the download is still running and has to
    // find its own way out.
    QTimer::singleShot(500, [&] {
        atClose = writes_.size();
        main().close();
    });
    download();
    EXPECT_FALSE(main().isVisible());
    EXPECT_EQ(main().session().link(), nullptr);
    // If the timer had not fired, atClose would still be 0 and this comparison would fail.
    EXPECT_EQ(writes_.size(), atClose) << "not one byte after the close";
    EXPECT_TRUE(frameFiles().empty());
}

TEST_F(DownloadWire, AddressChangedDuringADownloadNamesTheFile) {
    startCamera();
    startConnected();
    download();
    // The download has advanced the counter before this fires, and the change of address sets it
    // to 0. The file is named when the frame is in, hence A3 with number 0, and the next download
    // advances to 1.
    QTimer::singleShot(0, [this] { app_.control<QSpinBox>("SpinEdit1")->setValue(3); });
    download();
    EXPECT_EQ(main().frameCounter(), 0);
    EXPECT_TRUE(QFile::exists(app_.path("Nocta_A3_0.bmp")));
    download();
    EXPECT_TRUE(QFile::exists(app_.path("Nocta_A3_1.bmp"))) << "the new address counts from 1";
}

TEST_F(DownloadWire, AddressChangedInTheFirstPumpIsWhereTheRequestGoes) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 3});
    startConnected();
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    // The addressed mode command has to be out before the position is noted, or its bytes would
    // stand in front of the request.
    pump(400);  // addressed mode goes out first
    const std::size_t from = writes_.size();
    QTimer::singleShot(0, [this] { app_.control<QSpinBox>("SpinEdit1")->setValue(3); });
    download();
    const Bytes request = written(from);
    ASSERT_GE(request.size(), 6u);
    // The prefix carries the address and the address + 40h: 03h and 43h. The sum takes in the
    // address: 03h + E6h + 01h = EAh.
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 6),
              (Bytes{0x55, 0x03, 0x43, 0xE6, 0x01, 0xEA}));
    EXPECT_EQ(camera.stats().framesCompleted, 1);
    EXPECT_EQ(fileRows("Nocta_A3_0.bmp"), camera.currentPicture());
}

TEST_F(DownloadWire, AddressWorkflowThroughTheWindow) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 5});
    startConnected();
    auto* spin = app_.control<QSpinBox>("SpinEdit1");
    spin->setValue(5);
    // Performs one operator action, gives the send cycle 400 ms to act on it, and returns what
    // went out meanwhile.
    const auto stepSends = [&](const std::function<void()>& act) {
        const std::size_t from = writes_.size();
        act();
        pump(400);
        return written(from);
    };
    // The command that turns addressed mode on goes out without a prefix, as E0h + 01h = E1h. The
    // steps after it are prefixed.
    EXPECT_EQ(stepSends([&] { app_.control<QCheckBox>("CheckBox3")->setChecked(true); }),
              (Bytes{0xE0, 0x01, 0xE1}));
    EXPECT_EQ(stepSends([&] { app_.control<QPushButton>("Button3")->click(); }),
              (Bytes{0x55, 0x05, 0x45, 0xEE, 0x01, 0xF4}));
    // The new address 7 travels as the parameter while the prefix still names the old one: 05h +
    // E2h + 07h = EEh.
    EXPECT_EQ(stepSends([&] {
                  app_.control<QSpinBox>("SpinEdit2")->setValue(7);
                  app_.control<QPushButton>("Button4")->click();
              }),
              (Bytes{0x55, 0x05, 0x45, 0xE2, 0x07, 0xEE}));
    EXPECT_TRUE(waitUntil([&] { return camera.state().address == 7; }));
    // The panel's own address does not follow the camera's, so it is set by hand before the next
    // request. This also restarts the numbering, which makes the next file number 1.
    spin->setValue(7);
    const std::size_t from = writes_.size();
    download();
    const Bytes request = written(from);
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 6),
              (Bytes{0x55, 0x07, 0x47, 0xE6, 0x01, 0xEE}));
    EXPECT_EQ(fileRows("Nocta_A7_1.bmp").size(), static_cast<std::size_t>(kFrameWidth * 288))
        << "stored under the new address";
    // The camera now answers to 7. This step looks only at the bytes at the port, which carry the
    // address set here.
    spin->setValue(5);
    EXPECT_EQ(stepSends([&] { app_.control<QCheckBox>("CheckBox3")->setChecked(false); }),
              (Bytes{0x55, 0x05, 0x45, 0xE4, 0x01, 0xEA}));

    // A large address makes both additions overflow a byte: C8h + 40h = 108h is sent as 08h, and
    // C8h + EEh + 01h = 1B7h as B7h.
    spin->setValue(200);
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    // Lets the mode command go out first, so that the next step records the button's bytes alone.
    // It also separates this EEh 01h from the one sent earlier, so it is not taken for a repeat.
    pump(400);
    EXPECT_EQ(stepSends([&] { app_.control<QPushButton>("Button3")->click(); }),
              (Bytes{0x55, 0xC8, 0x08, 0xEE, 0x01, 0xB7}));
    spin->setValue(201);
    EXPECT_EQ(stepSends([&] { app_.control<QPushButton>("Button3")->click(); }), Bytes{})
        << "the same pair again sends nothing, whatever the address";
}

}  // namespace
}  // namespace nocta::test
