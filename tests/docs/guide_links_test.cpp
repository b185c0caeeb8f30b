// The README and the guides in doc/ link each other by file and heading: a heading renamed or
// a section moved must not leave a link that leads nowhere.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

const QDir kSource(QStringLiteral(NOCTA_SOURCE_DIR));

QString read(const QString& path) {
    QFile f(kSource.filePath(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The page's text without its fenced code, where a "#" or a "](" means something else.
QString prose(const QString& text) {
    QStringList out;
    bool fenced = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```"))) {
            fenced = !fenced;
        } else if (!fenced) {
            out << line;
        }
    }
    return out.join(QLatin1Char('\n'));
}

// The anchors a Markdown renderer gives the page's headings: lower case, punctuation dropped,
// blanks as hyphens.
std::set<QString> anchors(const QString& text) {
    std::set<QString> out;
    static const QRegularExpression heading(QStringLiteral("(?m)^#{1,6} (.+)$"));
    static const QRegularExpression punctuation(QStringLiteral("[^\\w\\- ]"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = heading.globalMatch(prose(text)); it.hasNext();) {
        QString a = it.next().captured(1).trimmed().toLower();
        a.remove(punctuation);
        out.insert(a.replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    return out;
}

TEST(Guides, EveryLinkLeadsToAFileAndHeadingThatExist) {
    QStringList pages{QStringLiteral("README.md")};
    for (const QString& guide : QDir(kSource.filePath(QStringLiteral("doc")))
                                    .entryList({QStringLiteral("*.md")}, QDir::Files)) {
        pages << QStringLiteral("doc/") + guide;
    }
    ASSERT_GE(pages.size(), 5);
    static const QRegularExpression link(QStringLiteral(R"(\]\(([^)\s]+)\))"));
    int links = 0;
    for (const QString& page : pages) {
        const QString text = read(page);
        ASSERT_FALSE(text.isEmpty()) << page.toStdString();
        for (auto it = link.globalMatch(prose(text)); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.contains(QLatin1String("://"))) {
                continue;
            }
            ++links;
            SCOPED_TRACE(page.toStdString() + ": " + target.toStdString());
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString anchor = target.section(QLatin1Char('#'), 1);
            const QString path =
                file.isEmpty() ? page : QDir::cleanPath(QFileInfo(page).path() + '/' + file);
            ASSERT_TRUE(QFile::exists(kSource.filePath(path))) << "no file " << path.toStdString();
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(anchors(read(path)).contains(anchor))
                    << "no heading #" << anchor.toStdString() << " in " << path.toStdString();
            }
        }
    }
    EXPECT_GT(links, 10);
}

}  // namespace
