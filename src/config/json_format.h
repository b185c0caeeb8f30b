#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace nocta {

// What is wrong with the "format" and "version" keys that open each JSON file of the program
// ({"format": "nocta-profile", "version": 1, ...}). `found` is the refused value; `allowed` what
// the key takes, in JSON notation.
struct FormatProblem {
    enum class Kind { Missing, WrongType, OutOfRange };
    Kind kind = Kind::Missing;
    QString key;
    QJsonValue found;
    QStringList allowed;
};

// Whether `root` is a file of `format` in a version from 1 to `newest`. With `required` both keys
// must be there (a profile); without, an absent key is taken for this program's own (a names file
// written by hand).
std::optional<FormatProblem> checkFormat(const QJsonObject& root, const QString& format, int newest,
                                         bool required);

// The problem in one sentence naming the key, worded as describeProblem() words it.
QString describeFormatProblem(const FormatProblem& problem);

}  // namespace nocta
