// Reading a saved frame back for the viewer: its levels exactly, whatever the file's kind.
#include "capture/frame_import.h"
#include "capture/frame_export.h"
#include "capture/frame_image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
            QImage read;
            ASSERT_TRUE(loadGreyFrame(saved, read, error)) << error.toStdString();
            EXPECT_TRUE(sameLevels(frame, read));
            EXPECT_EQ(read.color(255), qRgb(255, 255, 255));
        }
    }
}

TEST(FrameImport, AColourPictureShowsByItsGrey) {
    QTemporaryDir dir;
    QImage colour(3, 2, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(colour.save(dir.filePath("colour.png")));
    QImage read;
    QString error;
    ASSERT_TRUE(loadGreyFrame(dir.filePath("colour.png"), read, error));
    EXPECT_EQ(read.size(), QSize(3, 2));
    EXPECT_EQ(read.pixelIndex(2, 1), qGray(10, 20, 30));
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
        QImage read;
        QString error;
        EXPECT_FALSE(loadGreyFrame(dir.filePath(name), read, error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    QImage read;
    QString error;
    loadGreyFrame(dir.filePath("huge.png"), read, error);
    EXPECT_EQ(error.toStdString(), "5000 x 4000 pixels is too large");
}

}  // namespace
}  // namespace nocta
