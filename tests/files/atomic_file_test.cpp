// The one whole-file writer: what it does with whatever already has the file's name, under each
// rule for symbolic links.
#include "files/atomic_file.h"
#include "support/fifo_watch.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace nocta {
namespace {

using test::fileBytes;
using test::putFile;

bool isFifo(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// What a regular file at `path` (a link followed) holds; anything else is not read, since reading
// a pipe would wait for a writer.
QByteArray regularBytes(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return "(not a regular file)";
    }
    return fileBytes(path);
}

// What stands at "name" in the folder before the write; "target" is what a link points to.
enum class Before { Nothing, File, LinkToFile, DanglingLink, Fifo, LinkToFifo, Folder };

struct Case {
    const char* name;
    Before before;
    LinkRule rule;
    bool written;
    // After the write: whether "name" is a link still, and what "target" holds ("-" for nothing).
    bool nameIsLink;
    const char* targetHolds;
};

TEST(AtomicFile, WhatHasTheNameIsReplacedWrittenThroughOrLeftAlone) {
    constexpr LinkRule through = LinkRule::WriteThrough;
    constexpr LinkRule replace = LinkRule::Replace;
    const Case cases[] = {
        {"a new name", Before::Nothing, replace, true, false, "-"},
        {"a file", Before::File, replace, true, false, "-"},
        {"a link, replaced", Before::LinkToFile, replace, true, false, "theirs"},
        {"a link, written through", Before::LinkToFile, through, true, true, "new"},
        {"a dangling link, replaced", Before::DanglingLink, replace, true, false, "-"},
        {"a dangling link creates its target", Before::DanglingLink, through, true, true, "new"},
        {"a pipe", Before::Fifo, replace, false, false, "-"},
        {"a pipe, through", Before::Fifo, through, false, false, "-"},
        {"a link to a pipe, written through", Before::LinkToFifo, through, false, true, "fifo"},
        {"a link to a pipe, replaced", Before::LinkToFifo, replace, true, false, "fifo"},
        {"a folder", Before::Folder, replace, false, false, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString name = dir.filePath("name");
        const QString target = dir.filePath("target");
        switch (c.before) {
            case Before::Nothing:
                break;
            case Before::File:
                ASSERT_TRUE(putFile(name, "old"));
                break;
            case Before::LinkToFile:
                ASSERT_TRUE(putFile(target, "theirs"));
                ASSERT_TRUE(QFile::link(target, name));
                break;
            case Before::DanglingLink:
                ASSERT_TRUE(QFile::link(target, name));
                break;
            case Before::Fifo:
                ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
                break;
            case Before::LinkToFifo:
                ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
                ASSERT_TRUE(QFile::link(target, name));
                break;
            case Before::Folder:
                ASSERT_TRUE(QDir().mkdir(name));
                break;
        }
        QString error;
        bool written = false;
        {
            // A writer that opened the pipe would wait there for a reader: bounded here.
            const std::optional<test::FifoWatch> watch =
                c.before == Before::Fifo         ? std::optional<test::FifoWatch>(name)
                : c.before == Before::LinkToFifo ? std::optional<test::FifoWatch>(target)
                                                 : std::nullopt;
            written = writeWholeFile(name, "new", c.rule, error);
            EXPECT_FALSE(watch && watch->fired()) << "the pipe was opened";
        }
        EXPECT_EQ(written, c.written) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.written) << "a refusal says why";
        EXPECT_EQ(QFileInfo(name).isSymLink(), c.nameIsLink);
        const QByteArray targetHolds = c.targetHolds;
        if (targetHolds == "-") {
            EXPECT_FALSE(QFileInfo::exists(target) || QFileInfo(target).isSymLink());
        } else if (targetHolds == "fifo") {
            EXPECT_TRUE(isFifo(target)) << "left as it was";
        } else {
            EXPECT_EQ(regularBytes(target), targetHolds);
        }
        if (c.before == Before::Fifo) {
            EXPECT_TRUE(isFifo(name)) << "left as it was";
            EXPECT_NE(error.indexOf("Not a regular file"), -1) << error.toStdString();
        }
        if (c.written && !c.nameIsLink) {
            EXPECT_EQ(regularBytes(name), "new");
        }
        EXPECT_EQ(QDir(dir.path())
                      .entryList(QDir::Hidden | QDir::Files | QDir::System)
                      .filter(QStringLiteral(".name.")),
                  QStringList())
            << "no temporary file left behind";
    }
}

TEST(AtomicFile, ExistingFileKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString name = dir.filePath("name");
    ASSERT_TRUE(putFile(name, "old"));
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(name, mode));
    QString error;
    ASSERT_TRUE(writeWholeFile(name, "new", LinkRule::Replace, error)) << error.toStdString();
    // Owner, group and others; not the bits Qt adds for the user running the test.
    EXPECT_EQ(QFile::permissions(name) & 0x7077, mode);
}

// As root a rename would replace even a device node (it did replace /dev/full). The node is made
// in a folder of the test's own, so that a writer with this fault harms no system device.
TEST(AtomicFile, DeviceNodeIsRefusedAndLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root makes and could replace a device node";
    }
    QTemporaryDir dir;
    const QString node = dir.filePath("full");
    // The same device as /dev/full.
    ASSERT_EQ(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
    for (const LinkRule rule : {LinkRule::Replace, LinkRule::WriteThrough}) {
        QString error;
        EXPECT_FALSE(writeWholeFile(node, "new", rule, error));
        EXPECT_NE(error.indexOf("Not a regular file"), -1) << error.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "still the device";
        EXPECT_EQ(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"full"});
    }
}

}  // namespace
}  // namespace nocta
