#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace nocta {

// A token the API takes, by the name the journal and the log know it by. Only its hash is
// kept: the token itself is not held once read.
struct ApiToken {
    QString name;
    QByteArray sha256;
};

// The tokens of a token file: one line "NAME TOKEN" per token, or a file that holds only a token
// (named "token"). A message when it holds none, a malformed line, or a name or token twice.
std::variant<std::vector<ApiToken>, QString> parseTokenFile(const QByteArray& bytes);

// Whether a token's hash is among `tokens`, taking the same time wherever they differ: the
// holder's name when it is.
std::optional<QString> tokenName(const QByteArray& given, const std::vector<ApiToken>& tokens);

// Names of tokens, lines and the like: letters, digits, '-' and '_'.
bool isTokenName(const QString& name);

}  // namespace nocta
