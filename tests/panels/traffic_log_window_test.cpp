// "Журнал обмена" on a log of known lines: the filter by direction and kind, copying the
// selected lines, and a copy to a file started and stopped from the window.
#include "panels/traffic_log_window.h"
#include "support/fifo_watch.h"
#include "traffic/traffic_log.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixture fills a TrafficLog with 13 known lines before the window is shown, so a test can
// name each expected row by its log index. The lines cover both directions, port events and the
// four kinds the filter tells apart.
class LogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A readback and the start of a frame: every kind of line once or more.
        const auto tx = [this](Bytes b) { log.wrote(b, static_cast<int>(b.size()), true); };
        const auto rx = [this](Bytes b) { log.read(b, static_cast<int>(b.size()), true); };
        log.portOpened(QStringLiteral("COM1"), true, {});  // 0  --
        log.purged();                                      // 1  --
        tx({0xF2});                                        // 2  TX command
        tx({0x01});                                        // 3
        tx({0xF3});                                        // 4
        rx({0xFF, 5, 8, 2, 0, 1, 0x8A, 0x83, 0});          // 5  RX reply
        log.purged();                                      // 6  --
        tx({0xE6});                                        // 7  TX command
        tx({0x01});                                        // 8
        tx({0xE7});                                        // 9
        rx({0xAA});                                        // 10 RX reply
        rx(Bytes(3009, 0));                                // 11 RX block
        tx({0xFF});                                        // 12 TX block answer
        window.show();
        window.refresh();
    }
    // The rows shown, as their log line numbers.
    std::vector<int> shown() const {
        // Rows are mapped back to log indices by comparing text. This needs unique lines: a
        // repeated text would add several indices for one row, and a row that matches nothing
        // would be left out of the result.
        std::vector<int> rows;
        const QAbstractItemModel& model = window.shownRows();
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString text = model.index(r, 0).data().toString();
            for (std::size_t i = 0; i < log.size(); ++i) {
                if (log.line(i) == text) {
                    rows.push_back(static_cast<int>(i));
                }
            }
        }
        return rows;
    }
    QListView& view() { return *window.findChild<QListView*>("TrafficLines"); }

    // Each line its own time, so each text is unique.
    std::int64_t now_ = 0;
    // The clock is a counter giving 1, 2, 3 and so on. now_ is declared first because the log's
    // clock uses it, and the window comes last because it is built on the log.
    TrafficLog log{1000, [this] { return ++now_; }};
    TrafficLogWindow window{log};
};

TEST_F(LogWindow, FiltersByDirectionAndByKind) {
    using D = TrafficDirection;
    using K = TrafficKind;
    // The two lists name what is hidden, and rows holds the log indices that must remain, in
    // order.
    struct Case {
        const char* name;
        std::vector<D> hiddenDirections;
        std::vector<K> hiddenKinds;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"everything", {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"no frame blocks", {}, {K::FrameBlock}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"commands only", {}, {K::Reply, K::FrameBlock, K::LineEvent}, {2, 3, 4, 7, 8, 9}},
        {"replies only", {}, {K::Command, K::FrameBlock, K::LineEvent}, {5, 10}},
        {"line events only", {}, {K::Command, K::Reply, K::FrameBlock}, {0, 1, 6}},
        {"received only", {D::Tx, D::Port}, {}, {5, 10, 11}},
        {"sent, without blocks", {D::Rx, D::Port}, {K::FrameBlock}, {2, 3, 4, 7, 8, 9}},
        {"nothing", {D::Tx, D::Rx, D::Port}, {}, {}},
    };
    for (const Case& c : cases) {
        // Each case sets the three directions and the four kinds anew, so nothing hidden by the
        // case before it carries over.
        for (const D d : {D::Tx, D::Rx, D::Port}) {
            window.setShown(d, std::find(c.hiddenDirections.begin(), c.hiddenDirections.end(), d) ==
                                   c.hiddenDirections.end());
        }
        for (const K k : {K::Command, K::Reply, K::FrameBlock, K::LineEvent}) {
            window.setShown(
                k, std::find(c.hiddenKinds.begin(), c.hiddenKinds.end(), k) == c.hiddenKinds.end());
        }
        // For "received only", Tx and Port go and the rows left are 5, 10 and 11, a block among
        // them, since no kind is hidden.
        EXPECT_EQ(shown(), c.rows) << c.name;
    }
}

TEST_F(LogWindow, TheFilterBoxesAndNewLinesFollowIt) {
    auto* blocks = window.findChild<QCheckBox*>("ShowBlocks");
    ASSERT_NE(blocks, nullptr);
    blocks->setChecked(false);
    // 13 lines less the block and its answer, 11 and 12.
    EXPECT_EQ(window.shownRows().rowCount(), 11);
    log.read(Bytes(3009, 1), 3009, true);  // one more block: hidden
    log.note(QStringLiteral("a note"));    // a line event: shown
    window.refresh();
    // 11 rows plus the note; the new block stays hidden because the filter also holds for lines
    // added later.
    EXPECT_EQ(window.shownRows().rowCount(), 12);
    blocks->setChecked(true);
    // 13 + 2 lines: the hidden ones were kept in the log and come back.
    EXPECT_EQ(window.shownRows().rowCount(), 15);
}

TEST_F(LogWindow, CopiesTheSelectedLinesInOrder) {
    window.setShown(TrafficKind::LineEvent, false);
    QItemSelectionModel& selection = *view().selectionModel();
    const QAbstractItemModel& rows = window.shownRows();
    // The lower row is selected first, so the expected text shows that the order is the log's and
    // not that of selecting.
    selection.select(rows.index(3, 0), QItemSelectionModel::Select);  // line 5, the reply
    selection.select(rows.index(0, 0), QItemSelectionModel::Select);  // line 2
    const QString want = log.line(2) + "\n" + log.line(5);
    EXPECT_EQ(window.selectedText(), want);
    // Emptied first, so that text left from earlier cannot satisfy the check below.
    QGuiApplication::clipboard()->clear();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    // The clipboard text ends with a line break, which selectedText() does not have.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), want + "\n");
}

TEST_F(LogWindow, WritesToAFileFromTheWindowAndRefusesAPipe) {
    QTemporaryDir dir;
    auto* button = window.findChild<QPushButton*>("FileCopyButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Писать в файл…");
    EXPECT_FALSE(button->isChecked());

    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        // The watch has to be in place before the copy is tried, and its scope ends before the
        // ordinary file is used.
        const test::FifoWatch watch(fifo);  // an open of the pipe would wait for a reader
        EXPECT_FALSE(window.startFileCopy(fifo));
        EXPECT_FALSE(watch.fired()) << "the pipe was opened";
    }
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(window.infoText().contains("не могу писать в файл: " + fifo +
                                           " is a named pipe, not a regular file"))
        << window.infoText().toStdString();

    const QString path = dir.filePath("traffic.txt");
    ASSERT_TRUE(window.startFileCopy(path));
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(window.infoText().contains("пишется в файл " + path));
    // Written between start and stop, so this is the one log line the file should hold; the 13
    // from SetUp came before the start.
    log.note(QStringLiteral("in the file"));
    window.stopFileCopy();
    EXPECT_FALSE(button->isChecked());
    log.note(QStringLiteral("not in the file"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed() drops the final line break, which would otherwise give split() an empty last
    // element.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // A heading and one note. The count is what shows the second note stayed out, as its text also
    // ends in "in the file".
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("# Nocta "));
    EXPECT_TRUE(lines[1].endsWith("in the file"));
}

}  // namespace
}  // namespace nocta
