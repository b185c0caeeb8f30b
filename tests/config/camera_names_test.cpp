// The operator's camera names: one entry changed per save, every other entry kept, and a file
// that cannot be used never written over.
#include "config/camera_names.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace nocta {
namespace {

// Runs CameraNames on real files in temporary directories: it loads, saves one name per call, then
// compares what the disk holds. The starting bytes are written and the outcome read back with
// plain QFile, so CameraNames is not the only witness of its own work. Each object is loaded
// before it saves, and a load that fails must make a later save on the same object fail too. A
// file that does not open reads here as empty bytes.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros return from this function alone, so the calling test goes on after a failure
// here. The QFile destructor closes the file, which puts the bytes on disk before the caller opens
// the path again.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(CameraNames, SaveChangesOneEntryAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::optional<QByteArray> before;  // nothing: no file
        int address;
        const char* given;
        QJsonObject lines;  // the file's "lines" afterwards
    };
    const QString dev = QStringLiteral("/dev/ttyUSB0");
    // The given name is trimmed before it is stored: " Ворота " is kept as "Ворота". Two spaces
    // trim to nothing, so entry 3 goes, and /dev/ttyUSB0, left without names, goes with it while
    // COM2 stays.
    const Case cases[] = {
        {"a new file", std::nullopt, 3, "Ворота", {{dev, QJsonObject{{"3", "Ворота"}}}}},
        {"other addresses and lines kept",
         R"({"lines":{"/dev/ttyUSB0":{"7":"Склад"},"tcp://cams:4001":{"3":"Крыша"}}})",
         3,
         " Ворота ",
         {{dev, QJsonObject{{"3", "Ворота"}, {"7", "Склад"}}},
          {"tcp://cams:4001", QJsonObject{{"3", "Крыша"}}}}},
        {"a name replaced",
         R"({"lines":{"/dev/ttyUSB0":{"3":"old"}}})",
         3,
         "new",
         {{dev, QJsonObject{{"3", "new"}}}}},
        {"an empty name removes the entry and its emptied line",
         R"({"lines":{"/dev/ttyUSB0":{"3":"old"},"COM2":{"1":"x"}}})",
         3,
         "  ",
         {{"COM2", QJsonObject{{"1", "x"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Nocta-names.json");
        if (c.before) {
            put(path, *c.before);
        }
        CameraNames names(path);
        QString error;
        ASSERT_TRUE(names.load(error)) << error.toStdString();
        ASSERT_TRUE(names.save(dev, c.address, QString::fromUtf8(c.given), error))
            << error.toStdString();
        const QJsonObject root = QJsonDocument::fromJson(contents(path)).object();
        // QJsonObject equality ignores key order and spacing, so this pins the entries and not the
        // layout of the file.
        EXPECT_EQ(root.value("lines").toObject(), c.lines);
        // The starting files above carry no format key, so the save itself has to add it.
        EXPECT_EQ(root.value("format").toString(), "nocta-names");

        // A second object can know the name only from the file. For the blank name the expected
        // text is empty, which is what name gives for a removed entry.
        CameraNames again(path);
        ASSERT_TRUE(again.load(error));
        EXPECT_EQ(again.name(dev, c.address), QString::fromUtf8(c.given).trimmed());
    }
}

TEST(CameraNames, NamesGivenSinceTheLoadSurviveASave) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nocta-names.json");
    CameraNames first(path);
    CameraNames second(path);
    QString error;
    ASSERT_TRUE(first.load(error));
    // Both objects load while there is no file, so second knows nothing of "one" when it saves
    // "two". Writing out just what it had loaded would drop address 1.
    ASSERT_TRUE(second.load(error));
    ASSERT_TRUE(first.save("COM1", 1, "one", error));
    ASSERT_TRUE(second.save("COM1", 2, "two", error));
    ASSERT_TRUE(first.load(error));
    EXPECT_EQ(first.name("COM1", 1), "one");
    EXPECT_EQ(first.name("COM1", 2), "two");
}

TEST(CameraNames, AnUnusableFileIsNeverWrittenOver) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    };
    // The oversized case is 1048577 spaces, one byte over 1 MiB. It is no JSON either, yet the
    // message must speak of the size.
    const Case cases[] = {
        {"not JSON", "{\"lines\": {\"COM1\": {\"3\": \"Gate\"", "not JSON"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"another format", R"({"format":"nocta-profile","lines":{}})", "format"},
        {"a newer version", R"({"format":"nocta-names","version":2,"lines":{}})", "version"},
        {"lines not an object", R"({"lines":[]})", "\"lines\""},
        {"a line's names not an object", R"({"lines":{"COM1":"Gate"}})", "COM1"},
        {"oversized", QByteArray((1 << 20) + 1, ' '), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Nocta-names.json");
        put(path, c.bytes);
        CameraNames names(path);
        QString error;
        EXPECT_FALSE(names.load(error));
        EXPECT_TRUE(error.contains(QLatin1String(c.why), Qt::CaseInsensitive))
            << error.toStdString();
        // A string of its own, so the message left by the load cannot pass for one from the save.
        QString saveError;
        EXPECT_FALSE(names.save("COM1", 3, "Gate", saveError));
        EXPECT_FALSE(saveError.isEmpty());
        EXPECT_EQ(contents(path), c.bytes);
    }
}

}  // namespace
}  // namespace nocta
