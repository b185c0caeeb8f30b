// The frame file's bytes, and a write that fails leaving the old file whole.
#include "capture/bmp_file.h"
#include "capture/frame_image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace nocta {
namespace {

std::uint32_t le(const QByteArray& b, int at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    }
    return v;
}

TEST(BmpFile, HeaderPaletteAndBottomUpRows) {
    QImage frame = makeGreyFrame();
    frame.setPixel(0, 0, 10);      // top left
    frame.setPixel(751, 287, 20);  // bottom right
    const QByteArray b = encodeGreyBmp(frame);
    ASSERT_EQ(b.size(), 217654);
    const struct {
        const char* field;
        int at;
        int size;
        std::uint32_t value;
    } fields[] = {
        {"signature", 0, 2, 0x4D42},
        {"file size", 2, 4, 217654},
        {"reserved", 6, 4, 0},
        {"pixel offset", 10, 4, 1078},
        {"info size", 14, 4, 40},
        {"width", 18, 4, 752},
        {"height", 22, 4, 288},
        {"planes", 26, 2, 1},
        {"bits", 28, 2, 8},
        {"compression", 30, 4, 0},
        {"pixel bytes", 34, 4, 216576},
        {"x per metre", 38, 4, 2834},
        {"y per metre", 42, 4, 2834},
        {"colours used", 46, 4, 256},
        {"important colours", 50, 4, 0},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(le(b, f.at, f.size), f.value) << f.field;
    }
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(le(b, 54 + 4 * i, 4), static_cast<std::uint32_t>(i * 0x010101)) << i;
    }
    EXPECT_EQ(static_cast<std::uint8_t>(b[1078 + 751]), 20) << "the bottom row comes first";
    EXPECT_EQ(static_cast<std::uint8_t>(b[1078 + 287 * 752]), 10) << "the top row comes last";
    EXPECT_EQ(static_cast<std::uint8_t>(b[1078 + 1]), 128);
}

TEST(BmpFile, FailedWriteLeavesNoCutFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nocta_A0_1.bmp");
    QString error;
    ASSERT_TRUE(saveGreyBmp(makeGreyFrame(), path, error)) << error.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.size(), 217654);

    // A directory in the way of the file cannot be replaced: the write fails and says why.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Nocta_A0_2.bmp"));
    EXPECT_FALSE(saveGreyBmp(makeGreyFrame(), dir.filePath("Nocta_A0_2.bmp"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Nocta_A0_1.bmp"})
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace nocta
