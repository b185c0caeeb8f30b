// Each program's exit statuses as its --help prints them from its table, against its manual page
// and the guide's table; and every option a command's --help lists is one its parser takes.
#include "support/cli_run.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace nocta::test {
namespace {

CliRun runProgram(const QString& exe, const QStringList& args) {
    QProcess process;
    process.start(exe, args);
    return finishCli(process, 30'000);
}

QString sourceFile(const QString& path) {
    QFile file(QStringLiteral(NOCTA_SOURCE_DIR "/") + path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Text as a reader sees it, whatever marked it up: roff's escapes and fonts, Markdown's
// backticks, line breaks and runs of blanks.
QString plain(QString text) {
    static const QRegularExpression fonts(QStringLiteral(R"(\\f[BIRP])"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    text.replace(fonts, QString())
        .replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QLatin1Char('`'), QString());
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

// The block of --help that begins with `heading`: each entry "  CODE  meaning" (the meaning
// wrapped onto indented lines) by its code.
std::map<int, QString> helpTable(const QString& help, const QString& heading) {
    std::map<int, QString> out;
    const qsizetype at = help.indexOf(heading);
    EXPECT_GE(at, 0) << "no " << heading.toStdString() << " in\n" << help.toStdString();
    if (at < 0) {
        return out;
    }
    static const QRegularExpression entry(QStringLiteral(R"(^  (\d+)\s+(\S.*)$)"));
    int code = -1;
    for (const QString& line : help.mid(at).split(QLatin1Char('\n')).mid(1)) {
        if (!line.startsWith(QLatin1Char(' '))) {
            break;
        }
        if (const auto m = entry.match(line); m.hasMatch()) {
            code = m.captured(1).toInt();
            out[code] = m.captured(2);
        } else if (code >= 0) {
            out[code] += QLatin1Char(' ') + line.trimmed();
        }
    }
    return out;
}

// A manual page's section `name`, from its .SH to the next.
QString manSection(const QString& page, const QString& name) {
    const qsizetype at = page.indexOf(QStringLiteral("\n.SH ") + name);
    EXPECT_GE(at, 0) << name.toStdString();
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), at + 1);
    return page.mid(at, end < 0 ? -1 : end - at) + QLatin1Char('\n');
}

// The manual page's entries ".TP / .B CODE / meaning" of `section`, by code, up to a .SS.
std::map<int, QString> manTable(const QString& section) {
    std::map<int, QString> out;
    static const QRegularExpression entry(
        QStringLiteral(R"(\.TP\n\.B (\d+)\n((?:[^.\n][^\n]*\n)+))"));
    const qsizetype sub = section.indexOf(QStringLiteral("\n.SS "));
    const QString statuses = sub < 0 ? section : section.left(sub + 1);
    for (auto it = entry.globalMatch(statuses); it.hasNext();) {
        const auto m = it.next();
        out[m.captured(1).toInt()] = plain(m.captured(2));
    }
    return out;
}

template <typename Table>
std::vector<int> codesOf(const Table& table) {
    std::vector<int> out;
    for (const auto& [code, text] : table) {
        out.push_back(code);
    }
    return out;
}

// The programs' own tables, and the manual pages that must say the same.
TEST(HelpTables, ManualPagesGiveEachProgramsExitStatusesAsItsHelpDoes) {
    struct Program {
        const char* exe;
        const char* page;
    };
    const Program programs[] = {
        {NOCTA_CLI_EXE, "packaging/man/nocta-cli.1.in"},
        {NOCTAD_EXE, "packaging/man/noctad.8.in"},
        {NOCTA_CAMSIM_EXE, "packaging/man/nocta-camsim.1.in"},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.page);
        const CliRun help = runProgram(QString::fromUtf8(p.exe), {QStringLiteral("--help")});
        ASSERT_EQ(help.exitCode, 0) << help;
        const auto table = helpTable(help.out, QStringLiteral("Exit status:"));
        ASSERT_GE(table.size(), 3u);
        const auto page = manTable(
            manSection(sourceFile(QString::fromUtf8(p.page)), QStringLiteral("EXIT STATUS")));
        EXPECT_EQ(codesOf(page), codesOf(table));
        for (const auto& [code, meaning] : table) {
            const auto it = page.find(code);
            EXPECT_TRUE(it != page.end() && it->second == plain(meaning))
                << code << ": --help says \"" << plain(meaning).toStdString() << "\"\n the page: \""
                << (it != page.end() ? it->second.toStdString() : "") << "\"";
        }
    }
}

TEST(HelpTables, TheToolsGuideGivesItsExitStatusesAsItsHelpDoes) {
    const CliRun help = runProgram(QStringLiteral(NOCTA_CLI_EXE), {QStringLiteral("--help")});
    const auto table = helpTable(help.out, QStringLiteral("Exit status:"));
    const QString readme = sourceFile(QStringLiteral("doc/tool.md"));
    std::map<int, QString> rows;
    static const QRegularExpression row(QStringLiteral(R"(^\| (\d+) \| ([^|]+) \|$)"),
                                        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(readme); it.hasNext();) {
        const auto m = it.next();
        rows[m.captured(1).toInt()] = plain(m.captured(2));
    }
    EXPECT_EQ(codesOf(rows), codesOf(table));
    for (const auto& [code, meaning] : table) {
        EXPECT_EQ(rows[code], plain(meaning)) << code;
    }
}

// check answers with the plugin's states, each said for the three ways it checks; its --help
// gives those states and not the tool's table.
TEST(HelpTables, CheckGivesThePluginsStatesOnly) {
    const CliRun help = runProgram(QStringLiteral(NOCTA_CLI_EXE),
                                   {QStringLiteral("check"), QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0) << help;
    EXPECT_FALSE(help.out.contains(QStringLiteral("\nExit status:\n"))) << help;
    EXPECT_FALSE(help.out.contains(QStringLiteral("130"))) << "the tool's table" << help;

    struct State {
        QString word;
        QStringList when;  // on a port, --picture, --service
    };
    std::map<int, State> states;
    const QString heading = QStringLiteral("Exit status, the plugin's state");
    ASSERT_TRUE(help.out.contains(heading)) << help;
    static const QRegularExpression stateLine(QStringLiteral(R"(^  ([0-3]) ([A-Z]+)$)"));
    static const QRegularExpression whenLine(QStringLiteral(R"(^    [^:]+:  (.*)$)"));
    int state = -1;
    for (const QString& line : help.out.mid(help.out.indexOf(heading)).split('\n').mid(1)) {
        if (!line.startsWith(QLatin1Char(' '))) {
            break;
        }
        if (const auto m = stateLine.match(line); m.hasMatch()) {
            state = m.captured(1).toInt();
            states[state].word = m.captured(2);
        } else if (const auto w = whenLine.match(line); w.hasMatch()) {
            states[state].when << w.captured(1);
        } else if (!states[state].when.isEmpty()) {
            states[state].when.last() += QLatin1Char(' ') + line.trimmed();
        }
    }
    ASSERT_EQ(codesOf(states), (std::vector<int>{0, 1, 2, 3}));

    const QString readme = sourceFile(QStringLiteral("doc/site.md"));
    static const QRegularExpression row(
        QStringLiteral(R"(^\| ([0-3]) \| ([A-Z]+) \| ([^|]+) \| ([^|]+) \| ([^|]+) \|$)"),
        QRegularExpression::MultilineOption);
    std::map<int, QStringList> rows;
    for (auto it = row.globalMatch(readme); it.hasNext();) {
        const auto m = it.next();
        rows[m.captured(1).toInt()] = {m.captured(2), plain(m.captured(3)), plain(m.captured(4)),
                                       plain(m.captured(5))};
    }
    const QString page = plain(manSection(
        sourceFile(QStringLiteral("packaging/man/nocta-cli.1.in")), QStringLiteral("EXIT STATUS")));
    for (const auto& [code, s] : states) {
        SCOPED_TRACE(code);
        ASSERT_EQ(s.when.size(), 3) << help;
        const QStringList expected{s.word, plain(s.when[0]), plain(s.when[1]), plain(s.when[2])};
        EXPECT_EQ(rows[code], expected) << "doc/site.md's row";
        EXPECT_TRUE(page.contains(QStringLiteral(".B %1 %2").arg(code).arg(s.word)))
            << page.toStdString();
        for (const QString& when : s.when) {
            EXPECT_TRUE(page.contains(plain(when))) << "nocta-cli(1) lacks: " << when.toStdString();
        }
    }
}

// Every option a command's help lists (its own and the line options) is taken by its parser: a
// documented option refused as unknown is a fault a user meets first.
TEST(HelpTables, EveryOptionTheHelpListsIsTaken) {
    static const QRegularExpression listed(
        QStringLiteral(R"(^  (--[a-z0-9-]+)( [A-Z][A-Za-z0-9.|]*)?(?: |$))"),
        QRegularExpression::MultilineOption);
    for (const char* command : {"readback", "send", "grab", "loopback", "scan", "set-speed",
                                "profile", "probe", "check", "picture"}) {
        SCOPED_TRACE(command);
        const CliRun help = runProgram(QStringLiteral(NOCTA_CLI_EXE),
                                       {QString::fromLatin1(command), QStringLiteral("--help")});
        ASSERT_EQ(help.exitCode, 0) << help;
        int options = 0;
        for (auto it = listed.globalMatch(help.out); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(1) == QLatin1String("--help")) {
                continue;
            }
            ++options;
            // With --help first nothing runs; an option the parser does not take is refused.
            // (The line options' values are read before the help: theirs must be right.)
            const QString value = m.captured(1) == QLatin1String("--speed") ? "=9600" : "=1";
            const QString option = m.captured(1) + (m.captured(2).isEmpty() ? "" : value);
            const CliRun r =
                runProgram(QStringLiteral(NOCTA_CLI_EXE),
                           {QString::fromLatin1(command), QStringLiteral("--help"), option});
            EXPECT_EQ(r.exitCode, 0) << option.toStdString() << "\n" << r;
        }
        EXPECT_GE(options, 6) << "the line options at least";
    }
}

}  // namespace
}  // namespace nocta::test
