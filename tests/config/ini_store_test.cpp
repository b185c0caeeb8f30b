// Nocta.ini as the store reads and saves it: every byte the panel does not own survives a save,
// and a file that cannot be read or written is never replaced by something less.
#include "config/ini_setup_store.h"
#include "config/profile_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace nocta {
namespace {

enum class Kind {
    Missing,
    Text,            // a regular file holding `before`
    LinkToText,      // Nocta.ini a symbolic link to a regular file holding `before`
    Directory,       // a directory in the file's place
    UnreadableFile,  // a link to a file that opens but whose reads fail (EIO)
    FullDisk,        // a regular file holding `before`, on a "disk" with 1 KiB left
};

struct IniCase {
    const char* name;
    Kind kind;
    QByteArray before;
    // What the load gives.
    bool loads;
    const char* port;
    const char* speed;
    int rs485;
    const char* com1;  // the device COM1 stands for after the load
    // What the save of Port=COM5, Speed=9600, RS485=0 leaves; `after` empty: the file untouched.
    bool saves;
    QByteArray after;
};

// The bytes of a literal, NUL bytes included.
template <std::size_t N>
QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// A 3 KiB file that the full disk cannot take again.
QByteArray largeFile() {
    QByteArray text = "[Setup]\nPort=COM2\nSpeed=57600\nRS485=1\n";
    for (int i = 0; i < 60; ++i) {
        text += "; the operator's notes, line " + QByteArray::number(i) + " ..................\n";
    }
    return text;
}

// Lets the process write files no longer than `bytes`, as a nearly full disk would; a longer
// write fails (EFBIG) instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// A file of `size` bytes: [Ports] and [Setup] first, then blank lines.
QByteArray blankLinesTo(qint64 size) {
    QByteArray text = "[Ports]\nCOM1=/dev/ttyUSB3\n[Setup]\nPort=COM2\nSpeed=9600\nRS485=1\n";
    text.append(size - text.size(), '\n');
    return text;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(IniSetupStore, LoadAndSaveKeepWhatThePanelDoesNotOwn) {
    const IniCase cases[] = {
        {"missing file",
         Kind::Missing,
         {},
         true,
         "COM1",
         "9600",
         1,
         "/dev/ttyS0",
         true,
         "[Setup]\nPort=COM5\nSpeed=9600\nRS485=0\n"},
        {"comments, unknown lines, blank lines and CRLF kept byte for byte", Kind::Text,
         "; where the cameras are\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\nnot a key at all\r\n\r\n"
         "[Setup]\r\n  Port = COM3  \r\n# note\r\nSpeed=115200\r\n\r\n\r\n[Other]\r\nx=1\r\n",
         true, "COM3", "115200", 0, "/dev/ttyS0", true,
         "; where the cameras are\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\nnot a key at all\r\n\r\n"
         "[Setup]\r\n  Port = COM5  \r\n# note\r\nSpeed=9600\r\nRS485=0\r\n\r\n\r\n[Other]\r\n"
         "x=1\r\n"},
        {"NUL byte and no final line break", Kind::Text,
         raw("[Setup]\nPort=COM2\n\0 after a NUL\nSpeed=57600"), true, "COM2", "57600", 0,
         "/dev/ttyS0", true, raw("[Setup]\nPort=COM5\n\0 after a NUL\nSpeed=9600\nRS485=0")},
        {"duplicated keys and sections: the first counts and is the one written", Kind::Text,
         "[Setup]\nPort=COM2\nport=COM3\n[setup]\nSpeed=57600\nSpeed=115200\nRS485=1\nRS485=0\n",
         true, "COM2", "57600", 1, "/dev/ttyS0", true,
         "[Setup]\nPort=COM5\nport=COM3\n[setup]\nSpeed=9600\nSpeed=115200\nRS485=0\nRS485=0\n"},
        {"no Setup section", Kind::Text, "[Ports]\nCOM1=/dev/ttyUSB1", true, "", "", 0,
         "/dev/ttyUSB1", true,
         "[Ports]\nCOM1=/dev/ttyUSB1\n[Setup]\nPort=COM5\nSpeed=9600\nRS485=0\n"},
        // An editor's UTF-8 byte-order mark before the first section neither hides that section
        // nor is lost.
        {"byte-order mark before [Ports]", Kind::Text,
         "\xEF\xBB\xBF[Ports]\nCOM1=/dev/ttyUSB1\n[Setup]\nPort=COM2\n", true, "COM2", "", 0,
         "/dev/ttyUSB1", true,
         "\xEF\xBB\xBF[Ports]\nCOM1=/dev/ttyUSB1\n[Setup]\nPort=COM5\nSpeed=9600\nRS485=0\n"},
        {"byte-order mark before [Setup]", Kind::Text,
         "\xEF\xBB\xBF[Setup]\r\nPort=COM3\r\nRS485=1\r\n", true, "COM3", "", 1, "/dev/ttyS0", true,
         "\xEF\xBB\xBF[Setup]\r\nPort=COM5\r\nRS485=0\r\nSpeed=9600\r\n"},
        {"nothing but a byte-order mark", Kind::Text, "\xEF\xBB\xBF", true, "", "", 0, "/dev/ttyS0",
         true, "\xEF\xBB\xBF[Setup]\nPort=COM5\nSpeed=9600\nRS485=0\n"},
        // Lines that end in a CR alone are lines, and the lines added end the same way.
        {"CR line ends", Kind::Text, "; cameras\r[Ports]\rCOM1=/dev/ttyUSB2\r", true, "", "", 0,
         "/dev/ttyUSB2", true,
         "; cameras\r[Ports]\rCOM1=/dev/ttyUSB2\r[Setup]\rPort=COM5\rSpeed=9600\rRS485=0\r"},
        {"CR line ends, Setup present, no final line break", Kind::Text,
         "[Setup]\rPort=COM4\rSpeed=57600", true, "COM4", "57600", 0, "/dev/ttyS0", true,
         "[Setup]\rPort=COM5\rSpeed=9600\rRS485=0"},
        {"symbolic link written through to its target", Kind::LinkToText, "[Setup]\nPort=COM4\n",
         true, "COM4", "", 0, "/dev/ttyS0", true, "[Setup]\nPort=COM5\nSpeed=9600\nRS485=0\n"},
        {"directory", Kind::Directory, {}, false, "COM1", "9600", 1, "/dev/ttyS0", false, {}},
        {"unreadable file",
         Kind::UnreadableFile,
         {},
         false,
         "COM1",
         "9600",
         1,
         "/dev/ttyS0",
         false,
         {}},
        {"full disk",
         Kind::FullDisk,
         largeFile(),
         true,
         "COM2",
         "57600",
         1,
         "/dev/ttyS0",
         false,
         {}},
        // Larger than any settings file: not read at all, so never written over either.
        {"one byte over the size bound",
         Kind::Text,
         blankLinesTo(kMaxProfileBytes + 1),
         false,
         "COM1",
         "9600",
         1,
         "/dev/ttyS0",
         false,
         {}},
        {"at the size bound", Kind::Text, blankLinesTo(kMaxProfileBytes), true, "COM2", "9600", 1,
         "/dev/ttyUSB3", true,
         blankLinesTo(kMaxProfileBytes).replace("RS485=1", "RS485=0").replace("COM2", "COM5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("Nocta.ini");
        const QString target = dir.filePath("elsewhere.ini");
        switch (c.kind) {
            case Kind::Missing:
                break;
            case Kind::Text:
            case Kind::FullDisk:
                writeFile(path, c.before);
                break;
            case Kind::LinkToText:
                writeFile(target, c.before);
                ASSERT_TRUE(QFile::link(target, path));
                break;
            case Kind::Directory:
                ASSERT_TRUE(QDir().mkdir(path));
                break;
            case Kind::UnreadableFile:
                // Opens as a regular file, and every read of it fails.
                ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
                break;
        }

        IniSetupStore store(path);
        TSetup setup;
        QString error;
        EXPECT_EQ(store.load(setup, error), c.loads) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.loads);
        EXPECT_EQ(setup.Port, c.port);
        EXPECT_EQ(setup.Speed, c.speed);
        EXPECT_EQ(setup.RS485, c.rs485);
        EXPECT_EQ(store.portNames().devicePath(QStringLiteral("COM1")), c.com1);

        const TSetup next{QStringLiteral("COM5"), QStringLiteral("9600"), 0};
        error.clear();
        bool saved = false;
        if (c.kind == Kind::FullDisk) {
            const FileSizeLimit nearlyFull(1024);
            saved = store.save(next, error);
        } else {
            saved = store.save(next, error);
        }
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(error.isEmpty(), c.saves) << error.toStdString();

        switch (c.kind) {
            case Kind::Directory:
                EXPECT_TRUE(QFileInfo(path).isDir());
                break;
            case Kind::UnreadableFile:
                EXPECT_EQ(QFileInfo(path).symLinkTarget(), "/proc/self/mem");
                break;
            case Kind::LinkToText:
                EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link stays a link";
                EXPECT_EQ(contents(target), c.after);
                break;
            default:
                EXPECT_EQ(contents(path), c.saves ? c.after : c.before);
                break;
        }
        // An atomic write leaves no temporary file behind, saved or not.
        const auto left =
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
        EXPECT_EQ(left.size(), c.kind == Kind::LinkToText ? 2 : 1) << left.join(' ').toStdString();
    }
}

TEST(IniSetupStore, PortsMapTakesTheFirstOfDuplicatedNames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nocta.ini");
    writeFile(path, "[ports]\ncom2=/dev/first\nCOM2=/dev/second\n; COM3=/dev/comment\n");
    const PortNames names = IniSetupStore(path).portNames();
    EXPECT_EQ(names.devicePath(QStringLiteral("COM2")), "/dev/first");
    EXPECT_EQ(names.paths().size(), 1u) << "a comment is no port";
}

}  // namespace
}  // namespace nocta
