// nocta-cli's output files against what already has their names: a pipe or a device is refused
// before anything goes on the line, a symbolic link is replaced (never written through), and a
// second series never writes over the first.
#include "cli_fixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace nocta::test {
namespace {

// Runs the commands that write files in a test folder where the output name is already taken, then
// checks the exit code, what the name has become and whether the camera heard anything. The
// helpers take names relative to that folder: put plants bytes before a run, contents and kind
// look at the result after it. One test walks a table of obstacles for two commands, and the other
// runs the same series twice.
class FileCli : public Cli {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QByteArray contents(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void put(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // lstat looks at the name itself, so a link still in place gives S_IFLNK and fails a case that
    // expects S_IFREG. Zero means nothing has the name.
    mode_t kind(const QString& name) const {
        struct stat st {};
        return ::lstat(QFile::encodeName(path(name)).constData(), &st) == 0 ? st.st_mode & S_IFMT
                                                                            : 0;
    }
};

// grab FILE and profile save FILE take one rule for whatever has the name.
TEST_F(FileCli, WhatHasTheNameIsReplacedOnlyWhenItIsAFileOrALink) {
    auto& camera = startCamera();
    enum class Before { Fifo, LinkToFile, DanglingLink, DeviceNode };
    struct Case {
        const char* name;
        Before before;
        int exitCode;
        mode_t after;  // what the name is afterwards
    };
    const Case cases[] = {
        {"a pipe", Before::Fifo, 9, S_IFIFO},
        {"a device node", Before::DeviceNode, 9, S_IFCHR},
        {"a link to a file", Before::LinkToFile, 0, S_IFREG},
        {"a dangling link", Before::DanglingLink, 0, S_IFREG},
    };
    for (const QStringList& command : {QStringList{"grab"}, QStringList{"profile", "save"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command.join(' ').toStdString() + ", " + c.name);
            const QString name =
                command[0] == "grab" ? QStringLiteral("out.bmp") : QStringLiteral("out.json");
            // Each case starts with both names free, or mkfifo, mknod and link would fail on what
            // the last case left. Removing a link takes away the link and not its target, so the
            // target is removed by itself; left over from the link-to-file case, it would keep the
            // next link from dangling.
            QFile::remove(path(name));
            QFile::remove(path("target"));
            switch (c.before) {
                case Before::Fifo:
                    ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
                    break;
                case Before::DeviceNode:
                    if (::geteuid() != 0) {
                        // Goes on to the next case of the loop, not just out of the switch.
                        continue;  // only root makes one, and only root could replace it
                    }
                    // The same device as /dev/full, in the test's own folder.
                    ASSERT_EQ(::mknod(QFile::encodeName(path(name)).constData(), S_IFCHR | 0666,
                                      makedev(1, 7)),
                              0);
                    break;
                case Before::LinkToFile:
                    put("target", "theirs");
                    ASSERT_TRUE(QFile::link(path("target"), path(name)));
                    break;
                case Before::DanglingLink:
                    ASSERT_TRUE(QFile::link(path("target"), path(name)));
                    break;
            }
            // The camera is shared by all the cases, so bytes from an earlier run that succeeded
            // would otherwise count against a refusal.
            camera.clearRecords();
            const CliRun r = run(command + QStringList{name});
            EXPECT_EQ(r.exitCode, c.exitCode) << r;
            EXPECT_EQ(kind(name), c.after);
            if (c.exitCode != 0) {
                EXPECT_TRUE(r.err.contains("Not a regular file")) << r;
                EXPECT_TRUE(camera.received().empty()) << "refused before the line";
            }
            if (c.before == Before::LinkToFile) {
                EXPECT_EQ(contents("target"), "theirs") << "the link's target is left alone";
            }
            if (c.before == Before::DanglingLink) {
                EXPECT_FALSE(QFile::exists(path("target"))) << "no target created";
            }
        }
    }
}

// The first run leaves night_1.png and night_2.png, so the second has to find a free name for each
// frame: night_1-2.png and night_2-2.png.
TEST_F(FileCli, SecondSeriesTakesFreeNamesAndKeepsTheFirst) {
    startCamera();
    const QStringList args{"grab", "night.png", "--count", "2", "--every", "0"};
    ASSERT_EQ(run(args).exitCode, 0);
    const QByteArray first = contents("night_1.png");
    // Bytes that no grab would write, so any write to this name by the second run shows.
    put("night_2.png", "kept");
    const CliRun again = run(args);
    ASSERT_EQ(again.exitCode, 0) << again;
    EXPECT_TRUE(again.out.startsWith("night_1-2.png: 288 of 288 rows")) << again;
    EXPECT_EQ(contents("night_1.png"), first);
    EXPECT_EQ(contents("night_2.png"), "kept");
    EXPECT_TRUE(QFile::exists(path("night_2-2.png")));
    // The suffix stops at the first free number, so frame 1 takes -2 and -3 stays unused.
    EXPECT_FALSE(QFile::exists(path("night_1-3.png")));
}

}  // namespace
}  // namespace nocta::test
