// noctad --new-token NAME, as the package's installation and an administrator run it.
#include "support/cli_run.h"

#include <QProcess>
#include <QRegularExpression>

#include <set>

namespace nocta::test {
namespace {

// Runs the noctad executable as a separate process with --new-token and checks its exit status and
// both output streams. The option goes ahead of the caller's arguments, so an empty list runs it
// with no name at all.
CliRun newToken(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(NOCTAD_EXE), QStringList{QStringLiteral("--new-token")} + args);
    return finishCli(process, 30'000);
}

TEST(NewToken, PrintsTheNameAndThirtyTwoRandomBytesInBase64url) {
    std::set<QString> tokens;
    for (const char* name : {"admin", "ops-1", "Grafana_2", "x"}) {
        const CliRun run = newToken({QString::fromLatin1(name)});
        ASSERT_EQ(run.exitCode, 0) << run;
        const auto match =
            QRegularExpression(QStringLiteral("^(\\S+) ([A-Za-z0-9_-]+)\n$")).match(run.out);
        ASSERT_TRUE(match.hasMatch()) << run;
        EXPECT_EQ(match.captured(1), QString::fromLatin1(name));
        const QByteArray token = match.captured(2).toLatin1();
        // Base64 carries six bits per character: 32 bytes are 256 bits, which take 42 full
        // characters and one more for the last four bits. The 43 leaves no room for '=' padding.
        EXPECT_EQ(token.size(), 43) << run;
        // Without the abort flag Qt skips invalid characters, and a damaged token could still
        // decode.
        const auto decoded = QByteArray::fromBase64Encoding(
            token, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded) << run;
        EXPECT_EQ(decoded.decoded.size(), 32);
        tokens.insert(match.captured(2));
        EXPECT_TRUE(run.err.isEmpty()) << run;
    }
    EXPECT_EQ(tokens.size(), 4u) << "a token came twice";
}

// A name the token file could not hold, or no name, is refused before any token is made.
TEST(NewToken, RefusesABadNameWithStatusTwo) {
    // No argument and an empty argument are separate cases, and a good name followed by a second
    // argument is refused as well.
    const std::vector<QStringList> cases = {
        {},
        {QString()},
        {QStringLiteral("two words")},
        {QStringLiteral("admin"), QStringLiteral("extra")},
        {QStringLiteral("a:b")},
        {QStringLiteral("a/b")},
        {QStringLiteral("tab\tname")},
        {QStringLiteral("line\nbreak")},
        {QStringLiteral("café")},
        {QStringLiteral("имя")},
    };
    for (const QStringList& args : cases) {
        const CliRun run = newToken(args);
        EXPECT_EQ(run.exitCode, 2) << args.join('|').toStdString() << "\n" << run;
        EXPECT_TRUE(run.out.isEmpty()) << run;
        EXPECT_TRUE(run.err.contains(QStringLiteral("--new-token"))) << run;
    }
}

}  // namespace
}  // namespace nocta::test
