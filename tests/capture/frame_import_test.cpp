// Reading a saved frame back for the viewer: its levels exactly, whatever the file's kind.
#include "capture/frame_import.h"
#include "capture/bmp_file.h"
#include "capture/frame_export.h"
#include "capture/frame_image.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace nocta {
namespace {

// Every level 0 to 255 somewhere, in a frame `width` pixels wide.
QImage everyLevel(int width) {
    QImage frame = makeGreyFrame(QSize(width, (256 + width - 1) / width));
    for (int i = 0; i < frame.width() * frame.height(); ++i) {
        frame.setPixel(i % width, i / width, static_cast<uint>(i % 256));
    }
    return frame;
}

bool sameLevels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || b.format() != QImage::Format_Indexed8) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixelIndex(x, y) != b.pixelIndex(x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(FrameImport, ReadsSavedFramesBackExactly) {
    QTemporaryDir dir;
    QString error;
    // 752 like the camera's; 37 needs the BMP's rows filled out to whole words.
    for (const int width : {752, 37}) {
        const QImage frame = everyLevel(width);
        for (const char* name : {"frame.bmp", "frame.png"}) {
            SCOPED_TRACE(std::to_string(width) + " " + name);
            QString saved;
            ASSERT_TRUE(exportFrame(frame, dir.filePath(name), saved, error))
                << error.toStdString();
            ImportedFrame read;
            ASSERT_TRUE(loadGreyFrame(saved, read, error)) << error.toStdString();
            EXPECT_TRUE(sameLevels(frame, read.image));
            EXPECT_EQ(read.image.color(255), qRgb(255, 255, 255));
            EXPECT_FALSE(read.truncated);
        }
    }
}

TEST(FrameImport, AColourPictureShowsByItsGrey) {
    QTemporaryDir dir;
    QImage colour(3, 2, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(colour.save(dir.filePath("colour.png")));
    ImportedFrame read;
    QString error;
    ASSERT_TRUE(loadGreyFrame(dir.filePath("colour.png"), read, error));
    EXPECT_EQ(read.image.size(), QSize(3, 2));
    EXPECT_EQ(read.image.pixelIndex(2, 1), qGray(10, 20, 30));
}

TEST(FrameImport, RefusesWhatItCannotShow) {
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    // 20 million pixels: a small file, but too large a picture to show.
    QImage huge(5000, 4000, QImage::Format_Mono);
    huge.fill(0);
    ASSERT_TRUE(huge.save(dir.filePath("huge.png")));

    for (const char* name : {"notes.png", "huge.png", "missing.bmp"}) {
        ImportedFrame read;
        QString error;
        EXPECT_FALSE(loadGreyFrame(dir.filePath(name), read, error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    ImportedFrame read;
    QString error;
    loadGreyFrame(dir.filePath("huge.png"), read, error);
    EXPECT_EQ(error.toStdString(), "5000 x 4000 pixels is too large");
}

// A frame file cut short (a copy broken off, a full disk) is said with the rows it held; those
// rows keep their levels and the rest are black, not whatever the reader left there.
TEST(FrameImport, ABmpCutShortIsSaidWithItsRows) {
    QTemporaryDir dir;
    QImage frame = makeGreyFrame();
    for (int y = 0; y < frame.height(); ++y) {
        std::fill_n(frame.scanLine(y), frame.width(), static_cast<uchar>(1 + y % 250));
    }
    const QByteArray whole = encodeGreyBmp(frame);
    const int rowBytes = kFrameWidth;
    const int dataAt = 1078;
    struct Case {
        const char* name;
        int size;
        std::optional<MissingRows> truncated;
        bool read;  // whether there was a picture to show at all
    };
    const Case cases[] = {
        {"whole", int(whole.size()), std::nullopt, true},
        {"one byte short", int(whole.size()) - 1, MissingRows{287, 288}, true},
        {"100 rows and a half", dataAt + 100 * rowBytes + rowBytes / 2, MissingRows{100, 288},
         true},
        {"half a row", dataAt + rowBytes / 2, MissingRows{0, 288}, true},
        {"no rows", dataAt, MissingRows{0, 288}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath("cut.bmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(c.size));
        file.close();
        ImportedFrame read;
        QString error;
        ASSERT_EQ(loadGreyFrame(file.fileName(), read, error), c.read) << error.toStdString();
        EXPECT_EQ(read.truncated, c.truncated);
        if (!c.read) {
            continue;
        }
        ASSERT_EQ(read.image.size(), frame.size());
        // Stored bottom-up: the file holds the bottom rows.
        const int held = c.truncated ? c.truncated->inFile : kFrameHeight;
        for (int y = 0; y < kFrameHeight; ++y) {
            const int expected = y >= kFrameHeight - held ? frame.pixelIndex(0, y) : 0;
            ASSERT_EQ(read.image.pixelIndex(0, y), expected) << "row " << y;
            ASSERT_EQ(read.image.pixelIndex(kFrameWidth - 1, y), expected) << "row " << y;
        }
    }
}

// Headers of other layouts: a compressed file has no fixed row size and is not judged; a top-down
// one and the old 12-byte header count rows as well.
TEST(FrameImport, CountsTheRowsOfEachUncompressedLayout) {
    const auto header = [](quint32 infoSize, qint32 width, qint32 height, quint16 bits,
                           quint32 compression) {
        QByteArray h(54, '\0');
        h[0] = 'B';
        h[1] = 'M';
        qToLittleEndian<quint32>(54, h.data() + 10);
        qToLittleEndian<quint32>(infoSize, h.data() + 14);
        if (infoSize == 12) {
            qToLittleEndian<quint16>(static_cast<quint16>(width), h.data() + 18);
            qToLittleEndian<quint16>(static_cast<quint16>(height), h.data() + 20);
            qToLittleEndian<quint16>(bits, h.data() + 24);
        } else {
            qToLittleEndian<qint32>(width, h.data() + 18);
            qToLittleEndian<qint32>(height, h.data() + 22);
            qToLittleEndian<quint16>(bits, h.data() + 28);
            qToLittleEndian<quint32>(compression, h.data() + 30);
        }
        return h;
    };
    // 10 pixels of 24 bits: 30 bytes, filled out to 32.
    EXPECT_EQ(bmpMissingRows(header(40, 10, 5, 24, 0), 54 + 3 * 32 + 5), (MissingRows{3, 5}));
    EXPECT_EQ(bmpMissingRows(header(40, 10, -5, 24, 0), 54 + 3 * 32), (MissingRows{3, 5}));
    EXPECT_EQ(bmpMissingRows(header(12, 10, 5, 24, 0), 54 + 32), (MissingRows{1, 5}));
    EXPECT_EQ(bmpMissingRows(header(40, 10, 5, 24, 0), 54 + 5 * 32), std::nullopt);
    EXPECT_EQ(bmpMissingRows(header(40, 10, 5, 8, 1), 60), std::nullopt);  // RLE
    EXPECT_EQ(bmpMissingRows("not a picture", 13), std::nullopt);
}

}  // namespace
}  // namespace nocta
