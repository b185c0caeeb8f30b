/*
 * Checks the two header keys of a parsed JSON file and puts a refusal into words. checkFormat
 * returns the first problem it meets, or nullopt, and describeFormatProblem recasts such a problem
 * as a ProfileProblem so that describeProblem supplies the sentence.
 */
#include "config/json_format.h"

#include "config/profile_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace nocta {

namespace {

const QString kFormatKey = QStringLiteral("format");
const QString kVersionKey = QStringLiteral("version");

// A lone value in JSON notation, strings escaped.
QString jsonText(const QJsonValue& v) {
    // QJsonDocument holds an array or an object, not a bare value, so the value goes into a
    // one-element array and the two brackets are cut off: [2] gives 2, and a string keeps its
    // quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

FormatProblem problem(FormatProblem::Kind kind, const QString& key, const QJsonValue& found,
                      QStringList allowed) {
    return FormatProblem{kind, key, found, std::move(allowed)};
}

}  // namespace

std::optional<FormatProblem> checkFormat(const QJsonObject& root, const QString& format, int newest,
                                         bool required) {
    // Presence is settled before either value is looked at: with `required`, a file lacking
    // "version" is refused as Missing even if its "format" is wrong too.
    for (const QString& key : {kFormatKey, kVersionKey}) {
        if (required && !root.contains(key)) {
            return problem(FormatProblem::Kind::Missing, key, {}, {});
        }
    }
    if (root.contains(kFormatKey)) {
        const QJsonValue found = root.value(kFormatKey);
        // toString() gives an empty string for a value that is not a string, so a number fails
        // this comparison as well; isString() then tells the two kinds apart.
        if (found.toString() != format) {
            return problem(
                found.isString() ? FormatProblem::Kind::OutOfRange : FormatProblem::Kind::WrongType,
                kFormatKey, found, {jsonText(format)});
        }
    }
    if (root.contains(kVersionKey)) {
        const QJsonValue found = root.value(kVersionKey);
        const QStringList allowed{newest == 1 ? QStringLiteral("1")
                                              : QStringLiteral("1..%1").arg(newest)};
        // JSON has a single number type, so 1.0 passes as 1 while 1.5 is WrongType. With `newest`
        // 1, both 0 and 2 are OutOfRange.
        const double d = found.toDouble();
        if (!found.isDouble() || d != std::floor(d) || std::abs(d) > 1e9) {
            return problem(FormatProblem::Kind::WrongType, kVersionKey, found, allowed);
        }
        if (d < 1 || d > newest) {
            return problem(FormatProblem::Kind::OutOfRange, kVersionKey, found, allowed);
        }
    }
    return std::nullopt;
}

QString describeFormatProblem(const FormatProblem& problem) {
    // Worded as a profile's problem: the same fault reads the same in every JSON file.
    ProfileProblem said;
    said.kind = problem.kind == FormatProblem::Kind::Missing     ? ProfileProblem::Kind::MissingKey
                : problem.kind == FormatProblem::Kind::WrongType ? ProfileProblem::Kind::WrongType
                                                                 : ProfileProblem::Kind::OutOfRange;
    said.key = problem.key;
    // The sentence for a missing key has no place for a value.
    if (problem.kind != FormatProblem::Kind::Missing) {
        said.found = jsonText(problem.found);
    }
    said.allowed = problem.allowed;
    return describeProblem(said);
}

}  // namespace nocta
