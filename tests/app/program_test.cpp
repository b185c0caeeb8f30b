// The program around its windows: what it answers before any window system is needed, the folder
// it runs in, and Qt's own texts in Russian.
#include "app/program_options.h"
#include "app/qt_translation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace nocta {
namespace {

// --help and --version answer over ssh: no display and no platform named, where a window system
// could not even start.
TEST(Program, AnswersHelpAndVersionWithoutADisplay) {
    struct Row {
        QStringList args;
        int exitCode;
        const char* out;  // the start of standard output
        const char* err;  // a part of standard error
    };
    const Row rows[] = {
        {{"--help"}, 0, "Usage: nocta [--directory DIR]", ""},
        {{"--version"}, 0, "nocta " NOCTA_VERSION "\n", ""},
        {{"--directory"}, 2, "", "--directory needs a folder"},
        {{"--directory="}, 2, "", "--directory needs a folder"},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(NOCTA_EXE), row.args);
        ASSERT_TRUE(process.waitForFinished(30'000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), row.exitCode) << err.toStdString();
        const QString start = QString::fromUtf8(row.out);
        EXPECT_EQ(out.left(start.size()), start);
        EXPECT_TRUE(err.contains(QString::fromUtf8(row.err))) << err.toStdString();
    }
}

TEST(Program, RunsInTheFolderItIsGivenMakingItWhenMissing) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QFile(home.filePath("a-file")).open(QIODevice::WriteOnly));
    struct Row {
        QString directory;
        bool entered;
        QString path;  // the folder meant
    };
    const Row rows[] = {
        {"~/Nocta", true, home.filePath("Nocta")},
        {"~/Nocta", true, home.filePath("Nocta")},  // the second start finds it made
        {"", true, QString()},
        {home.filePath("deeper/and/deeper"), true, home.filePath("deeper/and/deeper")},
        {home.filePath("a-file"), false, home.filePath("a-file")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.directory.toStdString());
        QDir::setCurrent(home.path());
        QString path;
        EXPECT_EQ(enterDirectory(row.directory, path), row.entered);
        EXPECT_EQ(path, row.path);
        EXPECT_EQ(QDir::currentPath(), row.entered && !row.path.isEmpty() ? row.path : home.path());
    }
    EXPECT_TRUE(QFileInfo(home.filePath("a-file")).isFile()) << "left as it was";
    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
}

TEST(Program, QtsOwnButtonsSpeakRussian) {
    ASSERT_TRUE(installLanguage(*qApp, QStringLiteral("ru")));
    const QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

}  // namespace
}  // namespace nocta
