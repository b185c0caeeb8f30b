/*
 * Turns a token file into names with SHA-256 hashes, and later finds whose hash a presented token
 * has. Parsing is all or nothing: the first bad line gives a message and no tokens. Since it
 * refuses repeated tokens, a lookup in its result matches one holder at most.
 */
#include "service/api_tokens.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <set>

namespace nocta {

bool isTokenName(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return form.match(name).hasMatch();
}

std::variant<std::vector<ApiToken>, QString> parseTokenFile(const QByteArray& bytes) {
    std::vector<ApiToken> out;
    std::set<QString> names;
    std::set<QByteArray> hashes;
    int number = 0;
    int bareLine = 0;  // a line that holds a token without a name
    for (const QByteArray& raw : bytes.split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        // simplified() turns runs of spaces and tabs into one space, so names and tokens may be
        // lined up in columns. The line is not empty here, so there is at least one word.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() > 2) {
            return QStringLiteral("line %1 is not NAME TOKEN").arg(number);
        }
        const QString name =
            words.size() == 1 ? QStringLiteral("token") : QString::fromUtf8(words[0]);
        QByteArray token = words.back();
        bareLine = words.size() == 1 ? number : bareLine;
        if (!isTokenName(name)) {
            return QStringLiteral("line %1: the name is not letters, digits, '-' and '_'")
                .arg(number);
        }
        if (!names.insert(name).second) {
            return QStringLiteral("line %1: the name %2 is given twice").arg(number).arg(name);
        }
        if (!hashes.insert(QCryptographicHash::hash(token, QCryptographicHash::Sha256)).second) {
            return QStringLiteral(
                       "line %1: a token given twice (its holders could not be told apart)")
                .arg(number);
        }
        out.push_back({name, QCryptographicHash::hash(token, QCryptographicHash::Sha256)});
        token.fill('\0');
    }
    if (out.empty()) {
        return QStringLiteral("holds no token");
    }
    if (bareLine > 0 && out.size() > 1) {
        return QStringLiteral(
                   "line %1 is a token without a name; with more than one token each "
                   "line is NAME TOKEN")
            .arg(bareLine);
    }
    return out;
}

std::optional<QString> tokenName(const QByteArray& given, const std::vector<ApiToken>& tokens) {
    // The given token is hashed first, and every token compared whole, so neither its length
    // nor the place of a difference shows in the time taken.
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    std::optional<QString> found;
    for (const ApiToken& t : tokens) {
        // diff stays 0 only when the lengths agree and no byte differs: a differing byte sets a
        // bit that later bytes cannot clear.
        unsigned char diff = a.size() == t.sha256.size() ? 0 : 1;
        for (qsizetype i = 0; i < a.size() && i < t.sha256.size(); ++i) {
            diff |= static_cast<unsigned char>(a[i] ^ t.sha256[i]);
        }
        if (diff == 0) {
            found = t.name;
        }
    }
    return found;
}

}  // namespace nocta
