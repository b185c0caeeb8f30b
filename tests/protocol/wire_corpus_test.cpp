// The recorded exchanges (tests/protocol/corpus, made by nocta-wire-recorder from the virtual
// camera and its faults) replayed through the wire parser: each must decode to its recorded
// events, whole or fed a byte at a time, and the parser must read it as the camera did.
#include "support/corpus_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace nocta::test {
namespace {

// Name order keeps the list the same from run to run. A missing directory gives an empty list
// rather than an error, which is why the last test in this file counts the recordings.
QStringList recordings() {
    return QDir(QStringLiteral(NOCTA_CORPUS_DIR))
        .entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

// The first place two decodings part, or empty.
std::string firstDifference(const std::vector<std::string>& want,
                            const std::vector<std::string>& got) {
    // Runs to the end of the longer list, so a missing or surplus last event is a difference too.
    // With three events recorded and two decoded, the third pass compares the recorded text with
    // "(nothing more)" and reports event 3.
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(nothing more)";
        const std::string g = i < got.size() ? got[i] : "(nothing more)";
        if (w != g) {
            return "event " + std::to_string(i + 1) + ": recorded \"" + w + "\", decoded \"" + g +
                   "\"";
        }
    }
    return {};
}

class Recorded : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const QString base =
            QStringLiteral(NOCTA_CORPUS_DIR "/") + QString::fromStdString(GetParam());
        QFile log(base + QStringLiteral(".log"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(log.fileName());
        QString error;
        const auto read = readTrafficLog(QString::fromUtf8(log.readAll()), error);
        ASSERT_TRUE(read) << GetParam() << ".log " << qPrintable(error);
        calls_ = *read;
        const auto expected = readEvents(base + QStringLiteral(".events"), error);
        ASSERT_TRUE(expected) << qPrintable(error);
        expected_ = *expected;
    }

    std::vector<TrafficCall> calls_;
    ExpectedDecoding expected_;
};

TEST_P(Recorded, DecodesAsRecordedHoweverTheBytesAreCut) {
    // Both passes are held to the same recorded events, so where a read happened to end must not
    // show in them.
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "a byte at a time" : "as logged");
        const auto got = decodeCalls(calls_, byteByByte);
        ASSERT_TRUE(got);
        const std::string difference = firstDifference(expected_.events, got->events);
        EXPECT_TRUE(difference.empty()) << GetParam() << ": " << difference;
    }
}

// The traffic log's decoder, fed the calls again, writes every line as it was logged, and hands
// the parser's events on as the replay above has them.
TEST_P(Recorded, GivesEachLineOfTheLogItsWordsAgain) {
    TrafficDecoder decoder;
    // The recorder logs with every byte as well. The decoder must be set alike, or its words could
    // not be compared with the logged ones.
    decoder.setEveryByte(true);
    WholeEvents events;
    for (const TrafficCall& call : calls_) {
        TrafficLine line;
        switch (call.kind) {
            // Opening is passed on so that the decoder starts as it did on the live line, but this
            // line's words are not compared.
            case TrafficCall::Opened:
                decoder.opened(QStringLiteral("COM1"), true, {});
                continue;
            // These lines carry no bytes and never reach the decoder.
            case TrafficCall::LineSettings:
            case TrafficCall::Note:
                continue;
            case TrafficCall::Purge:
                line = decoder.purged(call.ms);
                break;
            case TrafficCall::Write:
                line = decoder.wrote(call.bytes, call.asked, call.ok, call.ms);
                break;
            case TrafficCall::Read:
                line = decoder.read(call.bytes, call.asked, call.ok, call.ms);
                break;
            case TrafficCall::Dropped:
                line = decoder.dropped(call.bytes, call.quiet, call.ms);
                break;
            case TrafficCall::Closed:
                line = decoder.closed();
                break;
        }
        // Collected after each call and with that call's own time, before the comparison below can
        // end the test.
        events.add(decoder.events(), call.ms);
        EXPECT_EQ(line.meaning.toStdString(), call.meaning.toStdString())
            << GetParam() << ".log line " << call.line;
        if (line.meaning != call.meaning) {
            return;  // the first line that differs says enough
        }
    }
    EXPECT_TRUE(firstDifference(expected_.events, events.lines()).empty())
        << GetParam() << ": " << firstDifference(expected_.events, events.lines());
}

TEST_P(Recorded, IsReadAsTheCameraReadIt) {
    const auto got = decodeCalls(calls_);
    ASSERT_TRUE(got);
    // The account is what the virtual camera itself noted while recording: the commands it took,
    // its counts of ignored and dropped frames, and the ranges of garbled bytes.
    const std::string differs = accountDiffers(expected_.account, *got);
    EXPECT_TRUE(differs.empty()) << GetParam() << ": " << differs;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Recorded, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const QString& file : recordings()) {
                                 // Takes off the four characters of ".log", so "bus-scan.log"
                                 // becomes "bus-scan", from which SetUp builds both file names.
                                 names.push_back(file.chopped(4).toStdString());
                             }
                             return names;
                         }()),
                         [](const auto& test) {
                             // GoogleTest allows only letters, digits and underscores in a test
                             // name, so "speed-change" is shown as "speed_change". The parameter
                             // keeps its hyphen, as the file name needs it. Two recordings that
                             // differ only in hyphen and underscore would clash here.
                             std::string name = test.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Corpus, HoldsEveryKindOfExchange) {
    // Eight is the number of scripts in the recorder. More recordings pass, so a new script does
    // not need this number changed, though raising it guards the new one too.
    EXPECT_GE(recordings().size(), 8) << "recordings missing from " NOCTA_CORPUS_DIR;
}

}  // namespace
}  // namespace nocta::test
