// A series' frame files: their names, and that nothing already in the folder is written over.
#include "capture/series_file.h"
#include "capture/bmp_file.h"
#include "capture/frame_image.h"
#include "files/atomic_file.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace nocta {
namespace {

using test::fileBytes;
using test::putFile;

TEST(SeriesFile, NameCarriesAddressDateTimeAndNumber) {
    const QDateTime at(QDate(2026, 12, 6), QTime(21, 7, 9));
    // The number is filled out to four digits, and a longer one such as 12345 stays whole. Hour,
    // minute and second have two digits each, joined by dashes, since a colon is not allowed in
    // Windows file names.
    EXPECT_EQ(seriesFrameStem(5, at, 1).toStdString(), "Nocta_A5_2026-12-06_21-07-09_0001");
    EXPECT_EQ(seriesFrameStem(255, at, 12345).toStdString(),
              "Nocta_A255_2026-12-06_21-07-09_12345");
}

TEST(SeriesFile, WhateverHasTheNameKeepsIt) {
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> occupy;  // puts something at the path
    };
    const Case cases[] = {
        {"a file", [](const QString& p) { return putFile(p, "theirs"); }},
        {"a folder", [](const QString& p) { return QDir().mkdir(p); }},
        {"a dangling link", [](const QString& p) { return QFile::link(p + ".gone", p); }},
    };
    const QByteArray bytes = "new frame";
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Nocta_A0_x.bmp");
        QString error;
        ASSERT_EQ(writeNewFile(path, bytes, error), NewFile::Written) << error.toStdString();
        EXPECT_EQ(fileBytes(path), bytes);
        // The second write meets the file of the first one; the bytes read afterwards show that it
        // was refused before anything was changed.
        EXPECT_EQ(writeNewFile(path, "again", error), NewFile::NameTaken);
        EXPECT_EQ(fileBytes(path), bytes);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Nocta_A0_x.bmp");
        ASSERT_TRUE(c.occupy(path));
        QString error;
        EXPECT_EQ(writeNewFile(path, bytes, error), NewFile::NameTaken);
        // A plain open for writing would go through the link and create its target, putting the
        // frame under a name nobody asked for.
        EXPECT_FALSE(QFile::exists(path + ".gone")) << "the link is not followed";
        EXPECT_EQ(QDir(dir.path())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                      .size(),
                  1)
            << "no file left behind";
    }
}

TEST(SeriesFile, TakenNamesGetTheNextFreeSuffix) {
    const QString stem = "Nocta_A0_2026-12-06_21-07-09_0001";
    struct Case {
        const char* name;
        QStringList taken;
        QString expected;
    };
    const Case cases[] = {
        {"a free name", {}, stem + ".bmp"},
        {"a taken name gets -2 first", {stem + ".bmp"}, stem + "-2.bmp"},
        {"then -3", {stem + ".bmp", stem + "-2.bmp"}, stem + "-3.bmp"},
    };
    const QImage frame = makeGreyFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const QString& name : c.taken) {
            // Each occupying file holds its own name as content, so the check after saving notices
            // one that was overwritten or swapped with another.
            ASSERT_TRUE(putFile(dir.filePath(name), name.toUtf8()));
        }
        QString savedAs;
        QString error;
        ASSERT_TRUE(saveSeriesFrame(frame, dir.path(), stem, savedAs, error))
            << error.toStdString();
        EXPECT_EQ(savedAs, dir.filePath(c.expected));
        EXPECT_EQ(fileBytes(savedAs), encodeGreyBmp(frame));
        for (const QString& name : c.taken) {
            EXPECT_EQ(fileBytes(dir.filePath(name)), name.toUtf8()) << "left as it was";
        }
    }
}

TEST(SeriesFile, FolderThatTakesNoFilesIsToldAndLeftEmpty) {
    QTemporaryDir dir;
    // A plain file in the folder's place refuses new files whoever runs the test; a folder without
    // write permission would not stop root.
    const QString notAFolder = dir.filePath("plain");
    ASSERT_TRUE(putFile(notAFolder, "x"));
    QString error;
    EXPECT_FALSE(folderTakesFiles(notAFolder, error));
    EXPECT_FALSE(error.isEmpty());
    QString savedAs;
    // Cleared so that the text checked next can come from saveSeriesFrame alone.
    error.clear();
    EXPECT_FALSE(saveSeriesFrame(makeGreyFrame(), notAFolder, "Nocta_A0_x", savedAs, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(folderTakesFiles(dir.path(), error));
    // The one entry is `plain`. Hidden files are listed too, so a probe file with a leading dot
    // would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "the probe went";
}

}  // namespace
}  // namespace nocta
