// The frame file's bytes, and a write that fails leaving the old file whole.
#include "capture/bmp_file.h"
#include "capture/frame_export.h"
#include "capture/frame_image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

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

using Save = std::function<bool(const QImage&, const QString&, QString&)>;

struct Writer {
    const char* name;
    Save save;
    const char* file;
};

const Writer kWriters[] = {
    {"BMP", saveGreyBmp, "Nocta_A0_1.bmp"},
    {"PNG", savePng, "frame.png"},
    {"viewer's export",
     [](const QImage& frame, const QString& path, QString& error) {
         QString savedAs;
         return exportFrame(frame, path, savedAs, error);
     },
     "saved.bmp"},
};

// A frame file is a file of its own: a symbolic link of its name is replaced, never written
// through, so nothing outside the folder is touched and a dangling link creates nothing.
TEST(FrameFile, ReplacesASymbolicLinkOfItsName) {
    for (const Writer& w : kWriters) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (dangling ? ", dangling link" : ", link"));
            QTemporaryDir dir;
            QTemporaryDir elsewhere;
            const QString target = elsewhere.filePath("precious");
            if (!dangling) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("keep me");
            }
            const QString path = dir.filePath(w.file);
            ASSERT_TRUE(QFile::link(target, path));
            QString error;
            ASSERT_TRUE(w.save(makeGreyFrame(), path, error)) << error.toStdString();
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_EQ(QImage(path).size(), QSize(752, 288));
            if (dangling) {
                EXPECT_FALSE(QFileInfo::exists(target)) << "the link's target is not created";
            } else {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), "keep me") << "the link's target is untouched";
            }
        }
    }
}

// The permission bits of a file, whoever runs the test.
QFileDevice::Permissions modeOf(const QString& path) {
    return QFileInfo(path).permissions() &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

TEST(FrameFile, ANewFileGetsTheUsualPermissionsAndAnOldOneKeepsItsOwn) {
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString error;
    const QString fresh = dir.filePath("Nocta_A0_1.bmp");
    ASSERT_TRUE(saveGreyBmp(makeGreyFrame(), fresh, error)) << error.toStdString();
    EXPECT_EQ(modeOf(fresh), modeOf(plain.fileName()));

    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(fresh, own));
    ASSERT_TRUE(saveGreyBmp(makeGreyFrame(), fresh, error)) << error.toStdString();
    EXPECT_EQ(modeOf(fresh), own);
}

// A write the system cuts short, as a full disk does, says the system's reason. The file size
// limit cuts a write in the same way (part of it written, then the system's error).
TEST(FrameFile, AWriteCutShortSaysWhy) {
    // Noise, so that no format packs the frame below the limit.
    QImage noise = makeGreyFrame();
    QRandomGenerator random(18);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, random.bounded(256u));
        }
    }
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 100'000;
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool saved = w.save(noise, dir.filePath(w.file), error);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << "no cut file and no temporary file";
    }
}

}  // namespace
}  // namespace nocta
